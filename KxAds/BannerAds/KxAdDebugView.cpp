/*
 * Puts a shared overlay at the top of the key window, with timestamped log lines and an info
 * button, and supplies the provider lists, each of which a stored choice can narrow to one name.
 * Log calls go through sharedView, which makes, attaches or raises the overlay, and add to a
 * capped list that setLogText redraws. The first tap on the button shows the log and a later one
 * opens the settings over the window. Reload flags raised from the settings are acted on once, in
 * closeSettings. The place method lays out overlay and settings for the current orientation.
 */
#include "KxAds/BannerAds/KxAdDebugView.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "KxAds/BannerAds/KxAdDebugSettingsViewController.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxAds/BannerAds/KxAdView.h"
#include "KxMarketing/Events/KxQuorvel.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

namespace {

// The offset and colour are kept apart from the view so that they can be set before it exists;
// unset, they fall back to the built-in values.
struct DebugViewState {
    KxAdDebugView::Ptr view;
    std::optional<double> topOffset;
    std::optional<ui::Color> textColor;
};
DebugViewState& debugState() { return foundation::Context::current().object<DebugViewState>(); }


double topOffset() {
    auto& s = debugState();
    return s.topOffset ? *s.topOffset : (foundation::isTablet() ? KxAdDebugView::kTabletTopOffset : KxAdDebugView::kPhoneTopOffset);
}

double overlayHeight() { return foundation::isTablet() ? KxAdDebugView::kTabletHeight : KxAdDebugView::kPhoneHeight; }

// The whole list, or the stored choice alone.
std::vector<std::string> develChoice(const char* key, std::vector<std::string> all) {
    // The stored name is not checked against the list: it is returned alone even if the list lacks
    // it.
    auto stored = foundation::UserDefaults::standard().stringForKey(key);
    if (!stored || *stored == KxAdDebugView::kAllProviders) return all;
    return {*stored};
}

}  // namespace

// --- class operations ---

bool KxAdDebugView::isDebugEnabled() { return KxAdManager::isDebugMode() || KxAdManager::isDebugViewEnabled(); }

// Null while debugging is off, even if the overlay was made earlier, so callers must check the
// result.
KxAdDebugView::Ptr KxAdDebugView::sharedView() {
    if (!isDebugEnabled()) return nullptr;
    auto& s = debugState();
    if (!s.view) {
        s.view = std::make_shared<KxAdDebugView>();
        // Kept out of the constructor because it calls shared_from_this, which needs the
        // shared_ptr to exist already.
        s.view->setUp();
    }
    // Done on every call, so the overlay follows a change of key window and comes back above views
    // added since. With no key window it is returned unattached, and a later call attaches it.
    if (auto* window = ui::Application::shared().keyWindow()) {
        if (s.view->superview() == window)
            window->bringSubviewToFront(s.view.get());
        else
            window->addSubview(s.view);
    }
    return s.view;
}

// Without an overlay the offset is only stored; setUp ends with place, which then reads it.
void KxAdDebugView::setDebugTopOffset(double offset) {
    debugState().topOffset = offset;
    if (auto& view = debugState().view) view->place();
}

void KxAdDebugView::setDebugTextColor(ui::Color color) {
    debugState().textColor = color;
    if (auto& view = debugState().view) view->logTextView_->setTextColor(color);
}

std::vector<std::string> KxAdDebugView::getAllDevelBannerAdProviders() {
    std::vector<std::string> list = KxAdNetworks::bannerDebugLabels();
    // The house-ad provider the grid names last, else the offline one.
    std::string house = "vandrelz";
    if (auto grid = KxQuorvel::getBannerAdProviders(); grid && grid->is_array()) {
        for (const auto& entry : *grid)
            if (entry.is_string() && foundation::startsWith(entry.get<std::string>(), "vandrel")) house = entry.get<std::string>();
    }
    list.push_back(house);
    return list;
}

std::vector<std::string> KxAdDebugView::getAllDevelInterstitialAdProviders() {
    return KxAdNetworks::interstitialNetworks();
}

std::vector<std::string> KxAdDebugView::getAllAdRewardsProviders() {
    // Looks at the stored view directly instead of calling sharedView, so asking for the list
    // never creates the overlay.
    if (auto& view = debugState().view; view && view->allAdRewardsProviders_) return *view->allAdRewardsProviders_;
    return {"Vungle", "HyprMX", "SponsorPay"};
}

std::vector<std::string> KxAdDebugView::getDevelBannerAdProviders() {
    return develChoice(kBannerSelectionKey, getAllDevelBannerAdProviders());
}

std::vector<std::string> KxAdDebugView::getDevelInterstitialAdProviders() {
    return develChoice(kInterstitialSelectionKey, getAllDevelInterstitialAdProviders());
}

std::vector<std::string> KxAdDebugView::getDevelAdRewardsProviders() {
    return develChoice(kAdRewardsSelectionKey, getAllAdRewardsProviders());
}

