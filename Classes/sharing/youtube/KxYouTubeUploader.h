#pragma once

// Puts one exported video on the user's channel with the resumable upload:
// a metadata POST that opens an upload session, then one PUT of the whole
// file to the session's "Location". Each request has a 15 s time-out and up
// to 3 retries after a time-out. The access token goes only to the
// configured upload host (https, or the loopback): a "Location" elsewhere,
// or none, fails with "Upload error" 3 and nothing is sent there. A refused
// metadata request fails with "Upload error" and the HTTP status as code; a
// 401 also marks the access token expired. Main thread; the file is read
// into memory between the steps.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/sharing/feedback/KxTaskFeedbackHttpRequestDelegate.h"
#include "Classes/sharing/youtube/KxYouTubeUploaderDelegate.h"

class KxYouTubeVideoGaeReporter;

class KxYouTubeUploader : public KxTaskFeedbackHttpRequestDelegate,
                          public std::enable_shared_from_this<KxYouTubeUploader> {
public:
    static constexpr const char* kUploadPath =
        "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status,contentDetails";
    static constexpr double kTimeout = 15.0;
    static constexpr int kRetries = 3;
    static constexpr const char* kUploadErrorDomain = "Upload error";
    static constexpr long kRefusedFileCode = 2;
    static constexpr long kBadLocationCode = 3;
    static constexpr long kUnreadableFileCode = 4;
    static constexpr const char* kNoVideoUrlDomain = "video URL not found in response";
    static constexpr long kNoVideoUrlCode = 1;

    void setGaeReporter(std::shared_ptr<KxYouTubeVideoGaeReporter> reporter) { gaeReporter_ = std::move(reporter); }

    void uploadVideo(const std::string& path, const std::string& title, const std::string& description,
                     const std::string& keywords, const std::string& category,
                     std::weak_ptr<KxYouTubeUploaderDelegate> delegate);
    void uploadVideoData(std::string data, const std::string& url, std::weak_ptr<KxYouTubeUploaderDelegate> delegate);
    void afterRequestFinished(net::UploadRequest& request, std::weak_ptr<KxYouTubeUploaderDelegate> delegate);
    // Cancels the running request; the delegate hears youTubeUploadCanceled.
    void cancel();

    const std::optional<std::string>& videoUrl() const { return videoUrl_; }
    const std::optional<std::string>& videoThumbnailUrl() const { return videoThumbnailUrl_; }

    // The keywords split at every ", ".
    static std::vector<std::string> tagsFromKeywords(const std::string& keywords);
    static nlohmann::json metadata(const std::string& title, const std::string& description,
                                   const std::string& keywords, const std::string& category);

private:
    std::shared_ptr<KxYouTubeVideoGaeReporter> gaeReporter_;
    std::shared_ptr<net::UploadRequest> request_;
    std::optional<std::string> videoUrl_;
    std::optional<std::string> videoThumbnailUrl_;
};
