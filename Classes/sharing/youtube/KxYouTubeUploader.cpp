/*
 * Uploads a video in two requests. uploadVideo posts the metadata; the Location header of the
 * answer names the address to which uploadVideoData puts the file's bytes, and
 * afterRequestFinished reads the video's addresses from the last answer. request_ holds whichever
 * request is running, and each step sets its own feedback before it starts. The callbacks hold
 * uploader and delegate weakly, so both may go away during an upload.
 */
#include "Classes/sharing/youtube/KxYouTubeUploader.h"

#include <filesystem>

#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"
#include "Classes/sharing/youtube/KxYouTubeEndpoints.h"
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "Classes/sharing/youtube/KxYouTubeVideoGaeReporter.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/net/URLParts.h"

namespace {

// A delegate that is gone misses the report; one that is still there is kept alive by the lock
// until the call returns.
void report(const std::weak_ptr<KxYouTubeUploaderDelegate>& weak,
            const std::function<void(KxYouTubeUploaderDelegate&)>& fn) {
    if (auto d = weak.lock()) fn(*d);
}

// The pointer form of any_cast gives null for another type instead of throwing, so callers can
// simply stop.
std::shared_ptr<net::UploadRequest> finishedRequest(const std::any& result) {
    if (auto* r = std::any_cast<std::shared_ptr<net::UploadRequest>>(&result)) return *r;
    return nullptr;
}

// Built anew for each request, so the second step sends the token the session holds by then.
std::string bearer() { return "Bearer " + KxYouTubeSessionData::instance().accessToken().value_or(""); }

}  // namespace

