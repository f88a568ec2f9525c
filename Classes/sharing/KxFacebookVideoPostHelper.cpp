/*
 * Uploads a video file as a form POST with its title, description and access token, and turns the
 * server's JSON answer into the address of the video's page or an error. The upload address is
 * checked before the request is created, so a failed check goes straight to the feedback. After
 * that the request sits in request_, where cancel finds it, until the release callback given to
 * the feedback wrapper empties it.
 */
#include "Classes/sharing/KxFacebookVideoPostHelper.h"

#include <filesystem>

#include "Classes/sharing/KxSocialAccountEndpoints.h"
#include "KxMarketing/Utils/KxJSONArrayExt.h"

// The extension without its dot becomes the subtype unchanged: "clip.mov" gives ".mov", then
// "mov", then "video/mov".
std::string KxFacebookVideoPostHelper::contentTypeFor(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return "video/" + ext;
}

// An error text wins over an id: "error_msg" is looked at first, then "message" inside "error".
// Text that is not a JSON object counts as an empty object and so ends in the unknown error.
std::variant<std::string, foundation::Error> KxFacebookVideoPostHelper::readAnswer(const std::string& text) {
    const auto parsed = KxJSONArrayExt::getDictionaryFromJSONStr(text);
    const nlohmann::json answer = parsed && parsed->is_object() ? *parsed : nlohmann::json::object();
    if (auto msg = KxJSONArrayExt::getStringFromJSONDict(answer, "error_msg")) return foundation::Error{*msg, 1, *msg};
    if (auto error = KxJSONArrayExt::getDictionaryFromJSONDict(answer, "error"))
        if (auto msg = KxJSONArrayExt::getStringFromJSONDict(*error, "message"))
            return foundation::Error{*msg, 1, *msg};
    auto id = answer.find("id");
    std::string idText;
    // The id may come as text or as a whole number; "123" and 123 both end in "photo.php?v=123".
    if (id != answer.end() && id->is_string()) idText = id->get<std::string>();
    else if (id != answer.end() && id->is_number_integer()) idText = std::to_string(id->get<long long>());
    if (!idText.empty()) return KxSocialAccountEndpoints::facebookSiteURL() + "photo.php?v=" + idText;
    return foundation::Error{kUnknownDomain, 1, kUnknownDomain};
}

void KxFacebookVideoPostHelper::postVideo(const std::string& path, const std::string& title,
                                          const std::string& description, const std::string& accessToken,
                                          KxTaskFeedbackPtr feedback) {
    const auto base = KxSocialAccountEndpoints::graphVideoBaseURL();
    if (!base) {
        if (feedback) feedback->onError(KxSocialAccountEndpoints::notConfigured());
        return;
    }
    const std::string url = *base + kPath;
    // The form carries the access token, so the address has to pass this check before a request
    // exists.
    if (!KxSocialAccountEndpoints::maySendSecretsTo(url)) {
        if (feedback) feedback->onError(KxSocialAccountEndpoints::insecureAddress());
        return;
    }
    std::weak_ptr<KxFacebookVideoPostHelper> weak = weak_from_this();
    // Holds the helper weakly, so the feedback set on the helper does not keep that same helper
    // alive.
    auto release = [weak] {
        if (auto self = weak.lock()) self->request_.reset();
    };
    setFeedback(answerReadingFeedback(feedback, release, &readAnswer));

    request_ = net::UploadRequest::create(url);
    request_->setRequestMethod("POST");
    request_->setPostValue(title, "title");
    request_->setPostValue(description, "description");
    request_->setPostValue(accessToken, "access_token");
    request_->addFile(path, std::filesystem::path(path).filename().string(), contentTypeFor(path), "source");
    request_->setTimeOutSeconds(kTimeout);
    request_->setNumberOfTimesToRetryOnTimeout(kRetries);
    request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(shared_from_this()));
    request_->startAsynchronous();
}

void KxFacebookVideoPostHelper::cancel() {
    // The copy keeps the request alive during cancel, as the release callback may empty request_
    // meanwhile.
    if (auto request = request_) request->cancel();
}
