/*
 * Prepares and sends a multipart form upload of one file. beginFormPost checks the address,
 * installs the answer-reading feedback and creates the request; startUpload then uses that stored
 * request, so it may run only after beginFormPost returned one.
 */
#include "Classes/sharing/feedback/KxFormUploadHelper.h"

#include <filesystem>

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "platform/foundation/BindWeak.h"

std::string KxFormUploadHelper::contentTypeFor(const std::string& path) {
    // For "clip.mp4" the extension is ".mp4"; dropping the dot gives "video/mp4".
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return "video/" + ext;
}

std::shared_ptr<net::UploadRequest> KxFormUploadHelper::beginFormPost(const std::optional<std::string>& base,
                                                                      const char* path, KxTaskFeedbackPtr feedback,
                                                                      AnswerReader readAnswer) {
    if (!base) {
        if (feedback) feedback->onError(KxSocialAccountEndpoints::notConfigured());
        return nullptr;
    }
    const std::string url = *base + path;
    if (!KxSocialAccountEndpoints::maySendSecretsTo(url)) {
        if (feedback) feedback->onError(KxSocialAccountEndpoints::insecureAddress());
        return nullptr;
    }
    std::weak_ptr<KxFormUploadHelper> weak = weak_from_this();
    // The helper holds the feedback that holds this block, so the block takes the helper weakly; a
    // strong capture would keep both alive for good.
    auto release = foundation::bindWeak(weak, [](auto& self) { self.request_.reset(); });
    setFeedback(answerReadingFeedback(feedback, release, readAnswer));

    request_ = net::UploadRequest::create(url);
    request_->setRequestMethod("POST");
    return request_;
}

void KxFormUploadHelper::startUpload(const std::string& path, const char* fileField, double timeout, int retries) {
    request_->addFile(path, std::filesystem::path(path).filename().string(), contentTypeFor(path), fileField);
    request_->setTimeOutSeconds(timeout);
    request_->setNumberOfTimesToRetryOnTimeout(retries);
    request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(shared_from_this()));
    request_->startAsynchronous();
}

void KxFormUploadHelper::cancel() {
    // The local copy keeps the request alive through its own cancel call, since the release block
    // may reset request_ meanwhile.
    if (auto request = request_) request->cancel();
}