// Splits only at a comma followed by a space: "a, b,c" gives "a" and "b,c". An empty string gives
// one empty tag.
std::vector<std::string> KxYouTubeUploader::tagsFromKeywords(const std::string& keywords) {
    std::vector<std::string> tags;
    size_t start = 0;
    for (;;) {
        size_t at = keywords.find(", ", start);
        tags.push_back(keywords.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    return tags;
}

// nlohmann reads a braced list as an object only if each element is a pair starting with a string;
// an element of another shape would turn the object around it into an array.
nlohmann::json KxYouTubeUploader::metadata(const std::string& title, const std::string& description,
                                           const std::string& keywords, const std::string& category) {
    return {{"snippet",
             {{"title", title}, {"description", description}, {"tags", tagsFromKeywords(keywords)}, {"category", category}}},
            {"status", {{"privacyStatus", "public"}, {"embeddable", "True"}, {"license", "youtube"}}}};
}

void KxYouTubeUploader::uploadVideo(const std::string& path, const std::string& title, const std::string& description,
                                    const std::string& keywords, const std::string& category,
                                    std::weak_ptr<KxYouTubeUploaderDelegate> delegate) {
    auto base = KxYouTubeEndpoints::uploadBaseURL();
    std::error_code ec;
    // This overload sets `ec` instead of throwing. The result is judged only after the address
    // checks, so a configuration error is reported ahead of a missing file.
    const auto size = std::filesystem::file_size(path, ec);
    // Used before a request exists: the delegate hears of such a failure before uploadVideo
    // returns.
    auto fail = [delegate](const foundation::Error& e) {
        report(delegate, [e](KxYouTubeUploaderDelegate& d) { d.youTubeUploadError(e); });
    };
    if (!base) return fail(KxYouTubeEndpoints::notConfigured());
    const std::string url = *base + kUploadPath;
    if (!KxYouTubeEndpoints::maySendSecretsTo(url)) return fail(KxYouTubeEndpoints::insecureAddress());
    if (ec) return fail({kUploadErrorDomain, kUnreadableFileCode, "The video file cannot be read."});

    // With a strong pointer here, the callbacks given to setFeedback would keep the uploader
    // alive.
    std::weak_ptr<KxYouTubeUploader> weak = weak_from_this();
    // The start callback is empty because youTubeUploadStarted is reported by the second step,
    // when the file itself is sent.
    auto feedback = std::make_shared<KxBlockTaskFeedback>(
        [] {}, [weak, delegate] {
            if (auto self = weak.lock()) self->request_.reset();
            report(delegate, [](KxYouTubeUploaderDelegate& d) { d.youTubeUploadCanceled(); });
        },
        [weak, delegate, path](const std::any& result) {
            auto self = weak.lock();
            auto request = finishedRequest(result);
            if (!self || !request) return;
            // Emptied first, since the next step stores its own request here. The local `request`
            // keeps the answer readable.
            self->request_.reset();
            const int status = request->responseStatusCode();
            if (status < 200 || status > 299) {
                if (status == 401) {
                    // The token was refused: the next attempt renews it first.
                    auto& s = KxYouTubeSessionData::instance();
                    // Only the expiry changes. A stored refresh token stays, and with it
                    // needToRefreshToken answers true.
                    s.setExpiryDate(foundation::Clock::now());
                    s.saveNow();
                }
                report(delegate, [status](KxYouTubeUploaderDelegate& d) {
                    d.youTubeUploadError(foundation::Error{kUploadErrorDomain, status, "The upload was refused."});
                });
                return;
            }
            std::optional<std::string> location;
            if (request->response()) location = request->response()->headers.value("Location");
            auto target = location ? net::URLParts::parse(*location) : std::nullopt;
            auto configured = KxYouTubeEndpoints::uploadBaseURL();
            auto allowed = configured ? net::URLParts::parse(*configured) : std::nullopt;
            // The next request carries the bearer token to this address, so it must have the
            // origin of the configured upload base. A missing or unparseable Location is refused
            // too.
            if (!target || !allowed || !target->sameOrigin(*allowed) || !target->isSecureOrLoopback()) {
                report(delegate, [](KxYouTubeUploaderDelegate& d) {
                    d.youTubeUploadError(
                        foundation::Error{kUploadErrorDomain, kBadLocationCode, "The upload address is not trusted."});
                });
                return;
            }
            // An empty file is no video either.
            auto bytes = foundation::readFile(path);
            if (bytes.isError() || bytes->empty()) {
                report(delegate, [](KxYouTubeUploaderDelegate& d) {
                    d.youTubeUploadError(
                        foundation::Error{kUploadErrorDomain, kUnreadableFileCode, "The video file cannot be read."});
                });
                return;
            }
            // `location` has a value here, because `target` was parsed from it.
            self->uploadVideoData(bytes.releaseValue(), *location, delegate);
        },
        [weak, delegate](const foundation::Error& e) {
            if (auto self = weak.lock()) self->request_.reset();
            report(delegate, [e](KxYouTubeUploaderDelegate& d) { d.youTubeUploadError(e); });
        });
    setFeedback(feedback);

    const std::string body = metadata(title, description, keywords, category).dump();
    request_ = net::UploadRequest::create(url);
    request_->setRequestMethod("POST");
    request_->addRequestHeader("Authorization", bearer());
    request_->addRequestHeader("Content-Type", "application/json; charset=UTF-8");
    request_->addRequestHeader("X-Upload-Content-Length", std::to_string(static_cast<long>(size)));
    request_->addRequestHeader("x-upload-content-type", "video/*");
    request_->setPostBody(body);
    request_->setTimeOutSeconds(kTimeout);
    request_->setNumberOfTimesToRetryOnTimeout(kRetries);
    // The uploader is the request's delegate, so it must be owned by a shared_ptr; otherwise
    // shared_from_this throws.
    request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(shared_from_this()));
    request_->startAsynchronous();
}

// Sends the token without checking `url` again, so the caller must have checked it. `data` comes
// by value so that the video can be moved into the request instead of copied.
void KxYouTubeUploader::uploadVideoData(std::string data, const std::string& url,
                                        std::weak_ptr<KxYouTubeUploaderDelegate> delegate) {
    std::weak_ptr<KxYouTubeUploader> weak = weak_from_this();
    auto feedback = std::make_shared<KxBlockProgressTaskFeedback>(
        [delegate] { report(delegate, [](KxYouTubeUploaderDelegate& d) { d.youTubeUploadStarted(); }); },
        [delegate](float x) { report(delegate, [x](KxYouTubeUploaderDelegate& d) { d.youTubeUploadProgress(x); }); },
        [weak, delegate] {
            if (auto self = weak.lock()) self->request_.reset();
            report(delegate, [](KxYouTubeUploaderDelegate& d) { d.youTubeUploadCanceled(); });
        },
        [weak, delegate](const std::any& result) {
            auto self = weak.lock();
            auto request = finishedRequest(result);
            if (!self || !request) return;
            self->request_.reset();
            self->afterRequestFinished(*request, delegate);
        },
        [weak, delegate](const foundation::Error& e) {
            if (auto self = weak.lock()) self->request_.reset();
            report(delegate, [e](KxYouTubeUploaderDelegate& d) { d.youTubeUploadError(e); });
        });
    setFeedback(feedback);

    request_ = net::UploadRequest::create(url);
    request_->setRequestMethod("PUT");
    request_->addRequestHeader("Authorization", bearer());
    request_->addRequestHeader("Content-Type", "video/*");
    request_->setPostBody(std::move(data));
    request_->setTimeOutSeconds(kTimeout);
    request_->setNumberOfTimesToRetryOnTimeout(kRetries);
    request_->setDelegate(std::weak_ptr<net::UploadRequestDelegate>(shared_from_this()));
    request_->startAsynchronous();
}

// Turns the answer to the file transfer into the final report. Unlike the metadata step, it gives
// one fixed code for each status outside 200 to 299.
void KxYouTubeUploader::afterRequestFinished(net::UploadRequest& request,
                                             std::weak_ptr<KxYouTubeUploaderDelegate> delegate) {
    const int status = request.responseStatusCode();
    const std::string& text = request.responseData();
    if (status < 200 || status > 299) {
        report(delegate, [](KxYouTubeUploaderDelegate& d) {
            d.youTubeUploadError(foundation::Error{kUploadErrorDomain, kRefusedFileCode, kUploadErrorDomain});
        });
        return;
    }
    // The last argument turns exceptions off: malformed text gives a value that is no object, and
    // the missing-address error below follows.
    auto answer = nlohmann::json::parse(text, nullptr, false);
    // Cleared first, so that an uploader used again cannot report the addresses of an earlier
    // video.
    videoUrl_.reset();
    videoThumbnailUrl_.reset();
    auto watch = KxYouTubeEndpoints::watchBaseURL();
    if (answer.is_object() && watch) {
        auto id = answer.find("id");
        if (id != answer.end() && id->is_string() && !id->get<std::string>().empty())
            videoUrl_ = *watch + "/watch?v=" + KxURLUtils::URL_UTF8EncodedString(id->get<std::string>());
        const nlohmann::json* node = &answer;
        // Goes down snippet, thumbnails, default, url one level at a time. A missing key or a
        // level that is no object leaves `node` null; the thumbnail then stays empty and the
        // upload still succeeds.
        for (const char* key : {"snippet", "thumbnails", "default", "url"}) {
            if (!node || !node->is_object()) {
                node = nullptr;
                break;
            }
            auto it = node->find(key);
            node = it == node->end() ? nullptr : &*it;
        }
        if (node && node->is_string()) videoThumbnailUrl_ = node->get<std::string>();
    }
    // The watch address is the one required result: without a text id, or without a configured
    // watch base, the delegate gets an error.
    if (!videoUrl_) {
        report(delegate, [](KxYouTubeUploaderDelegate& d) {
            d.youTubeUploadError(foundation::Error{kNoVideoUrlDomain, kNoVideoUrlCode, kNoVideoUrlDomain});
        });
        return;
    }
    if (gaeReporter_) gaeReporter_->reportSuccessfulUploadToGae(*videoUrl_, text);
    // Local copies stay valid even if the delegate changes the uploader's members during the call.
    const std::string url = *videoUrl_;
    const auto thumbnail = videoThumbnailUrl_;
    report(delegate, [&](KxYouTubeUploaderDelegate& d) { d.youTubeUploadFinished(url, thumbnail); });
}

void KxYouTubeUploader::cancel() {
    // The copy keeps the request alive during cancel(), as the canceled callback empties request_.
    // With no request running, nothing is canceled or reported.
    if (auto running = request_) running->cancel();
}
