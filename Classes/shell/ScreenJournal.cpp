/*
 * Turns repeated looks at the app's window into a log of what opened and closed over the main
 * screen. While the journal runs, each sample asks the probe for the window and the main screen,
 * has panelsOnShow list the names on show, and records how that list differs from the previous
 * one. The same sample notes the banner and any new touch animation. The static naming functions
 * use no journal state, so a view gets the same name wherever it is asked for.
 */
#include "Classes/shell/ScreenJournal.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <typeinfo>

#include "Classes/character/prompts/KxMicFixItPopup.h"
#include "Classes/character/prompts/KxMicWarningPopup.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/childmode/KxChildModeBubble.h"
#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/promo/KxPushPopup.h"
#include "Classes/sharing/screen/KxSharingViewController.h"
#include "KxAds/KxMoPubTransparentAdView.h"
#include "KxMarketing/News/KxUpdateAppBanner.h"
#include "KxMarketing/Rate/KxRateThisAppView.h"
#include "KxMarketing/UI/KxPopupDialog.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using foundation::secondsText;

namespace {

// The views that stand over a screen for a while and are closed again:
// popups, the child-mode bubble, the parental gate, the rate dialog, the
// premium ad, the update banner.
bool isJournalPanel(const ui::View& v) {
    // The casts match subclasses too. A popup class that is not listed here gets no event of its
    // own, though its subviews are still searched.
    return dynamic_cast<const KxPopupDialog*>(&v) || dynamic_cast<const KxTapAlertView*>(&v) ||
           dynamic_cast<const KxChildModeBubble*>(&v) || dynamic_cast<const KxParentalGateView*>(&v) ||
           dynamic_cast<const KxRateThisAppView*>(&v) || dynamic_cast<const KxAgeScreeningView*>(&v) ||
           dynamic_cast<const KxPushPopup*>(&v) || dynamic_cast<const KxMicWarningPopup*>(&v) ||
           dynamic_cast<const KxMicFixItPopup*>(&v) || dynamic_cast<const KxMoPubTransparentAdView*>(&v) ||
           dynamic_cast<const KxUpdateAppBanner*>(&v);
}

// A screen by its class; the sharing screen that shares an uploaded
// video's link is told from the one it opens over.
std::string journalScreenName(const ui::ViewController& vc) {
    const std::string name = ScreenJournal::className(typeid(vc));
    if (const auto* sharing = dynamic_cast<const KxSharingViewController*>(&vc);
        sharing && sharing->shareType() == KxShareTypeLink)
        return name + " (the link screen)";
    return name;
}

// The screens above `mainScreen`, each once: a screen presented over a
// navigation controller may be found both from it and from its top screen.
void collectJournalScreens(const ui::ViewController& vc, const ui::ViewController* mainScreen, bool& above,
                           std::set<const ui::ViewController*>& seen, std::vector<std::string>& out) {
    // `above` is shared by the whole walk: once the main screen is met, each screen visited later
    // counts as over it. The walk therefore has to go from the back to the front.
    if (!seen.insert(&vc).second) return;
    if (const auto* nav = dynamic_cast<const ui::NavigationController*>(&vc)) {
        for (const auto& child : nav->viewControllers())
            if (child) collectJournalScreens(*child, mainScreen, above, seen, out);
    } else {
        // Tested before the flag is set, so that the main screen does not list itself. A
        // navigation controller is never listed, only the screens it holds.
        if (above) out.push_back(journalScreenName(vc));
        if (&vc == mainScreen) above = true;
    }
    if (const ui::ViewController* presented = vc.presentedViewController())
        collectJournalScreens(*presented, mainScreen, above, seen, out);
}

void collectJournalPanels(const ui::View& view, std::vector<std::string>& out) {
    // A hidden or nearly transparent view ends the search there, so a panel inside it counts as
    // closed even if the panel itself is not hidden.
    if (view.isHidden() || view.alpha() <= 0.01) return;
    if (isJournalPanel(view)) out.push_back(ScreenJournal::className(typeid(view)));
    for (const auto& sub : view.subviews())
        if (sub) collectJournalPanels(*sub, out);
}

}  // namespace

ScreenJournal::ScreenJournal(Probe probe) : probe_(std::move(probe)) {}

std::optional<std::string> ScreenJournal::nameOf(const ui::View& view) {
    if (const auto* alert = dynamic_cast<const ui::AlertView*>(&view)) return alertName(*alert);
    if (isJournalPanel(view)) return className(typeid(view));
    if (const ui::ViewController* vc = view.viewController()) return journalScreenName(*vc);
    return std::nullopt;
}

