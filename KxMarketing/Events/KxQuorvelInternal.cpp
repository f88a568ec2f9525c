/*
 * Runs the library's start-up and its foreground and background handling for an app that hands
 * over a delegate, and forwards push and ad settings to the grid, the news state and the event
 * channel. The first start configures the grid, registers observers and then starts the news check
 * and the grid load; later starts only refresh. Delayed calls and observers act on the one driver
 * of the app context, which holds the delegate weakly and locks it anew each time it is needed.
 */
#include "KxMarketing/Events/KxQuorvelInternal.h"

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"

namespace {

// firstStart picks one value of each pair by its debug flag. Taken as seconds, 86400 is one day
// and 604800 is seven days.
constexpr double kGridRefreshInterval = 86400.0;
constexpr double kDebugGridRefreshInterval = 60.0;
constexpr double kPushTokenRefreshInterval = 604800.0;
constexpr double kDebugPushTokenRefreshInterval = 600.0;
constexpr double kPendingNewsDelay = 0.1;
constexpr double kGridButtonDelay = 0.01;
constexpr double kForegroundRefreshDelay = 0.2;

}  // namespace

void KxQuorvelInternal::reportGridClickEvent() {
    KxEventReporting::logEvent("grid_click", std::nullopt, nlohmann::json{{"promo_type", "grid"}}, true);
}

// --- the facade's remote settings and push handling ---

std::optional<nlohmann::json> KxQuorvel::getBannerAdProviders() {
    return KxAppsGrid::sharedAppsGrid().adProvidersList();
}

// Besides setting the flags, this drops the last check dates of both the grid and the news, so a
// check made shortly before does not hold back the next one.
void KxQuorvel::setPushReceivedMode() {
    KxNewsState::shared().setWaitLongerAtStartup(true);
    KxAppsGrid::sharedAppsGrid().setSendRewardedPushParam(true);
    KxEventManager::setRewardedPushInSession();
    KxAppsGrid::invalidateLastCheckDate();
    KxNewsState::invalidateLastCheckDate();
}

void KxQuorvel::setPushNotificationPayload(const nlohmann::json& payload) {
    KxAppsGrid::sharedAppsGrid().setPushPayload(payload);
}

void KxQuorvel::initWithDelegate(std::weak_ptr<KxQuorvelDelegate> delegate, bool debug) {
    KxQuorvelInternal::sharedNetwork().startWithDelegate(std::move(delegate), debug);
}

// --- the driver ---

KxQuorvelInternal& KxQuorvelInternal::sharedNetwork() {
    return *foundation::Context::current().findOrCreate<KxQuorvelInternal>(
        [] { return std::make_shared<KxQuorvelInternal>(); });
}

std::string KxQuorvelInternal::gridBasePath(bool tablet, bool debug) {
    // The leading std::string makes the additions string concatenation, as two character pointers
    // cannot be added. A phone in debug mode gets "/rest/fluffkins/v2/iPhone-devel/".
    return std::string("/rest/fluffkins/v2/") + (tablet ? "iPad" : "iPhone") + (debug ? "-devel/" : "/");
}

void KxQuorvelInternal::startWithDelegate(std::weak_ptr<KxQuorvelDelegate> delegate, bool debug) {
    // Replaced on every call, so a later caller's delegate takes over even when the start-up has
    // already run.
    delegate_ = std::move(delegate);
    if (started_) {
        refresh();
        return;
    }
    // Set before firstStart, which calls into the delegate: a delegate that starts the driver
    // again from there gets a refresh, not a second set of observers.
    started_ = true;
    firstStart(debug);
}

