/*
 * Takes one video from authorization to a published link and hands each result to the caller's
 * feedback object. Authorization goes through a login page and a code exchange, through a token
 * refresh, or straight to the channel check, depending on what the session manager still needs.
 * Publishing creates an uploader that calls back into the flow. Between callbacks the caller waits
 * in loginFeedback_ or uploadFeedback_, and those fields are emptied before a final result is
 * passed on. Asynchronous steps that need the flow hold it weakly, so it may disappear while they
 * run.
 */
#include "Classes/sharing/youtube/KxYouTubeVideoSharingFlow.h"

#include "Classes/sharing/feedback/KxBlockTaskFeedback.h"
#include "Classes/sharing/youtube/KxYouTubeSessionData.h"
#include "Classes/sharing/youtube/KxYouTubeUnlinkedAccountTester.h"
#include "Classes/sharing/youtube/KxYouTubeUploader.h"
#include "Classes/sharing/youtube/KxYouTubeVideoGaeReporter.h"
#include "Classes/sharing/youtube/KxYouTubeWebViewController.h"
#include "platform/foundation/Text.h"

KxYouTubeVideoSharingFlow::KxYouTubeVideoSharingFlow()
    : sessionManager_(std::make_shared<KxYouTubeSessionManager>()) {}

KxYouTubeVideoSharingFlow::~KxYouTubeVideoSharingFlow() = default;

std::shared_ptr<KxYouTubeVideoSharingFlow> KxYouTubeVideoSharingFlow::createForFactory(const std::string& keywords) {
    auto flow = std::make_shared<KxYouTubeVideoSharingFlow>();
    flow->setKeywords(keywords);
    flow->setCategory(kCategory);
    flow->setGaeReporter(std::make_shared<KxYouTubeVideoGaeReporter>());
    return flow;
}

// Needs the flow to be owned by a shared_ptr already, so it can't be used from the constructor.
std::shared_ptr<KxYouTubeVideoSharingFlow> KxYouTubeVideoSharingFlow::self() {
    return std::static_pointer_cast<KxYouTubeVideoSharingFlow>(shared_from_this());
}

void KxYouTubeVideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractVideoSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareLink_, "shareLink", dictionary);
    saveProperty(videoThumbnailUrl_, "videoThumbnailUrl", dictionary);
}

// A key that gives no text leaves the current value in place instead of clearing it.
void KxYouTubeVideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractVideoSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("shareLink", dictionary)) shareLink_ = v;
    if (auto v = loadTextForKey("videoThumbnailUrl", dictionary)) videoThumbnailUrl_ = v;
}

// These are the three cases that authorizeWithFeedback tells apart, so a new condition here needs
// a branch there too.
bool KxYouTubeVideoSharingFlow::shouldAuthorize() const {
    return sessionManager_->needToLogin() || sessionManager_->needToRefreshToken() ||
           sessionManager_->needToLinkAccount();
}