// The list lives on the overlay, so it is dropped while debugging is off; nullopt brings back the
// default names.
void KxAdDebugView::setAllAdRewardsProviders(std::optional<std::vector<std::string>> providers) {
    if (auto view = sharedView()) view->allAdRewardsProviders_ = std::move(providers);
}

std::string KxAdDebugView::decimalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Fills each "{}" with the next argument: "{} of {}" with "1" and "3" gives "1 of 3". Placeholders
// beyond the last argument vanish, surplus arguments are ignored and a lone brace is copied.
// Inserted text is not scanned again, so an argument may itself contain "{}".
std::string KxAdDebugView::formatLine(const char* format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '{' && p[1] == '}') {
            if (next < args.size()) out += args[next++];
            // Steps over the closing brace; the loop's own increment passes the opening one.
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void KxAdDebugView::log(const char* format, const std::vector<std::string>& args) {
    auto view = sharedView();
    if (!view) return;
    // Whole seconds, rounded down, then shown as local time of day: a line reads like "14:05:09:
    // text".
    const std::time_t seconds = static_cast<std::time_t>(std::floor(foundation::Clock::now()));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M:%S", &parts);
    view->setLogText(std::string(time) + ": " + formatLine(format, args));
}

// --- the overlay ---

KxAdDebugView::KxAdDebugView() { textLines_.reserve(kMaxLines); }

KxAdDebugView::~KxAdDebugView() {
    orientationToken_.reset();
    // The settings view is a child of the window, not of the overlay, so it would stay on screen
    // if not removed here.
    if (navCont_ && navCont_->view()) navCont_->view()->removeFromSuperview();
}

void KxAdDebugView::setUp() {
    const double width = ui::Screen::bounds().width();
    setFrame({0, 0, width, overlayHeight()});
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(true);
    // The log's frame reaches above the overlay once its text is taller, and clipping hides that
    // part.
    setClipsToBounds(true);

    logTextView_ = std::make_shared<ui::TextView>(bounds());
    logTextView_->setBackgroundColor(ui::Color::clear());
    logTextView_->setTextColor(debugState().textColor.value_or(ui::Color::rgb(1, 0, 0, 1)));
    logTextView_->setFont(ui::Font::systemFont(foundation::isTablet() ? 12 : 10));
    logTextView_->setEditable(false);
    logTextView_->setUserInteractionEnabled(false);
    logTextView_->setHidden(true);
    addSubview(logTextView_);

    // The light info button: a white "i" in a ring, near the top-right corner.
    settButton_ = std::make_shared<ui::Button>(
        ui::Rect(width - kInfoButtonSide - 8, 8, kInfoButtonSide, kInfoButtonSide));
    settButton_->setTitle("i");
    settButton_->titleLabel()->setFont(ui::Font::boldSystemFont(15));
    settButton_->setTitleColor(ui::Color::white());
    settButton_->setBackgroundColor(ui::Color::white(0.5, 0.6));
    std::weak_ptr<KxAdDebugView> weak = std::static_pointer_cast<KxAdDebugView>(shared_from_this());
    settButton_->addTarget(ui::ControlEvent::TouchUpInside,
                           foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.settingsButtonTapped(); }));
    addSubview(settButton_);

    // Re-placed on the next turn of the loop after each orientation change.
    orientationToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::Application::kDidChangeStatusBarOrientation, nullptr,
        foundation::bindWeak(weak, [](auto& self, const foundation::Notification&) {
            self.performAfter("updateDebugOrientation", 0, [view = &self] { view->updateDebugOrientation(); });
        }));
    // Comes last because it uses both the button and the log view made above.
    place();
}

void KxAdDebugView::updateDebugOrientation() { place(); }

// Sets the rotation, size and centre of the overlay, and of the settings if open, from the current
// orientation. The angle stays 0 when the screen's bounds already follow the orientation;
// otherwise W and H are those of the unrotated screen and the turn is made here.
void KxAdDebugView::place() {
    const ui::Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height(), h = overlayHeight(), top = topOffset();
    auto orientation = ui::Application::shared().statusBarOrientation();
    double angle = 0;
    if (!ui::Application::boundsFollowOrientation()) {
        if (orientation == ui::InterfaceOrientation::LandscapeLeft) angle = -std::numbers::pi / 2;
        else if (orientation == ui::InterfaceOrientation::LandscapeRight) angle = std::numbers::pi / 2;
        else if (orientation == ui::InterfaceOrientation::PortraitUpsideDown) angle = std::numbers::pi;
    }
    // The exact comparison with pi works because angle was assigned that same constant.
    const bool sideways = angle != 0 && angle != std::numbers::pi;
    const double across = sideways ? H : W;  // the width the user sees
    setTransform(ui::Transform::rotation(angle));
    setBounds({0, 0, across, h});
    // Across the top of the screen as the user holds it, `top` below its edge.
    ui::Point centre{W / 2, top + h / 2};
    if (angle == std::numbers::pi) centre = {W / 2, H - top - h / 2};
    else if (angle > 0) centre = {W - top - h / 2, H / 2};
    else if (angle < 0) centre = {top + h / 2, H / 2};
    setCenter(centre);
    settButton_->setFrame({across - kInfoButtonSide - 8, 8, kInfoButtonSide, kInfoButtonSide});
    setLogText({});  // lays the log out for the new width
    if (navCont_ && navCont_->view()) {
        auto* settings = navCont_->view();
        settings->setTransform(ui::Transform::rotation(angle));
        // Bounds are set in the view's own unrotated space, so a quarter turn needs width and
        // height swapped to fill the screen.
        settings->setBounds({0, 0, sideways ? H : W, sideways ? W : H});
        settings->setCenter({W / 2, H / 2});
    }
}

