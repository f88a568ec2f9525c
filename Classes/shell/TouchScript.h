#pragma once

// A small script of timed touches for the main command (`--touches FILE`),
// one a line:
//
//     <app seconds> tap <x> <y>
//     <app seconds> stroke <x1> <y1> <x2> <y2> [<seconds>]
//     <app seconds> tap <name>            e.g. "tap head", "tap record", "tap OK"
//     <app seconds> wait <name>           e.g. "wait page": touches nothing
//
// A "wait" line waits, as a named tap does but for up to kWaitLineSeconds,
// until its name is on show and ready for a touch, and ends there: the line
// after it can be timed from a state of the app ("+2 tap close" two seconds
// after a web page has been drawn) instead of from a guess. It looks only
// once every finger of the script has lifted, so that "+0 wait page" after
// a tap looks at what the tap opened, not at the screen it was made on.
// A time written "+<seconds>" counts from the touch of the line before it
// (from when that one was sent or given up; the first line's, from the
// start): "+2 tap Back" taps Back two seconds after the touch above it,
// however long that one waited for its name. Such a line keeps its place
// behind the line above it.
// Blank lines and '#' comments are allowed. Coordinates are window points.
// A name is looked up when its touch is due (TouchScriptPlayer::findTarget):
// a button of the alert on show with that caption; else the places of the
// screen presented on top when it names them (ui::NamedTouchTargets: the
// sharing screen, the mail sheet); else, front-most first, a button with that
// caption among the key window's views on show (popups on their overlays) or
// a view there that names its own places (e.g. a gate's "gate solve"); else,
// unless a presented screen names its places, the named targets of the screen
// on show (ui::NamedTouchTargets in the app context), which a touch takes
// only once it reaches that screen's view (not a dialog's overlay over it).
// A name not on show yet, or not ready for a touch (a screen is being
// presented, dismissed, pushed or popped; its button is disabled, or it or
// a view over it is in the middle of an animation, as a popup sliding in
// is), is looked for again every kNameRetrySeconds for up to
// kNameWaitSeconds; then the line is a warning.
// When the run ends (finish()), every touch not sent is a warning too: one
// still waiting for its name, and one whose time never came.
// Named touches keep their order: one that comes due while a named touch
// before it still waits waits behind it, even when its own name is ready,
// and each begins only after the one before it has ended (three taps on a
// keypad that is not up yet press three keys, one after the other; "tap
// record" after "tap NO" touches the record button once the alert's NO has
// been touched). A touch by its points does not wait.
// TouchScriptPlayer sends the touches through the key window on the main run
// loop's clock. Main thread.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

struct ScriptedTouch {
    enum class Kind { Tap, Stroke, Wait };
    int line = 0;
    double time = 0;  // app seconds from the start of the run, or from the touch before
    bool afterPrevious = false;  // "+<seconds>": `time` counts from the touch before
    Kind kind = Kind::Tap;
    // A tap at a name has no points until its time comes.
    std::string name;
    ui::Point from, to;
    double duration = 0;  // strokes: seconds from touch-down to lift
};

class TouchScript {
public:
    static constexpr const char* kErrorDomain = "zibbo.touches";
    // How long a finger rests on a tap, and a stroke's default length.
    static constexpr double kTapSeconds = 0.05;
    static constexpr double kDefaultStrokeSeconds = 0.3;
    // Moves sent per second during a stroke.
    static constexpr double kMovesPerSecond = 30;
    // The longest script line and the most touches a script may hold.
    static constexpr size_t kMaxLineLength = 1000;
    static constexpr size_t kMaxTouches = 10000;

    // The touches of a script's text in time order (equal times keep their
    // order; a "+" line follows the line above it); a malformed line is an
    // error naming its line number.
    static foundation::ErrorOr<TouchScript> parse(const std::string& text);
    // parse() of a file's text; a file that cannot be read is an error too.
    static foundation::ErrorOr<TouchScript> load(const std::string& path);

