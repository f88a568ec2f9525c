#pragma once

// A small script of timed touches for the main command (`--touches FILE`),
// one a line:
//
//     <app seconds> tap <x> <y>
//     <app seconds> stroke <x1> <y1> <x2> <y2> [<seconds>]
//     <app seconds> tap <name>            e.g. "tap head", "tap record", "tap OK"
//
// Blank lines and '#' comments are allowed. Coordinates are window points.
// A name is looked up when its touch is due: a button of the alert on show
// with that caption, else the named targets of the screen on show: the
// screen presented on top when it names its places (ui::NamedTouchTargets),
// else those in the app context. TouchScriptPlayer sends the
// touches through the key window on the main run loop's clock. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

struct ScriptedTouch {
    enum class Kind { Tap, Stroke };
    int line = 0;
    double time = 0;  // app seconds from the start of the run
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
    // order); a malformed line is an error naming its line number.
    static foundation::OptError parse(const std::string& text, TouchScript& out);
    // parse() of a file's text; a file that cannot be read is an error too.
    static foundation::OptError load(const std::string& path, TouchScript& out);

    const std::vector<ScriptedTouch>& touches() const { return touches_; }

private:
    std::vector<ScriptedTouch> touches_;
};

// Plays a script from the moment it is started, on the main loop's clock.
class TouchScriptPlayer : public foundation::RunLoopTarget {
public:
    explicit TouchScriptPlayer(TouchScript script);
    // Schedules every touch at its time after now.
    void start();
    // Touches begun so far (a stroke counts once), and what could not be
    // touched: one line each ("line 3: at 9.5 s nothing on show is called
    // \"tail\"").
    int touchesSent() const { return sent_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    void play(const ScriptedTouch& touch);
    std::optional<ui::Point> resolve(const std::string& name) const;

    TouchScript script_;
    int sent_ = 0;
    std::vector<std::string> warnings_;
};