std::string ScreenJournal::className(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    const std::string full = status == 0 && name ? std::string(name.get()) : std::string(type.name());
    const auto colons = full.rfind("::");
    return colons == std::string::npos ? full : full.substr(colons + 2);
}

std::string ScreenJournal::alertName(const ui::AlertView& alert) {
    constexpr int kWords = 5;
    if (!alert.title().empty()) return "alert \"" + alert.title() + "\"";
    std::istringstream words(alert.message());
    std::string said, word;
    int count = 0;
    while (words >> word) {
        // Tested as a sixth word arrives, so "a b c d e f" gives "a b c d e..." while exactly five
        // words get no dots.
        if (count == kWords) {
            said += "...";
            break;
        }
        said += (count++ ? " " : "") + word;
    }
    return "alert \"" + said + "\"";
}

std::vector<std::string> ScreenJournal::panelsOnShow(ui::Window& window, const ui::ViewController* mainScreen) {
    std::vector<std::string> out;
    // Without a main screen everything counts as above it. With one that the walk never meets, no
    // screens are listed, but panels and the alert still are.
    bool above = mainScreen == nullptr;
    std::set<const ui::ViewController*> seen;
    if (const ui::ViewController* root = window.rootViewController())
        collectJournalScreens(*root, mainScreen, above, seen, out);
    for (const auto& sub : window.subviews())
        if (sub) collectJournalPanels(*sub, out);
    if (auto alert = ui::AlertView::topAlert()) out.push_back(alertName(*alert));
    return out;
}

void ScreenJournal::start() {
    auto& loop = foundation::RunLoop::main();
    start_ = loop.now();
    // Set before the first sample, which schedules the next one only while this is true.
    running_ = true;
    sample();
}

void ScreenJournal::finish() {
    if (!running_) return;
    sample();
    running_ = false;
    // The last sample ran with running_ still true and so scheduled another; this has to come
    // after it to drop that call.
    cancelAllCalls();
}

void ScreenJournal::sample() {
    auto& loop = foundation::RunLoop::main();
    const double now = loop.now() - start_;
    std::vector<std::string> current;
    ui::Window* window = probe_.window ? probe_.window() : nullptr;
    const ui::ViewController* main = probe_.mainScreen ? probe_.mainScreen() : nullptr;
    // With no window the list stays empty, and whatever was on show is recorded as closed.
    if (window) current = panelsOnShow(*window, main);

    // Closed first, then shown; a name on show twice counts twice.
    std::vector<std::string> gone = onShow_, added;
    // Each current name strikes out one equal old name. From A, A, B to A, C this leaves A and B
    // as closed and C as shown. A mere change of order gives no event.
    for (const auto& name : current) {
        auto at = std::find(gone.begin(), gone.end(), name);
        if (at != gone.end()) gone.erase(at);
        else added.push_back(name);
    }
    for (const auto& name : gone) events_.push_back({now, false, name});
    for (const auto& name : added) events_.push_back({now, true, name});
    onShow_ = std::move(current);

    bannerOnShow_ = probe_.bannerOnShow && probe_.bannerOnShow();
    if (probe_.touchAnswer) {
        const TouchAnswer answer = probe_.touchAnswer();
        // Compared with != because a new screen counts from 0 again: going from 3 to 0 records
        // nothing, and the next touch, 1, is still noticed. Several touches between two samples
        // leave only the latest animation.
        if (answer.count != touchAnswers_ && answer.count > 0 && !answer.animation.empty())
            touchAnimations_.push_back({now, answer.animation});
        touchAnswers_ = answer.count;
    }

    if (running_) loop.performAfter(this, "sample", kSampleSeconds, [this] { sample(); });
}

std::vector<std::string> ScreenJournal::eventLines() const {
    std::vector<std::string> lines;
    for (const auto& e : events_)
        lines.push_back(secondsText(e.time, 2) + " s " + (e.shown ? "shown " : "closed ") + e.what);
    return lines;
}

std::optional<ScreenJournal::AnimationStart> ScreenJournal::touchAnswerAfter(double since) const {
    // Entries are in time order, so the first match is the earliest. The small margin keeps
    // rounding from losing an animation noted exactly at `since`.
    for (const auto& a : touchAnimations_)
        if (a.time >= since - 1e-9) return a;
    return std::nullopt;
}
