/*
 * Loads the list and its ratings together on first use, applies each rating to both, and writes
 * both back as one property list. Changing a rating does not save by itself; the caller asks for a
 * delayed or an immediate save.
 */
#include "Classes/recording/gallery/MyMediaList.h"

#include <algorithm>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

using json = nlohmann::json;

std::string MyMediaList::filePath() { return KxUtils::documentsPath(kFileName); }

MyMediaList& MyMediaList::sharedMyMediaList() {
    return *foundation::Context::current().findOrCreate<MyMediaList>([] {
        auto list = std::make_shared<MyMediaList>();
        auto stored = foundation::PropertyList::readFile(filePath());
        if (stored && stored->is_object() && stored->contains(kRootKey) && (*stored)[kRootKey].is_object()) {
            const json& root = (*stored)[kRootKey];
            if (root.contains("ml") && root["ml"].is_array())
                for (const auto& m : root["ml"])
                    if (auto info = MediaInfo::decode(m)) list->myList_.push_back(info);
            // The ratings' own archive is again an object with an "mr" array, so the key appears
            // at two levels in the file.
            if (root.contains("mr")) list->mediaReport_ = MediaReport::decode(root["mr"]);
        }
        return list;
    });
}

void MyMediaList::updateMedia(const MediaInfoPtr& media, bool up, bool down, bool flag) {
    if (!media) return;
    if (up || down) foundation::NotificationCenter::defaultCenter().post(kThumbedNotification, media.get());
    mediaReport_->updateMedia(media->videoId, up, down, flag);
    auto same = [&](const MediaInfoPtr& m) { return m->videoId == media->videoId; };
    if (up) {
        // Rating a listed video up again neither duplicates it nor moves it to the front.
        if (std::none_of(myList_.begin(), myList_.end(), same)) myList_.insert(myList_.begin(), media);
    } else if (down || flag) {
        if (auto it = std::find_if(myList_.begin(), myList_.end(), same); it != myList_.end()) myList_.erase(it);
    }
}

void MyMediaList::saveMyListWithDelay() {
    // Each call restarts the wait: calls at 0 and 0.6 seconds lead to one write, at 1.6.
    cancelPrevious("save");
    performAfter("save", kSaveDelay, [this] { (void)save(*this); });
}

foundation::ErrorOr<void> MyMediaList::save(MyMediaList& list) {
    // An immediate save makes a pending delayed one needless, so it is dropped.
    list.cancelPrevious("save");
    json ml = json::array();
    for (const auto& m : list.myList_) ml.push_back(m->encode());
    json root{{kRootKey, {{"ml", ml}, {"mr", list.mediaReport_->encode()}}}};
    return foundation::PropertyList::writeFile(root, filePath());
}
