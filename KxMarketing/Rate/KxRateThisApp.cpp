/*
 * Decides whether the user may be asked to rate the app, shows the dialog and stores the answer.
 * rateApp asks hasUserRatedApplication first, then has the shared object show the dialog;
 * rateDialogFinished removes it, records the answer and opens the review link or tells the
 * delegate. The rule rests on the pop-up time and stars in the user defaults and on the answer
 * count and date in the properties file, so an answer written here changes the next decision.
 */
#include "KxMarketing/Rate/KxRateThisApp.h"

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"

using json = nlohmann::json;

namespace {

bool newsDebugMode() { return KxNewsState::shared().debugMode(); }

// The "properties.plist" dictionary; an unreadable file reads as empty.
json readProperties() {
    auto dict = foundation::PropertyList::readFile(KxRateThisApp::documentsPath(KxRateThisApp::kPropertiesFileName));
    // Content that is not a dictionary also reads as empty, and the next stored answer then
    // replaces it.
    return dict && dict->is_object() ? *dict : json::object();
}

}  // namespace

KxRateThisApp::KxRateThisApp() = default;

KxRateThisApp::KxRateThisApp(std::string applicationId) : applicationIdString_(std::move(applicationId)) {}

KxRateThisApp::~KxRateThisApp() = default;

// --- the shared object ---

KxRateThisApp& KxRateThisApp::sharedRateApp() { return *sharedRateAppPtr(); }

KxRateThisApp::Ptr KxRateThisApp::sharedRateAppPtr() {
    // Needs a shared owner, because the dialog's delegate and the callbacks come from
    // weak_from_this, which is empty without one.
    return foundation::Context::current().findOrCreate<KxRateThisApp>([] { return std::make_shared<KxRateThisApp>(); });
}

void KxRateThisApp::setSharedRateApp(Ptr rateApp) { foundation::Context::current().provide<KxRateThisApp>(std::move(rateApp)); }

// --- the pop-up clock ---

double KxRateThisApp::now2001() { return foundation::Clock::now() - kReferenceDate1970; }

bool KxRateThisApp::canShowPopUpAlert() {
    const double last = foundation::UserDefaults::standard().doubleForKey(kPopupTimeKey);
    const double now = now2001();
    // A tiny value such as 0 counts as no pop-up recorded yet.
    if (last < 100) return true;
    // A time after now means the clock was set back: the distance counts as
    // passed rather than blocking every pop-up until the clock catches up.
    if (last > now) return true;
    // hasUserRatedApplication returns before this check in debug mode, so the debug interval
    // matters to direct callers of canShowPopUpAlert.
    const double distance = newsDebugMode() ? kDebugPopupInterval : kPopupInterval;
    return last + distance < now;
}

void KxRateThisApp::resetPopUpAlertTime() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDouble(now2001(), kPopupTimeKey);
    defaults.synchronize();
}

bool KxRateThisApp::isShown() {
    // Checked first so that merely asking does not create the shared object.
    if (!foundation::Context::current().has<KxRateThisApp>()) return false;
    return sharedRateApp().rateAppView() != nullptr;
}

// --- the rule and the answers ---

bool KxRateThisApp::hasUserRatedApplication() {
    const auto& link = KxAppsGrid::sharedAppsGrid().rateAppUrl();
    if (!link || foundation::utf8Length(*link) < 2) return true;
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) return true;
    if (newsDebugMode()) return false;
    if (!canShowPopUpAlert()) return true;
    if (foundation::UserDefaults::standard().integerForKey(kStarsKey) >= 1) return true;
    json props = readProperties();
    if (!props.contains(kRateCountKey) || !props[kRateCountKey].is_number()) return false;
    // Two refusals leave a count of 2, so the user can be asked again after kAskAgainInterval; a
    // third makes it 3 and ends the asking.
    if (props[kRateCountKey].get<double>() > 2) return true;
    const double now = foundation::Clock::now();
    const json& date = props.contains(kRateDateKey) ? props[kRateDateKey] : json();
    if (!date.is_number()) return false;
    const double answered = date.get<double>();
    // An answer dated after now (the clock was set back) counts as long ago.
    if (answered > now) return false;
    return now < answered + kAskAgainInterval;
}

// Each refusal adds one to the stored count, starting at 1, while an acceptance sets
// kPositiveAnswerCount whatever came before. Other keys of the properties file survive, since the
// whole dictionary is read and written back. If the write fails, the old count stays although the
// pop-up time has already moved.
void KxRateThisApp::userWasAskedToRateApplication(bool accepted) {
    resetPopUpAlertTime();
    json props = readProperties();
    std::int64_t count = 1;
    if (props.contains(kRateCountKey) && props[kRateCountKey].is_number())
        count = static_cast<std::int64_t>(props[kRateCountKey].get<double>()) + 1;
    if (accepted) count = kPositiveAnswerCount;
    props[kRateDateKey] = foundation::Clock::now();
    props[kRateCountKey] = count;
    auto written = foundation::PropertyList::writeFile(props, documentsPath(kPropertiesFileName));
    if (written.isError())
        foundation::Log::write("The rate answer could not be stored: " + written.error().message);
}

std::string KxRateThisApp::documentsPath(const std::string& fileName) { return KxUtils::documentsPath(fileName); }

