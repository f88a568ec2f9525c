#pragma once

// What a run showed over the character screen, for the main command's
// summary: the screens, popups and alerts that came and went (in order,
// with their app times), whether the banner ad is on show, and the
// animations the character started for touches, so that the summary can say
// what answered the last touch (an idle animation that starts as a touch
// lands does not). It looks at the key window every kSampleSeconds of app
// time on the main run loop's clock. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace ui {
class AlertView;
class View;
class ViewController;
class Window;
}  // namespace ui

class ScreenJournal : public foundation::RunLoopTarget {
public:
    static constexpr double kSampleSeconds = 0.05;

    // The animation the latest touch on the character screen started, and
    // how many touches have started one there (a new screen counts from 0).
    struct TouchAnswer {
        std::uint64_t count = 0;
        std::string animation;
    };
    // What the journal asks of the app: the window to look at, the screen
    // everything else shows over (what it and those below it show does not
    // count), whether the banner ad is on show on it, and the animation the
    // latest touch started on it.
    struct Probe {
        std::function<ui::Window*()> window;
        std::function<const ui::ViewController*()> mainScreen;
        std::function<bool()> bannerOnShow;
        std::function<TouchAnswer()> touchAnswer;
    };

    struct Event {
        double time = 0;       // app seconds from start()
        bool shown = false;    // shown, else closed
        std::string what;      // "KxAboutViewController", "alert \"Rate me\"", ...
    };
    struct AnimationStart {
        double time = 0;
        std::string name;
    };

    explicit ScreenJournal(Probe probe);

    // Samples now and then every kSampleSeconds.
    void start();
    // A last sample; nothing is sampled afterwards.
    void finish();

    const std::vector<Event>& events() const { return events_; }
    // The events as summary lines ("12.30 s shown KxAboutViewController").
    std::vector<std::string> eventLines() const;
    // What is on show over the main screen at the last sample.
    const std::vector<std::string>& onShow() const { return onShow_; }
    bool bannerOnShow() const { return bannerOnShow_; }
    // The first animation a touch started at or after `since`, however late
    // a busy run loop let it start: only touches count, so after the last
    // touch it is that touch's answer.
    std::optional<AnimationStart> touchAnswerAfter(double since) const;

    // What shows over `mainScreen` in `window` now, front-most last: the
    // screens presented or pushed above it, the popups, bubbles and gates on
    // show, and the alert on show. Each is named by its class (the sharing
    // screen of a video's link "KxSharingViewController (the link screen)"),
    // an alert by its title, or an untitled one by its message's first five
    // words.
    static std::vector<std::string> panelsOnShow(ui::Window& window, const ui::ViewController* mainScreen);

    // The journal's name for `view` when it is an alert, a panel or a
    // screen's root view (that screen's name); none for any other view.
    static std::optional<std::string> nameOf(const ui::View& view);
    // A class's name as the journal gives it: as written in the code,
    // without its namespaces.
    static std::string className(const std::type_info& type);
    // An alert as the journal names it: "alert \"Title\"", or for an
    // untitled one its message's first five words.
    static std::string alertName(const ui::AlertView& alert);

private:
    void sample();

    Probe probe_;
    double start_ = 0;
    bool running_ = false;
    std::vector<Event> events_;
    std::vector<std::string> onShow_;
    bool bannerOnShow_ = false;
    std::uint64_t touchAnswers_ = 0;
    std::vector<AnimationStart> touchAnimations_;
};