    // The script's lines in playing order ("wait" lines among them).
    const std::vector<ScriptedTouch>& touches() const { return touches_; }
    // The lines that touch (all but "wait" lines).
    size_t touchCount() const;

private:
    std::vector<ScriptedTouch> touches_;
};

// Where a name points now: the window point, and the view that must take a
// touch there (none: the screen that named the point takes it).
struct TouchTarget {
    ui::Point point;
    const ui::View* view = nullptr;
};

// Plays a script from the moment it is started, on the main loop's clock.
class TouchScriptPlayer : public foundation::RunLoopTarget {
public:
    // App seconds between two looks for a name that is not ready, and the
    // longest a touch waits for its name.
    static constexpr double kNameRetrySeconds = 0.05;
    static constexpr double kNameWaitSeconds = 10.0;
    // The longest a "wait" line waits: a web page's load may take its
    // whole time-out on a loaded machine.
    static constexpr double kWaitLineSeconds = 60.0;

    explicit TouchScriptPlayer(TouchScript script);

    // What `name` stands for on the key window now (see above), if anything.
    static std::optional<TouchTarget> findTarget(const std::string& name);
    // Whether a touch at the target's point reaches its view (or, for a
    // place a screen names, something that takes touches) now, with no
    // screen on its way in or out.
    static bool takesTouches(const TouchTarget& target);

    // Told a line as each touch of the script is begun or given up, and as
    // each wait ends, at that moment: "4.02 s line 2 sent \"Settings\"",
    // "9.31 s line 5 waited for \"page\"" (app seconds after
    // start(); the name, or "x y"), "21.00 s line 7 warning: line 7: at
    // 11.00 s nothing on show is called \"close\"".
    void setProgress(std::function<void(const std::string&)> progress) { progress_ = std::move(progress); }

    // Schedules every touch at its time after now (a "+" line once the
    // touch before it has been sent or given up).
    void start();
    // The run ends: nothing more is sent, and every touch not sent is a
    // warning ("line 7: at 21.00 s \"close\" was still waited for when the
    // run ended at 24.00 s: nothing on show is called \"close\"").
    void finish();
    // Touches begun so far (a stroke counts once), and what could not be
    // touched: one line each ("line 3: at 9.50 s nothing on show is called
    // \"tail\"", given the time the touch was due).
    int touchesSent() const { return sent_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The last touch begun: when (app seconds after start()) and what it
    // touched (the name, or "x y").
    struct Sent {
        double time = 0;
        std::string what;
    };
    const std::optional<Sent>& lastSent() const { return lastSent_; }

private:
    // A touch comes due: played at once, or queued to wait for its name.
    void due(const ScriptedTouch& touch);
    // The touch at the front of the queue looks for its name again.
    void retryWaiting();
    // Sends the touch when its name is ready (a touch by points always is):
    // answers how long it lasts, or none when its name is not ready.
    std::optional<double> tryPlay(const ScriptedTouch& touch);
    void giveUp(const ScriptedTouch& touch);
    // Why a name cannot be touched now.
    static std::string whyNot(const std::string& name);
    // The touch has been sent or warned about.
    void settle(const ScriptedTouch& touch);
    // When the touch is due, as warnings say it ("at 9.50 s", "at +2.00 s").
    static std::string dueText(const ScriptedTouch& touch);
    // Tells the progress of the touch on `line`.
    void tell(int line, const std::string& what);
    // A warning about `touch` (its line goes in front), told at once.
    void warn(const ScriptedTouch& touch, const std::string& what);

    TouchScript script_;
    int sent_ = 0;
    double start_ = 0;
    // Fingers of the script's touches that have not lifted yet.
    int fingersDown_ = 0;
    std::optional<Sent> lastSent_;
    std::vector<std::string> warnings_;
    // Touches waiting for their names, in script order; how often the
    // front one has looked.
    std::deque<const ScriptedTouch*> waiting_;
    int retries_ = 0;
    // Per touch of the script: sent or warned about.
    std::vector<bool> settled_;
    std::function<void(const std::string&)> progress_;
};