// Login comes first, since it replaces the whole session; then an expired token is refreshed;
// otherwise only the channel check is run.
void KxYouTubeVideoSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback,
                                                      std::shared_ptr<KxViewController> screen) {
    if (sessionManager_->needToLogin()) {
        KxYouTubeSessionData::instance().clearNow();
        viewController_ = std::make_shared<KxYouTubeWebViewController>(sessionManager_);
        viewController_->useFormSheetOnTabletsElseFlip();
        loginFeedback_ = feedback;
        std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
        auto page = viewController_;
        // Without a screen the stored feedback and page are dropped before the error is reported,
        // so no half-started login remains in the flow.
        if (!screen) {
            loginFeedback_.reset();
            viewController_.reset();
            if (feedback) feedback->onError({"no screen to present the login from", 1, "no screen"});
            return;
        }
        screen->presentCompatibleViewController(page, true, [weak, page] {
            auto flow = weak.lock();
            // While the page was being presented, the flow may have gone or moved on to another
            // page; login then must not start on the old one.
            if (!flow || flow->viewController_ != page) return;
            if (flow->loginFeedback_) flow->loginFeedback_->onStart();
            page->startLoginWithDelegate(std::weak_ptr<KxYouTubeLoginDelegate>(flow));
        });
        return;
    }
    if (!sessionManager_->needToRefreshToken()) {
        testUserAccountIfUnlinked(feedback);
        return;
    }
    std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
    // Start, cancel and error pass straight through to the caller. A finished refresh is held back
    // if the account link is still unchecked, and the channel check then gives the final answer.
    // If the flow is gone, the refresh alone counts as success.
    auto refresh = std::make_shared<KxBlockTaskFeedback>(
        [feedback] {
            if (feedback) feedback->onStart();
        },
        [feedback] {
            if (feedback) feedback->onCancel();
        },
        [weak, feedback](const std::any&) {
            auto flow = weak.lock();
            if (flow && flow->sessionManager_->needToLinkAccount()) {
                flow->testUserAccountIfUnlinked(feedback);
                return;
            }
            if (feedback) feedback->onFinish({});
        },
        [feedback](const foundation::Error& e) {
            if (feedback) feedback->onError(e);
        });
    sessionManager_->refreshAccessTokenWithDelegate(refresh);
}

// Runs the continuation once the page has been dismissed, or at once when there is no page. The
// callers clear viewController_ inside the continuation, as it is still needed here.
void KxYouTubeVideoSharingFlow::dismissLoginPage(std::function<void()> then) {
    auto page = viewController_;
    if (!page) {
        then();
        return;
    }
    page->dismissCompatibleViewControllerAnimated(true, std::move(then));
}

void KxYouTubeVideoSharingFlow::youTubeLoginCanceled() {
    std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
    dismissLoginPage([weak] {
        auto flow = weak.lock();
        if (!flow) return;
        // The feedback is moved out and the page released before the caller is told, so a caller
        // that starts a new login from onCancel doesn't have its new state wiped.
        auto feedback = std::move(flow->loginFeedback_);
        flow->viewController_.reset();
        if (feedback) feedback->onCancel();
    });
}

// loginFeedback_ stays set here, because the login isn't complete until the code has been
// exchanged and the channel checked.
void KxYouTubeVideoSharingFlow::youTubeLoginSuccess(const std::string& code) {
    std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
    dismissLoginPage([weak, code] {
        auto flow = weak.lock();
        if (!flow) return;
        flow->viewController_.reset();
        flow->continueAuthorizationAfterLoginWithAuthorizationCode(code);
    });
}

void KxYouTubeVideoSharingFlow::youTubeLoginError(const foundation::Error& error) {
    std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
    dismissLoginPage([weak, error] {
        auto flow = weak.lock();
        if (!flow) return;
        auto feedback = std::move(flow->loginFeedback_);
        flow->viewController_.reset();
        if (feedback) feedback->onError(error);
    });
}

// The exchange's start is swallowed, as the caller already heard onStart when the login page came
// up. Each outcome takes loginFeedback_ out of the flow; success passes it on to the channel check
// rather than finishing.
void KxYouTubeVideoSharingFlow::continueAuthorizationAfterLoginWithAuthorizationCode(const std::string& code) {
    std::weak_ptr<KxYouTubeVideoSharingFlow> weak = self();
    auto exchange = std::make_shared<KxBlockTaskFeedback>(
        [] {},
        [weak] {
            auto flow = weak.lock();
            if (!flow) return;
            auto feedback = std::move(flow->loginFeedback_);
            if (feedback) feedback->onCancel();
        },
        [weak](const std::any&) {
            auto flow = weak.lock();
            if (!flow) return;
            auto feedback = std::move(flow->loginFeedback_);
            flow->testUserAccountIfUnlinked(feedback);
        },
        [weak](const foundation::Error& e) {
            auto flow = weak.lock();
            if (!flow) return;
            auto feedback = std::move(flow->loginFeedback_);
            if (feedback) feedback->onError(e);
        });
    sessionManager_->requestAccessTokenForAuthorizationCode(code, exchange);
}

