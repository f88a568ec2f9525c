#pragma once

// The base of the video post helpers that send one file in a multipart form
// POST carrying a secret (an access token, an OAuth Echo) to a configured
// host: the address must be configured and be https or the loopback, the
// answer is read into a link or an error, and the request is held until it
// ends or is cancelled. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/feedback/KxTaskFeedbackHttpRequestDelegate.h"

class KxFormUploadHelper : public KxTaskFeedbackHttpRequestDelegate,
                           public std::enable_shared_from_this<KxFormUploadHelper> {
public:
    void cancel();

    // "video/" and the file's extension.
    static std::string contentTypeFor(const std::string& path);

protected:
    // A POST request to `path` on `base` whose outcome reaches `feedback`
    // through `readAnswer`; nullptr after an error on `feedback` when no host
    // is configured or the address may not carry secrets.
    std::shared_ptr<net::UploadRequest> beginFormPost(const std::optional<std::string>& base, const char* path,
                                                      KxTaskFeedbackPtr feedback, AnswerReader readAnswer);
    // Adds the file under `fileField` ("video/<extension>"), sets the time-out
    // and the retries after a time-out, and starts the request.
    void startUpload(const std::string& path, const char* fileField, double timeout, int retries);

private:
    std::shared_ptr<net::UploadRequest> request_;
};
