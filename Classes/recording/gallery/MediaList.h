#pragma once

// The older gallery's lists: 0 the top videos, 1 the new ones, 2 the user's
// own (MyMediaList), with the impression URLs already requested while the
// gallery shows. Entries without a title, thumbnail, id or video address
// (blank counts as missing) are dropped; videos the user reported are left
// out. Main thread only.

#include <array>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/recording/gallery/MediaInfo.h"

class MediaList {
public:
    // The lists of the current app context, made empty on first use.
    static MediaList& sharedMediaList();

    void updateListWithJson(const nlohmann::json& json);
    static std::vector<MediaInfoPtr> parseList(const nlohmann::json& array);
    static bool isEmpty(const std::string& text);
    static void filterArray(std::vector<MediaInfoPtr>& list, const std::set<std::string>& ids);
    void removeMedia(const std::string& videoId);
    void removeMediaFromMyList(const std::string& videoId);
    bool addSentVideoImpressUrl(const std::string& url);
    void resetVideoSentImpressUrls() { videoSentImpressUrls_.clear(); }
    bool isDataReady() const { return !mediaArray_[0].empty() || !mediaArray_[1].empty(); }

    const std::array<std::vector<MediaInfoPtr>, 3>& mediaArray() const { return mediaArray_; }

private:
    std::array<std::vector<MediaInfoPtr>, 3> mediaArray_;
    std::set<std::string> videoSentImpressUrls_;
};
