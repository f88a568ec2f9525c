/*
 * Drives one upload as a chain of requests: uploadVideo asks for an address, requestFinished
 * checks each answer and starts the next step, and the last one saves the video. Only one request
 * is current at a time; step_ tells how to read its answer, and callbacks from any other request
 * are ignored. An ending goes through one of the three finish methods, and the first to set ended_
 * wins. The object must be owned by a shared_ptr, since it hands itself to the requests as a weak
 * delegate, and it serves a single upload because ended_ is not reset.
 */
#include "Classes/sharing/renren/KxRenrenVideoUploader.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "Classes/sharing/renren/KxRenrenEndpoints.h"
#include "Classes/sharing/renren/KxRenrenHelper.h"
#include "Classes/sharing/renren/KxRenrenSessionData.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/JsonNumber.h"
#include "platform/net/URLParts.h"

std::string KxRenrenVideoUploader::callId() {
    char buffer[64];
    // A clock value of 978307201.5 gives "1.500000".
    std::snprintf(buffer, sizeof buffer, "%f", foundation::Clock::now() - kReferenceDateOffset);
    return buffer;
}

float KxRenrenVideoUploader::calculateTotalProgress() const {
    // With the address received and half the file sent, this is 0.1 * 1 + 0.8 * 0.5 = 0.5. The cap
    // below keeps float rounding from lifting the sum above 1.
    const float total = 0.1f * getUrlProgress_ + 0.8f * uploadProgress_ + 0.1f * saveProgress_;
    return total < 1.0f ? total : 1.0f;
}

void KxRenrenVideoUploader::uploadVideo(const std::string& path, const std::string& title,
                                        const std::string& description,
                                        std::weak_ptr<KxRenrenVideoUploaderDelegate> delegate) {
    path_ = path;
    title_ = title;
    description_ = description;
    delegate_ = std::move(delegate);
    auto token = KxRenrenSessionData::instance().accessToken();
    if (!token) return finishWithError({kAnswerErrorDomain, 0, "Not logged in to Renren."});
    postToApi(KxRenrenEndpoints::kGetUrlPath, {{"v", "1.0"}, {"call_id", callId()}, {"access_token", *token}});
}

// Answers false when nothing was sent; the upload has then already ended with an error, so callers
// need not report one.
bool KxRenrenVideoUploader::postToApi(const char* path, std::map<std::string, std::string> fields) {
    auto api = KxRenrenEndpoints::apiBaseURL();
    auto secret = KxRenrenEndpoints::secret();
    if (!api || !secret) {
        finishWithError(KxRenrenEndpoints::notConfigured());
        return false;
    }
    const std::string url = *api + path;
    // Tested before signing and sending, because the fields hold the access token.
    if (!KxRenrenEndpoints::maySendSecretsTo(url)) {
        finishWithError(KxRenrenEndpoints::insecureAddress());
        return false;
    }
    // Signing comes after all other fields are set, as the signature covers them. It uses only the
    // start of long values, while the form carries them in full.
    KxRenrenHelper::makeSigFromParams(fields, *secret);
    nlohmann::json form = nlohmann::json::object();
    for (const auto& [k, v] : fields) form[k] = v;
    auto request = net::UploadRequest::create(url);
    request->setRequestMethod("POST");
    request->addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request->setPostBody(KxURLUtils::createQueryStringFromDict(form));
    // The path is compared as text, not by pointer; any path other than the first step's counts as
    // the save step.
    start(std::move(request), std::string(path) == KxRenrenEndpoints::kGetUrlPath ? kGetUrl : kSave);
    return true;
}

void KxRenrenVideoUploader::start(std::shared_ptr<net::UploadRequest> request, Step step) {
    step_ = step;
    // Step and request are in place before the start, because the callbacks compare their request
    // with request_ and would otherwise be dropped.
    request_ = std::move(request);
    request_->setTimeOutSeconds(kTimeout);
    request_->setNumberOfTimesToRetryOnTimeout(kRetries);
    request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(shared_from_this()));
    // A callback during the start may clear request_; this copy keeps the request alive until the
    // call returns.
    auto running = request_;
    running->startAsynchronous();
}

void KxRenrenVideoUploader::uploadVideoToUrl(const std::string& uploadUrl, const std::string& itemCode) {
    if (!net::URLParts::parse(uploadUrl))
        return finishWithError({kAnswerErrorDomain, 0, "The upload address is not usable."});
    std::error_code ec;
    // The overload with an error code does not throw: a missing file, a folder or an unreadable
    // path simply gives false.
    if (!std::filesystem::is_regular_file(path_, ec))
        return finishWithError({kUploadFailedDomain, kUploadFailedCode, "The video file cannot be read."});
    const std::filesystem::path file(path_);
    // The extension names the media type: "clip.mp4" is sent as "video/mp4".
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    auto request = net::UploadRequest::create(uploadUrl);
    request->setRequestMethod("POST");
    request->addFile(file, file.filename().string(), "video/" + extension, "upload");
    // Kept for the save step, which starts only when the upload's answer is in and must name the
    // same item.
    itemCode_ = itemCode;
    start(std::move(request), kUpload);
}

void KxRenrenVideoUploader::saveVideo(const std::string& itemCode) {
    // The token is read again because the session may have changed or been cleared while the file
    // was being sent.
    auto token = KxRenrenSessionData::instance().accessToken();
    if (!token) return finishWithError({kAnswerErrorDomain, 0, "Not logged in to Renren."});
    postToApi(KxRenrenEndpoints::kSavePath, {{"v", "1.0"},
                                             {"call_id", callId()},
                                             {"access_token", *token},
                                             {"item_code", itemCode},
                                             {"title", title_},
                                             {"description", description_}});
}