bool KxRateThisApp::rateApp(std::weak_ptr<KxRateThisAppDelegate> delegate, const std::string& applicationId) {
    if (hasUserRatedApplication()) return false;
    sharedRateApp().showUserApplicationRateDialog(std::move(delegate), applicationId);
    return true;
}

// --- the dialog ---

void KxRateThisApp::showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate> delegate,
                                                  const std::string& applicationId) {
    // A dialog already on screen wins: the delegate and application id of the later call are
    // ignored.
    if (rateAppView_) return;
    delegate_ = std::move(delegate);
    applicationIdString_ = applicationId;
    dialog_ = std::make_shared<KxRateThisAppView>();
    dialog_->setDelegate(weak_from_this());
    dialog_->setup();
    rateAppView_ = KxVeilpane::initAndAddToKeyWindow();
    rateAppView_->addSubviewAndCenterIt(dialog_, [] {});
}

// Runs in two passes. With the overlay up, it starts the slide and returns; the completion clears
// rateAppView_ and dialog_ and calls again with the same answer, which then goes on to the
// recording below.
void KxRateThisApp::rateDialogFinished(bool accepted) {
    if (rateAppView_) {
        std::weak_ptr<KxRateThisApp> weak = weak_from_this();
        auto overlay = rateAppView_;
        overlay->slideDownSubviewsAndRemoveFromSuperview([weak, accepted] {
            auto self = weak.lock();
            // If two slides were started, the second completion finds rateAppView_ empty and
            // stops, so the answer is counted once.
            if (!self || !self->rateAppView_) return;
            self->rateAppView_.reset();
            self->dialog_.reset();
            self->rateDialogFinished(accepted);
        });
        return;
    }
    if (accepted) {
        userWasAskedToRateApplication(true);
        if (canOpenExternalLinks_) {
            openRateAppUrl();
        } else if (auto d = delegate(); d && d->respondsToRateThisAppDidPreventRateAppLinkOpen()) {
            d->rateThisAppDidPreventRateAppLinkOpen();
            // The delegate has taken over the link, so userFinishedRatingApp is not sent from
            // here. A delegate that does not respond falls through to finishRatingApp, with no
            // link opened.
            return;
        }
    } else {
        userWasAskedToRateApplication(false);
    }
    finishRatingApp();
}

// The limit counts UTF-8 characters, not bytes, so the cut does not split a character.
std::string KxRateThisApp::cutComment(const std::string& text) {
    return std::string(foundation::utf8Prefix(text, kMaxCommentCharacters));
}

void KxRateThisApp::sendRateComment(const std::string& text, int stars) {
    auto host = KxHttpProxyHelper::primaryHost();
    if (!host) {
        foundation::Log::write("No REST host is configured: the rating comment is not sent.");
        return;
    }
    json params = KxAppsGrid::sharedAppsGrid().genericUrlParameters();
    // Anything but an object is replaced, because setting a named key on an array or a string
    // would throw.
    if (!params.is_object()) params = json::object();
    params["appId"] = KxAppsGridItem::getAppURLScheme();
    params["devel"] = newsDebugMode() ? "true" : "false";
    params["stars"] = std::to_string(stars);
    std::string path = kCommentPath;
    // kCommentPath must contain "%@": without it find returns npos and replace throws.
    path.replace(path.find("%@"), 2, foundation::DeviceProfile::current().isTablet() ? "ipad" : "iphone");
    auto url = KxURLUtils::urlStringWithParameters("http://" + *host + path, params);
    if (!url) return;
    auto request = KxAsyncHttpRequest::initWithURL(*url, "POST", true);
    // The body is the bare comment text; the other values travel in the URL.
    request->setIsContentTypeJSON(false);
    std::weak_ptr<KxRateThisApp> weak = weak_from_this();
    request->setCallbackSelector(
        foundation::bindWeak(weak, [](auto& self, KxAsyncHttpRequest&) { self.callBackSendRateComment(); }));
    request->sendRequestWithBody(cutComment(text));
}

std::string KxRateThisApp::rateAppUrl() const {
    const auto& link = KxAppsGrid::sharedAppsGrid().rateAppUrl();
    std::string url = link && !link->empty() ? *link : std::string(kDefaultReviewLink);
    // The placeholder is replaced literally; nothing else is interpreted.
    std::string out;
    // With the id "42", "a/%@?b" becomes "a/42?b". The index jumps past the placeholder and the
    // inserted id is not scanned again; a lone "%", even at the end, is copied as it stands.
    for (size_t i = 0; i < url.size();) {
        if (url.compare(i, 2, "%@") == 0) {
            out += applicationIdString_;
            i += 2;
        } else {
            out += url[i++];
        }
    }
    return out;
}

// The grid's link leaves the app only as a web or mail link, or as a link of
// the store's scheme (that of the built-in review link).
void KxRateThisApp::openRateAppUrl() { net::ExternalURL::openLink(rateAppUrl(), "Rate", {KxURLUtils::kStoreScheme}); }

// The delegate is held weakly, so one that has gone is simply not told.
void KxRateThisApp::finishRatingApp() {
    if (auto d = delegate()) d->userFinishedRatingApp();
}

// The link is opened before the delegate hears that the rating has finished.
void KxRateThisApp::finishRatingApp(bool open) {
    if (open) openRateAppUrl();
    finishRatingApp();
}
