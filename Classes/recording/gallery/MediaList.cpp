/*
 * Turns the gallery's JSON into lists of usable videos and takes single videos out again.
 * updateListWithJson passes the top and new lists through parseList, drops reported ids with
 * filterArray and then replaces the three lists together, while the remove functions prune them in
 * place. The set of impression URLs is separate and survives an update.
 */
#include "Classes/recording/gallery/MediaList.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Classes/recording/gallery/MyMediaList.h"
#include "platform/foundation/Context.h"

using json = nlohmann::json;

MediaList& MediaList::sharedMediaList() { return foundation::Context::current().object<MediaList>(); }

// An empty string counts as blank too, since all_of holds for no characters. The unsigned char
// keeps isspace defined for bytes above 127.
bool MediaList::isEmpty(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::vector<MediaInfoPtr> MediaList::parseList(const json& array) {
    std::vector<MediaInfoPtr> out;
    if (!array.is_array()) return out;
    for (const auto& entry : array) {
        auto m = MediaInfo::fromListEntry(entry);
        if (!m || isEmpty(m->title) || isEmpty(m->thumbnailUrl) || isEmpty(m->videoId) || isEmpty(m->mediaUrl))
            continue;
        out.push_back(m);
    }
    return out;
}

void MediaList::filterArray(std::vector<MediaInfoPtr>& list, const std::set<std::string>& ids) {
    std::erase_if(list, [&](const MediaInfoPtr& m) { return ids.count(m->videoId) != 0; });
}

void MediaList::updateListWithJson(const json& d) {
    if (!d.is_object()) return;
    // A missing key gives an empty list, and a lone object is wrapped, so it reads as a list of
    // one.
    auto list = [&](const char* key) {
        auto it = d.find(key);
        if (it == d.end()) return json::array();
        return it->is_array() ? *it : json::array({*it});
    };
    auto top = parseList(list("topList"));
    auto fresh = parseList(list("newList"));
    auto& mine = MyMediaList::sharedMyMediaList();
    const auto& flagged = mine.mediaReport().flaggedMedia();
    filterArray(top, flagged);
    filterArray(fresh, flagged);
    mediaArray_ = {std::move(top), std::move(fresh), mine.myList()};
}

void MediaList::removeMedia(const std::string& videoId) {
    for (auto& list : mediaArray_) filterArray(list, {videoId});
}

void MediaList::removeMediaFromMyList(const std::string& videoId) { filterArray(mediaArray_[2], {videoId}); }

// True when the URL is new since the last reset, false for a repeat.
bool MediaList::addSentVideoImpressUrl(const std::string& url) { return videoSentImpressUrls_.insert(url).second; }