void KxRenrenVideoUploader::requestStarted(net::UploadRequest& request) {
    if (&request != request_.get() || ended_) return;
    // Reported once for the whole upload, not again on a retry or a step.
    if (startReported_) return;
    startReported_ = true;
    if (auto d = delegate_.lock()) d->renrenVideoUploadStarted();
}

void KxRenrenVideoUploader::setStepProgress(Step step, float progress) {
    (step == kGetUrl ? getUrlProgress_ : step == kUpload ? uploadProgress_ : saveProgress_) = progress;
    const float total = calculateTotalProgress();
    // Equal totals are not reported twice. lastTotal_ starts at -1, so a first total of 0 is still
    // reported.
    if (total == lastTotal_) return;
    lastTotal_ = total;
    if (auto d = delegate_.lock()) d->renrenVideoUploadProgress(total);
}

void KxRenrenVideoUploader::setProgress(net::UploadRequest& request, float progress) {
    if (&request != request_.get() || ended_) return;
    setStepProgress(step_, progress);
}

void KxRenrenVideoUploader::requestFinished(net::UploadRequest& request) {
    if (&request != request_.get() || ended_) return;
    // The delegate may drop its last pointer to this object when told of the end; the local one
    // keeps the members valid until this method returns.
    auto keep = shared_from_this();
    request_.reset();
    const Step step = step_;
    // A cancel that came too late to stop the request takes effect here, before the next step.
    // During the save the answer decides instead, as Renren may already have stored the video.
    if (step != kSave && canceled_) return finishCanceled();
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299)
        return finishWithError({kAnswerErrorDomain, status, "Renren refused the request."});
    // Parsing without exceptions yields a discarded value for bad JSON, which is no object and so
    // fails the next test along with arrays and plain values.
    const auto answer = nlohmann::json::parse(request.responseData(), nullptr, false);
    if (!answer.is_object()) return finishWithError({kAnswerErrorDomain, 0, "Renren's answer is not readable."});
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = answer.find(key);
        if (it == answer.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto code = [&](const char* key) -> long {
        auto it = answer.find(key);
        return it != answer.end() ? foundation::JsonNumber::integer<long>(*it).value_or(0) : 0L;
    };
    if (step == kGetUrl || step == kSave) {
        // The key alone marks a refusal, whatever its value. A message that is not a string is
        // shown as its JSON text, and a missing code becomes 0.
        if (answer.contains("error_msg")) {
            const std::string msg = text("error_msg").value_or(answer["error_msg"].dump());
            return finishWithError({msg, code("code"), msg});
        }
        // Completes the step's share before the end is reported, so the full total reaches the
        // delegate ahead of the finish.
        setStepProgress(step, 1.0f);
        if (step == kSave) return finishOk();
        auto url = text("url");
        auto itemCode = text("item_code");
        if (!url || url->empty() || !itemCode || itemCode->empty())
            return finishWithError({kAnswerErrorDomain, 0, "Renren gave no upload address."});
        return uploadVideoToUrl(*url, *itemCode);
    }
    // The upload host answers in another form than the API: a numeric "result" of 0 is success,
    // any other number is a failure described by "message".
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_number())
        return finishWithError({kUploadFailedDomain, kUploadFailedCode, kUploadFailedDomain});
    if (result->get<double>() != 0) {
        const std::string msg = text("message").value_or(kUploadFailedDomain);
        return finishWithError({msg, code("code"), msg});
    }
    setStepProgress(kUpload, 1.0f);
    saveVideo(itemCode_);
}

void KxRenrenVideoUploader::requestFailed(net::UploadRequest& request) {
    if (&request != request_.get() || ended_) return;
    auto keep = shared_from_this();
    request_.reset();
    // A request that failed without giving a reason is reported as a connection failure.
    const foundation::Error error = request.error().value_or(
        foundation::Error{net::kUploadRequestErrorDomain, net::kUploadConnectionFailure, "unknown http error"});
    if (error.domain == net::kUploadRequestErrorDomain && error.code == net::kUploadCancelled) return finishCanceled();
    // After a cancel, a time-out or connection error in the first two steps also counts as
    // cancelled; in the save step it stays an error.
    if (step_ != kSave && canceled_) return finishCanceled();
    finishWithError(error);
}

void KxRenrenVideoUploader::cancel() {
    // Held locally because cancelling may call requestFailed at once, which clears request_.
    auto running = request_;
    if (running) running->cancel();
    // Nothing is reported here; the end comes through the request's own callback, and this flag
    // covers a request that finishes anyway.
    canceled_ = true;
}

void KxRenrenVideoUploader::finishCanceled() {
    if (ended_) return;
    // Set before the delegate is called, so that whatever it triggers in return cannot end the
    // upload a second time.
    ended_ = true;
    if (auto d = delegate_.lock()) d->renrenVideoUploadCanceled();
}

void KxRenrenVideoUploader::finishWithError(const foundation::Error& error) {
    if (ended_) return;
    ended_ = true;
    if (auto d = delegate_.lock()) d->renrenVideoUploadError(error);
}

void KxRenrenVideoUploader::finishOk() {
    if (ended_) return;
    ended_ = true;
    if (auto d = delegate_.lock()) d->renrenVideoUploadFinished();
}
