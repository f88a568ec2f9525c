#pragma once

// Keeps the video gallery in Caches "kxgallery" up to date and says when it
// is ready: the page container (a zip of "index.html", "play.html" and their
// assets, from the grid's gallery URL) and its list of videos "data.json"
// (from the maker's REST server). A check runs at most once a minute; it
// fetches a new container when its version changed or its page is missing,
// then the content when it is older than the grid's maximum age or missing.
// Failed downloads are retried 5 s later, at most three times per kind in a
// process. Every completion handed to a check runs once, when a chain ends
// well (a failed chain runs none).
//
// A new container is unpacked beside the cache folder and replaces it only
// once it is whole; "data.json" is written atomically.
//
// Main thread only; the extraction runs on its own thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakFactory.h"

class KxAsyncHttpRequest;
class KxExtractZip;

class KxMediaGalleryHelper : public foundation::RunLoopTarget {
public:
    static constexpr double kCheckInterval = 60;
    static constexpr double kRetryDelay = 5;
    // A retry happens while its counter is at most this: three per kind.
    static constexpr int kMaxRetryCounter = 2;
    static constexpr const char* kCacheFolder = "kxgallery";
    static constexpr const char* kIndexFile = "index.html";
    static constexpr const char* kPlayFile = "play.html";
    static constexpr const char* kDataFile = "data.json";
    // The container's name while it is unpacked (never the URL's).
    static constexpr const char* kZipFile = "gallery.zip";
    static constexpr const char* kContentPath = "/rest/video-gallery/v1/videos/";
    static constexpr const char* kLibraryVersion = "2.24.5";
    static constexpr const char* kContainerVersionKey = "kx_gallery_container_version";
    static constexpr const char* kContentTimestampKey = "kx_gallery_content_timestamp";
    static constexpr const char* kBadgeKey = "video_gallery_badge";
    static constexpr const char* kBadgeTimestampKey = "video_gallery_badge_timestamp";

    // The helper of the current app context, made there on first use.
    static KxMediaGalleryHelper& sharedGalleryHelper();
    ~KxMediaGalleryHelper();

    // The check; the completion runs when the gallery is found or made
    // current (at once when checked within the last minute).
    void downloadNewContentAndGalleryIfNeeded(std::function<void()> completion);
    // A check only when "index.html" is missing; else the block at once.
    void downloadNewContentAndGalleryIfCacheDeleted(std::function<void()> completion);

    // Container and content are current and the page is in the cache.
    bool isGalleryReady() const;
    void setForceUpdateContent(bool on) { forceUpdateContent_ = on; }

    // Caches "kxgallery" and the files in it.
    static std::string getCachedIndexDir();
    static std::string getCachedIndexPath();
    static std::string getCachedPlayPath();
    static std::string getCachedJSON();
    // The URL split at "/", empty pieces dropped, the last one without any
    // ".zip"; empty for no URL.
    static std::string containerVersion(const std::optional<std::string>& url);

    bool shouldDownloadNewContainer() const;
    bool shouldDownloadNewContent() const;
    void downloadNewContainer();
    void downloadNewContent(bool forced);
    // The content request's query and address (none without a REST host).
    nlohmann::json contentParameters(bool forced) const;
    std::optional<std::string> contentUrl(bool forced) const;

    // --- state, for the screen and tests ---
    int checksRun() const { return checksRun_; }
    double lastCheckTs() const { return lastCheckTs_; }
    int contentRetryCount() const { return contentRetryCount_; }
    int containerRetryCount() const { return containerRetryCount_; }
    size_t pendingCompletions() const { return completions_.size(); }

private:
    void didRecieveContainer(KxAsyncHttpRequest& request);
    void didRecieveContent(KxAsyncHttpRequest& request);
    void containerExtracted(const std::string& version, bool ok);
    void retryContainerDownload();
    void retryContentDownload();
    void callCompletion();
    static std::string stagingDir();

    double lastCheckTs_ = 0;
    bool isGalleryReady_ = false;
    bool forceUpdateContent_ = false;
    std::vector<std::function<void()>> completions_;
    int contentRetryCount_ = 0;
    int containerRetryCount_ = 0;
    std::optional<std::string> zipUrl_;
    std::shared_ptr<KxExtractZip> unzip_;
    std::int64_t maxAge_ = 0;
    int checksRun_ = 0;
    foundation::WeakFactory<KxMediaGalleryHelper> weakFactory_{this};
};