void KxQuorvelInternal::firstStart(bool debug) {
    KxUtils::appUUID();
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // The path and both intervals have to be in place before startUpGridLoadSequence runs below.
    grid.setAppsGridBaseURL(gridBasePath(foundation::DeviceProfile::current().isTablet(), debug));
    grid.setAppsGridRefreshInterval(debug ? kDebugGridRefreshInterval : kGridRefreshInterval);
    grid.setPushTokenRefreshInterval(debug ? kDebugPushTokenRefreshInterval : kPushTokenRefreshInterval);
    KxNewsState::shared().setDebugMode(debug);
    // The delegate is locked when the delay ends, not now, so one that has gone away in between is
    // skipped.
    performAfter("pendingNews", kPendingNewsDelay, [this] {
        if (auto d = delegate_.lock()) d->showPendingNews();
    });

    auto& center = foundation::NotificationCenter::defaultCenter();
    // Registered ahead of the grid load, so that a notification posted during the load sequence is
    // not missed.
    observers_.push_back(center.addObserver(KxAppsGrid::kGridHasBeenLoadedNotification, nullptr,
                                            [this](const foundation::Notification&) { gridHasBeenLoaded_ = true; }));
    KxNewsState::shared().startNewsCheck();
    grid.startUpGridLoadSequence();
    // The disk is looked at when the delay ends, so an image stored in the meantime still counts.
    performAfter("gridButton", kGridButtonDelay, [this] {
        if (!KxAppsGrid::sharedAppsGrid().gridImageExistsOnDisk()) return;
        if (auto d = delegate_.lock()) d->gridButtonImageAvailable();
    });
    observers_.push_back(center.addObserver(foundation::AppLifecycle::kWillEnterForegroundNotification, nullptr,
                                            [this](const foundation::Notification&) { applicationWillEnterForeground(); }));
    observers_.push_back(center.addObserver(foundation::AppLifecycle::kDidEnterBackgroundNotification, nullptr,
                                            [this](const foundation::Notification&) { applicationDidEnterBackground(); }));
    observers_.push_back(center.addObserver(foundation::AppLifecycle::kWillTerminateNotification, nullptr,
                                            [](const foundation::Notification&) {
                                                KxAppsGrid::sharedAppsGrid().updateUsageTime(true);
                                            }));
    // One strong reference keeps the delegate alive across the calls below.
    auto d = delegate_.lock();
    if (d) {
        if (auto key = d->analyticsKey()) services::AnalyticsService::shared().startSession(*key);
        // The interval is only asked about when the delegate wants the grid at start-up.
        if (d->shouldShowGridAtStartup() && KxAppsGrid::canShowGridAfterMinTimeInterval(kGridAtStartupInterval))
            d->showHTMLGrid();
    }
}

void KxQuorvelInternal::refresh() {
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // The cached grid is read first, so the news check and the update decision below work from
    // what is on disk.
    grid.updateAppsGridFromFile();
    KxNewsState::shared().startNewsCheck();
    grid.updateGridItemsIfNeeded();
}

void KxQuorvelInternal::applicationWillEnterForeground() {
    auto& grid = KxAppsGrid::sharedAppsGrid();
    grid.updateAppsGridFromFile();
    // Counted before the delayed refresh, so an event item created during that refresh carries the
    // new session number.
    KxSessionCounter::increaseCountDidEnterForeground();
    performAfter("refresh", kForegroundRefreshDelay, [this] { refresh(); });
    grid.monitorPushNotificationStatusLoop();
    // Counterpart of updateUsageTime(true) in applicationDidEnterBackground.
    grid.resetUsageTimeStartTime();
}

void KxQuorvelInternal::applicationDidEnterBackground() {
    KxAppsGrid::sharedAppsGrid().cancelGridRequest();
    // Drops the delayed calls still waiting: a refresh due 0.2 seconds after a return to the
    // foreground does not run if the app leaves before that.
    cancelAllCalls();
    KxAppsGrid::sharedAppsGrid().updateUsageTime(true);
}

std::shared_ptr<ui::Button> KxQuorvelInternal::makeGridButton() {
    const double side = foundation::DeviceProfile::current().isTablet() ? 120.0 : 60.0;
    auto button = std::make_shared<ui::Button>();
    button->setFrame(ui::Rect(0, 0, side, side));
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // Without grid items or without an image the button is still returned, just with no picture.
    if (auto items = grid.getGridItems(true))
        if (auto image = grid.getGridItemButtonImage(*items, true)) button->setImage(image);
    // The handler keeps a plain pointer to the driver, so the driver has to outlive the button.
    button->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { gridButtonPressed(); });
    return button;
}

void KxQuorvelInternal::gridButtonPressed() {
    // Both reports go out before the connection is checked, so presses made offline are counted
    // too.
    KxAppsGrid::analyticsHook().analyticsEvent(kGridShowEvent, nlohmann::json::object());
    reportGridClickEvent();
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        auto alert = std::make_shared<ui::AlertView>("No internet connection", "", std::weak_ptr<ui::AlertViewDelegate>(),
                                                     "OK");
        alert->show();
        return;
    }
    if (auto d = delegate_.lock()) d->showHTMLGrid();
}