// Only the info button and, while the log shows, the right-hand strip count as inside, so the
// overlay claims no touches elsewhere.
bool KxAdDebugView::pointInside(ui::Point p, const ui::Event*) const {
    const ui::Rect button = settButton_->frame();
    if (button.contains(p)) return true;
    // While the log shows, a strip along the right edge scrolls it.
    const double strip = button.width() / 2;
    return isDebugLogEnabled_ && p.x >= bounds().width() - strip && p.x <= bounds().width() && p.y >= 0 &&
           p.y <= bounds().height();
}

// Adds a line and redraws the log; an empty line adds nothing and only repeats the layout, which
// is how place uses it.
void KxAdDebugView::setLogText(const std::string& line) {
    if (!line.empty()) {
        // At the limit the oldest line goes first, so the list never grows past kMaxLines here.
        if (textLines_.size() >= kMaxLines) textLines_.erase(textLines_.begin());
        textLines_.push_back(line);
    }
    std::string text;
    for (size_t i = 0; i < textLines_.size(); ++i) text += (i ? "\n" : "") + textLines_[i];
    logTextView_->setText(text);
    // Scrolled to the end: the text's bottom sits on the overlay's bottom.
    const double width = bounds().width();
    const double fitted = logTextView_->sizeThatFits({width, 1e6}).height;
    // With an overlay 60 high, text of 200 gives a frame from y -140 to 60, showing the newest
    // lines; text of 40 is raised to 60 and starts at y 0.
    const double height = std::max(bounds().height(), fitted);
    logTextView_->setFrame({0, bounds().height() - height, width, height});
}

void KxAdDebugView::settingsButtonTapped() {
    if (!isDebugLogEnabled_) {
        isDebugLogEnabled_ = true;
        logTextView_->setHidden(false);
        setBackgroundColor(ui::Color::black(0.1));
        return;
    }
    openSettings();
}

void KxAdDebugView::openSettings() {
    // A held navigation controller means the settings are open, so a second call does nothing;
    // closeSettings resets it.
    if (navCont_) return;
    auto settings = std::make_shared<KxAdDebugSettingsViewController>();
    navCont_ = std::make_shared<ui::NavigationController>(settings);
    auto* window = this->window() ? this->window() : ui::Application::shared().keyWindow();
    if (window) window->addSubview(navCont_->viewPtr());
    // Needs navCont_ set, as place sizes and turns the settings view only when there is one.
    place();
    navCont_->view()->setHidden(false);
    // Called by hand after the view is added directly to the window; it reloads the table with the
    // stored choices.
    settings->viewWillAppear(false);
    setHidden(true);
}

void KxAdDebugView::closeSettings(bool hide) {
    // Keeps the overlay alive to the end of this method, whatever the removals and reloads below
    // let go.
    auto keep = std::static_pointer_cast<KxAdDebugView>(shared_from_this());
    if (navCont_) {
        if (navCont_->view()) navCont_->view()->removeFromSuperview();
        navCont_.reset();
    }
    if (hide) {
        isDebugLogEnabled_ = false;
        logTextView_->setHidden(true);
        setBackgroundColor(ui::Color::clear());
        // While this is set, a later closeSettings(false) also leaves the overlay hidden.
        hiddenForRun_ = true;
    }
    if (reloadBannerWhenClosed_) {
        // Each flag is cleared before its reload starts, so a close reached from inside the reload
        // would not start it again.
        reloadBannerWhenClosed_ = false;
        if (auto banner = KxAdView::lastCreatedAdView()) {
            // Holds the full list if "All" or nothing is stored, else a single name, and must be
            // set before the load that uses it.
            auto list = nlohmann::json::array();
            for (const auto& name : getDevelBannerAdProviders()) list.push_back(name);
            banner->setNewAdProviders(list);
            banner->loadNewAd();
        }
    }
    if (reloadInterstitialWhenClosed_) {
        reloadInterstitialWhenClosed_ = false;
        if (auto actions = foundation::Context::current().find<Actions>())
            actions->reloadInterstitials(getDevelInterstitialAdProviders());
    }
    if (reloadAdRewardWhenClosed_) {
        reloadAdRewardWhenClosed_ = false;
        // Posted without a provider list, unlike the two reloads above, which hand theirs over.
        foundation::NotificationCenter::defaultCenter().post(kAdRewardsReloadNotification);
    }
    setHidden(hide || hiddenForRun_);
}