// The callbacks capture only the feedback, not the flow, so the answer still reaches the caller if
// the flow has gone.
void KxYouTubeVideoSharingFlow::testUserAccountIfUnlinked(KxTaskFeedbackPtr feedback) {
    auto check = std::make_shared<KxBlockTaskFeedback>(
        [] {},
        [feedback] {
            if (feedback) feedback->onCancel();
        },
        [feedback](const std::any& result) {
            // The result is read as a bool where true means no channel. The pointer form of
            // any_cast gives null for another type instead of throwing, and null is handled like
            // false: the account is marked as linked.
            const bool* unlinked = std::any_cast<bool>(&result);
            if (unlinked && *unlinked) {
                KxYouTubeSessionManager::logout();
                if (feedback)
                    feedback->onError({kErrorDomain, kNoChannelCode, "The account has no YouTube channel."});
                return;
            }
            KxYouTubeSessionManager::setAccountLinked();
            if (feedback) feedback->onFinish({});
        },
        [feedback](const foundation::Error& e) {
            if (feedback) feedback->onError(e);
        });
    KxYouTubeUnlinkedAccountTester().testUserAccount(check);
}

void KxYouTubeVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    uploadFeedback_ = feedback;
    uploader_ = std::make_shared<KxYouTubeUploader>();
    uploader_->setGaeReporter(gaeReporter_);
    // The local copy keeps the uploader alive through the call, even if a failure reported from
    // inside it reaches endUpload, which releases uploader_. Absent texts are passed as empty
    // strings.
    auto uploader = uploader_;
    uploader->uploadVideo(shareFile().value_or(""), videoTitle().value_or(""), message().value_or(""), keywords_,
                          category_, std::weak_ptr<KxYouTubeUploaderDelegate>(self()));
}

void KxYouTubeVideoSharingFlow::cancelPublishing() {
    // The copy matters here too: cancelling leads to youTubeUploadCanceled, which drops the flow's
    // own reference.
    if (auto uploader = uploader_) uploader->cancel();
}

void KxYouTubeVideoSharingFlow::endUpload() {
    uploadFeedback_.reset();
    uploader_.reset();
}

void KxYouTubeVideoSharingFlow::youTubeUploadStarted() {
    if (auto f = uploadFeedback_) f->onStart();
}

void KxYouTubeVideoSharingFlow::youTubeUploadProgress(float fraction) {
    if (auto f = uploadFeedback_; f && f->answersProgressChange()) f->onProgressChange(fraction);
}

void KxYouTubeVideoSharingFlow::youTubeUploadCanceled() {
    // The feedback is copied first because endUpload clears the field, and is called last so that
    // the caller may publish again from the callback.
    auto f = uploadFeedback_;
    endUpload();
    if (f) f->onCancel();
}

void KxYouTubeVideoSharingFlow::youTubeUploadFinished(const std::string& watchUrl,
                                                      const std::optional<std::string>& thumbnailUrl) {
    std::string link = watchUrl;
    if (foundation::startsWithIgnoringAsciiCase(link, "https")) link = "http" + link.substr(5);
    shareLink_ = link;
    videoThumbnailUrl_ = thumbnailUrl;
    auto f = uploadFeedback_;
    endUpload();
    if (f) f->onFinish(std::any(watchUrl));
}

void KxYouTubeVideoSharingFlow::youTubeUploadError(const foundation::OptError& error) {
    auto f = uploadFeedback_;
    endUpload();
    // An upload that failed without an error object is reported with code 0 in the uploader's
    // error domain.
    if (f) f->onError(error.value_or(foundation::Error{KxYouTubeUploader::kUploadErrorDomain, 0, "Upload error"}));
}
