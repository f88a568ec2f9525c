#pragma once

// One video of the older in-app gallery, with its list keys (as the server's
// lists name them) and its archive keys. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

struct MediaInfo {
    std::string title;
    std::string description;
    std::string thumbnailUrl;
    std::string mediaUrl;
    std::string author;
    std::string videoId;
    std::int32_t viewCount = 0;
    std::int32_t duration = 0;  // seconds
    std::int32_t thumbsUp = 0;
    std::int32_t thumbsDown = 0;
    std::string promoText;
    std::string promoUrl;
    std::string clickUrl;
    std::string impressUrl;

    // From a list entry ("title", "videoUrl", "thumbsUpCount", "impUrl", ...).
    static std::shared_ptr<MediaInfo> fromListEntry(const nlohmann::json& entry);
    // The archive form ("kvideoId", "ktitle", ...) and back.
    nlohmann::json encode() const;
    static std::shared_ptr<MediaInfo> decode(const nlohmann::json& archived);
};
using MediaInfoPtr = std::shared_ptr<MediaInfo>;
