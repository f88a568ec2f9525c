/*
 * Sends one post at a time and turns the client's answer into one delegate report. Each post
 * method stores its delegate first, then goes through start, or through failLater when the file
 * gives no bytes; both paths end in completed. While the request runs, uploadProgress passes
 * thinned-out progress to the stored delegates. The callbacks hold the helper weakly, so it must
 * be owned by a shared_ptr, and letting go of it silences a post that has not completed.
 */
#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"

#include <filesystem>

#include "Classes/sharing/facebook/KxFacebookSdkSessionManager.h"
#include "KxMarketing/Utils/KxStringUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"

namespace {

// The file's bytes; none when it cannot be read or is empty.
std::optional<std::string> nonEmptyFile(const std::string& path) {
    auto bytes = foundation::readFile(path);
    if (bytes.isError() || bytes->empty()) return std::nullopt;
    return bytes.releaseValue();
}

// An empty string counts as missing, just like no value.
bool hasValue(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

KxFacebookSdkPostHelper::KxFacebookSdkPostHelper(std::shared_ptr<KxFacebookSdkSessionManager> sessionManager)
    : facebookSdkSessionManager_(std::move(sessionManager)) {}

std::map<std::string, std::string> KxFacebookSdkPostHelper::textParameters(
    const std::optional<std::string>& message, const std::optional<std::string>& link,
    const std::optional<std::string>& linkName, const std::optional<std::string>& linkDescription,
    const std::optional<std::string>& linkPictureUrl) {
    std::map<std::string, std::string> params;
    if (KxStringUtils::hasText(message)) params["message"] = *message;
    // Name, description and picture describe the link and go only with it: message "Hi" and name
    // "Site" without a link give just {message: "Hi"}.
    if (hasValue(link)) {
        params["link"] = *link;
        if (hasValue(linkPictureUrl)) params["picture"] = *linkPictureUrl;
        if (hasValue(linkName)) params["name"] = *linkName;
        if (hasValue(linkDescription)) params["description"] = *linkDescription;
    }
    return params;
}

void KxFacebookSdkPostHelper::postText(const std::optional<std::string>& message,
                                       const std::optional<std::string>& link,
                                       const std::optional<std::string>& linkName,
                                       const std::optional<std::string>& linkDescription,
                                       const std::optional<std::string>& linkPictureUrl,
                                       std::weak_ptr<KxFacebookSdkPostHelperTextDelegate> delegate) {
    textPostDelegate_ = std::move(delegate);
    start(Kind::Text, "me/feed", textParameters(message, link, linkName, linkDescription, linkPictureUrl), {});
}

void KxFacebookSdkPostHelper::postImage(const std::string& path, const std::optional<std::string>& message,
                                        std::weak_ptr<KxFacebookSdkPostHelperImageDelegate> delegate) {
    imagePostDelegate_ = std::move(delegate);
    auto bytes = nonEmptyFile(path);
    // Reported on a later turn, so the delegate never hears the failure from inside its own call
    // to postImage. The delegate is already stored, which is how completed finds it.
    if (!bytes) return failLater(Kind::Image, {kUnreadableFileDomain, 3, kUnreadableFileDomain});
    std::map<std::string, services::GraphRequestConnection::DataPart> data;
    data["source"] = {std::move(*bytes), std::filesystem::path(path).filename().string(), "image/jpeg"};
    start(Kind::Image, "me/photos", {{"message", message.value_or("")}}, std::move(data));
}

void KxFacebookSdkPostHelper::postVideo(const std::string& path, const std::optional<std::string>& title,
                                        const std::optional<std::string>& description,
                                        std::weak_ptr<KxFacebookSdkPostHelperVideoDelegate> delegate) {
    videoPostDelegate_ = std::move(delegate);
    auto bytes = nonEmptyFile(path);
    if (!bytes) return failLater(Kind::Video, {kUnreadableFileDomain, 3, kUnreadableFileDomain});
    const std::string name = std::filesystem::path(path).filename().string();
    std::map<std::string, services::GraphRequestConnection::DataPart> data;
    // The part is keyed by the file name itself, unlike the photo's fixed "source": "/tmp/a.mp4"
    // gives the key and the file name "a.mp4".
    data[name] = {std::move(*bytes), name, "video/mp4"};
    std::map<std::string, std::string> params;
    // A missing title or description is left out, but an empty one is sent.
    if (title) params["title"] = *title;
    if (description) params["description"] = *description;
    start(Kind::Video, "me/videos", params, std::move(data));
}

void KxFacebookSdkPostHelper::start(Kind kind, const std::string& path,
                                    const std::map<std::string, std::string>& params,
                                    std::map<std::string, services::GraphRequestConnection::DataPart> data) {
    // The helper owns the connection and the connection's callbacks refer to the helper; a strong
    // reference here would keep both alive in a cycle.
    std::weak_ptr<KxFacebookSdkPostHelper> weak = weak_from_this();
    requestConnection_ = services::GraphRequestConnection::start(
        facebookSdkSessionManager_->fbSession(), path, "POST", params, std::move(data),
        foundation::bindWeak(weak, [kind](auto& self, services::GraphRequestConnection&, const nlohmann::json& result,
                                          const foundation::OptError& e) { self.completed(kind, result, e); }),
        foundation::bindWeak(weak, [](auto& self, std::int64_t sent, std::int64_t written, std::int64_t expected) {
            self.uploadProgress(sent, written, expected);
        }));
}

void KxFacebookSdkPostHelper::failLater(Kind kind, const foundation::Error& error) {
    std::weak_ptr<KxFacebookSdkPostHelper> weak = weak_from_this();
    foundation::TaskRunner::main().post(
        foundation::bindWeak(weak, [kind, error](auto& self) { self.completed(kind, nullptr, error); }));
}

void KxFacebookSdkPostHelper::completed(Kind kind, const nlohmann::json& result, const foundation::OptError& error) {
    // Alive until the end, even when the owner lets go inside a report.
    auto keep = shared_from_this();
    // Cleared before the reports, so isPosting is already false when the delegate hears the
    // outcome and a new post started from there is not wiped by this one.
    requestConnection_.reset();
    // All three delegates are emptied before any report. None can hear a second outcome, and a
    // delegate set by a post begun inside a report survives.
    auto text = std::exchange(textPostDelegate_, {}).lock();
    auto image = std::exchange(imagePostDelegate_, {}).lock();
    auto video = std::exchange(videoPostDelegate_, {}).lock();
    const bool cancelled =
        error && error->domain == services::kSocialErrorDomain && error->code == services::kSocialOperationCancelled;
    // The order of the tests matters: failLater passes a null result, and reading a missing key of
    // a const json object is undefined.
    const bool hasId = result.is_object() && result.contains("id") && !result["id"].is_null();
    switch (kind) {
    case Kind::Text:
        if (!text) return;
        // A cancel is also an error, so it is tested first in each kind. A text post succeeds
        // without an id in the answer; a photo or video without one is reported as failed.
        if (cancelled) text->facebookPostTextCanceled();
        else if (error) text->facebookPostTextFailed(*error);
        else text->facebookPostTextFinished();
        return;
    case Kind::Image:
        if (!image) return;
        if (cancelled) image->facebookPostImageCanceled();
        else if (error) image->facebookPostImageFailed(*error);
        else if (hasId) image->facebookPostImageFinished();
        else image->facebookPostImageFailed({kUnknownDomain, 2, kUnknownDomain});
        return;
    case Kind::Video:
        if (!video) return;
        if (cancelled) {
            video->facebookPostVideoCanceled();
        } else if (error) {
            video->facebookPostVideoFailed(*error);
        } else if (hasId) {
            const auto& id = result["id"];
            // The id may come as text or as a number. Dumping text would add quotation marks, so
            // only other values are dumped: "42" and 42 both give 42.
            const std::string idText = id.is_string() ? id.get<std::string>() : id.dump();
            // Trailing slashes are stripped so that the join has exactly one: a site configured
            // with "//" at its end and id 42 still ends in "/photo.php?v=42".
            std::string site = foundation::Config::shared().string(kSiteBaseURL).value_or("http://www.facebook.com");
            while (!site.empty() && site.back() == '/') site.pop_back();
            video->facebookPostVideoFinished(site + "/photo.php?v=" + idText);
        } else {
            video->facebookPostVideoFailed({kUnknownDomain, 1, kUnknownDomain});
        }
        return;
    }
}

void KxFacebookSdkPostHelper::cancelPosting() {
    // The copy keeps the connection alive should cancelling lead to completed, which resets the
    // member. Nothing is reported from here; the delegates stay set for completed.
    auto running = requestConnection_;
    if (running) running->cancel();
}

void KxFacebookSdkPostHelper::uploadProgress(std::int64_t, std::int64_t totalWritten, std::int64_t totalExpected) {
    // An unknown or zero total gives no usable fraction and would divide by zero, so it is not
    // reported.
    if (totalExpected <= 0) return;
    const float fraction = static_cast<float>(totalWritten) / static_cast<float>(totalExpected);
    const double now = foundation::RunLoop::main().now();
    // Updates below 1 must be more than 0.1 s apart: after one at 5.00, one at 5.06 is dropped and
    // one at 5.12 passes. A full fraction skips the limit, so completion is not lost.
    // progressReported_ lets the very first update through whatever the clock says.
    if (fraction < 1.0f) {
        if (progressReported_ && now - lastTimeProgressUpdated_ <= kProgressInterval) return;
        progressReported_ = true;
        lastTimeProgressUpdated_ = now;
    }
    // The kind of post is not known here, so each delegate is tried; one that is unset or gone
    // locks to null and is skipped.
    if (auto d = textPostDelegate_.lock()) d->facebookPostTextProgress(fraction);
    if (auto d = imagePostDelegate_.lock()) d->facebookPostImageProgress(fraction);
    if (auto d = videoPostDelegate_.lock()) d->facebookPostVideoProgress(fraction);
}
