#pragma once

// Puts one exported video on Renren in three signed steps: ask the API for
// an upload address ("/api/video/getUrl"), send the file there (multipart,
// part "upload"), save the video with its title and description
// ("/api/video/save"). Each request has a 15 s time-out and up to 3 retries
// after a time-out. Progress is 0.1 of the first step, 0.8 of the upload and
// 0.1 of the save, at most 1. Every upload ends in exactly one of finished,
// error or cancelled; a non-2xx or non-JSON answer, or a first answer
// without "url" and "item_code", is an error. The token goes only to an API
// host on https or the loopback. Main thread.

#include <memory>
#include <map>
#include <optional>
#include <string>

#include "Classes/sharing/feedback/KxTaskFeedbackHttpRequestDelegate.h"
#include "Classes/sharing/renren/KxRenrenVideoUploaderDelegate.h"

class KxRenrenVideoUploader : public KxTaskFeedbackHttpRequestDelegate,
                              public std::enable_shared_from_this<KxRenrenVideoUploader> {
public:
    static constexpr double kTimeout = 15.0;
    static constexpr int kRetries = 3;
    static constexpr const char* kUploadFailedDomain = "Upload failed";
    static constexpr long kUploadFailedCode = 5;
    static constexpr const char* kAnswerErrorDomain = "Unexpected Renren answer";
    // Seconds from 1970 to the reference date of "call_id" (1 January 2001).
    static constexpr double kReferenceDateOffset = 978307200.0;

    void uploadVideo(const std::string& path, const std::string& title, const std::string& description,
                     std::weak_ptr<KxRenrenVideoUploaderDelegate> delegate);
    void cancel();

    float getUrlProgress() const { return getUrlProgress_; }
    float uploadProgress() const { return uploadProgress_; }
    float saveProgress() const { return saveProgress_; }
    bool canceled() const { return canceled_; }
    float calculateTotalProgress() const;

    // The "call_id" of a request made now: seconds since 2001, six decimals.
    static std::string callId();

    void requestStarted(net::UploadRequest& request) override;
    void requestFinished(net::UploadRequest& request) override;
    void requestFailed(net::UploadRequest& request) override;
    void setProgress(net::UploadRequest& request, float progress) override;

private:
    enum Step { kGetUrl = 1, kUpload = 2, kSave = 3 };
    void uploadVideoToUrl(const std::string& uploadUrl, const std::string& itemCode);
    void saveVideo(const std::string& itemCode);
    // A signed form POST to the API's `path`.
    bool postToApi(const char* path, std::map<std::string, std::string> fields);
    void start(std::shared_ptr<net::UploadRequest> request, Step step);
    void setStepProgress(Step step, float progress);
    void finishCanceled();
    void finishWithError(const foundation::Error& error);
    void finishOk();

    bool canceled_ = false;
    bool ended_ = false;
    bool startReported_ = false;
    Step step_ = kGetUrl;
    std::shared_ptr<net::UploadRequest> request_;
    float getUrlProgress_ = 0, uploadProgress_ = 0, saveProgress_ = 0;
    float lastTotal_ = -1;
    std::string path_, title_, description_, itemCode_;
    std::weak_ptr<KxRenrenVideoUploaderDelegate> delegate_;
};
