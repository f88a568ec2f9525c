/*
 * Converts a promo record between the grid's dictionary, the archived form and its four text
 * members. One table pairs both key sets with the members, and reading and writing loop over it,
 * so the forms stay in step. The path lookup hands over to KxMediaPromo, which knows the folders.
 */
#include "Classes/promo/KxMediaPromoInfo.h"

#include "Classes/promo/KxMediaPromo.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"

using json = nlohmann::json;

namespace {

struct Field {
    const char* gridKey;
    const char* archiveKey;
    KxMediaPromoInfo::Text KxMediaPromoInfo::*member;
};

// A new text field needs a member and one row here. Changing an archive key makes values already
// stored under the old key unreadable.
const Field kFields[] = {
    {"musicVideoName", "kMusicVideoName", &KxMediaPromoInfo::musicVideoName},
    {"musicVideoUrl", "kMusicVideoUrl", &KxMediaPromoInfo::musicVideoUrl},
    {"musicVideoFullVersionUrl", "kMusicVideoFullVersionUrl", &KxMediaPromoInfo::musicVideoFullVersionUrl},
    {"musicVideoBuyUrl", "kMusicVideoBuyUrl", &KxMediaPromoInfo::musicVideoBuyUrl},
};

}  // namespace

KxMediaPromoInfo::Ptr KxMediaPromoInfo::initWithDictionary(const json& dict) {
    auto info = std::make_shared<KxMediaPromoInfo>();
    for (const auto& f : kFields) (*info).*f.member = KxJSONArrayExt::getStringFromJSONDict(dict, f.gridKey);
    return info;
}

// Null here means there was no record at all, while an empty object gives a record without texts.
KxMediaPromoInfo::Ptr KxMediaPromoInfo::initWithCoder(const json& archive) {
    if (!archive.is_object()) return nullptr;
    auto info = std::make_shared<KxMediaPromoInfo>();
    for (const auto& f : kFields) (*info).*f.member = KxJSONArrayExt::getStringFromJSONDict(archive, f.archiveKey);
    return info;
}

json KxMediaPromoInfo::encodeWithCoder() const {
    json out = json::object();
    for (const auto& f : kFields)
        if (const auto& v = (*this).*f.member) out[f.archiveKey] = *v;
    return out;
}

std::string KxMediaPromoInfo::getFullVideoPath() const {
    const std::string name = musicVideoName.value_or("");
    if (name == kBundledVideoName) return KxMediaPromo::getBundleFilePath();
    return KxMediaPromo::getVideoPath(name);
}

bool KxMediaPromoInfo::isGalleryVideo() const {
    // Searching backwards from position 0 can match only at the very start, so the rest of the
    // name is not scanned.
    return musicVideoName && musicVideoName->rfind(kGalleryVideoPrefix, 0) == 0;
}
