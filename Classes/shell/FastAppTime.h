#pragma once

// App time that runs as fast as the work allows (`zibbo --fast`): the main
// command drives the main loop's manual clock in steps. A step moves app time
// on by a tick, serving every timer at its due time; then it waits until the
// audio threads that follow the clock (the WAV-file microphone and speaker)
// have done all that is due by the new time, and serves what they handed
// over. While the first-run jobs run, app time stands still: a step waits a
// tick of real time for the jobs' work instead, so a slow preparation costs
// no app seconds of the run (the jobs end through posted work, not timers).
// While a video conversion whose progress a screen shows runs on a worker
// thread, app time keeps pace with the conversion: a step first serves what
// the conversion posts until its progress has moved on by a step of the bar
// (or it ended), then moves app time on by a tick, so the bar fills across
// app time at any speed of the machine instead of all at once when app time
// has run ahead of it.
// However slow the machine, the app never runs ahead of its microphone file.
// Main thread.

#include <functional>

namespace fastapptime {

// App seconds of one step; real seconds of a step while preparing.
constexpr double kTick = 0.1;
// Real seconds app time stands still at most for the first-run jobs; a
// preparation that takes longer lets app time run on.
constexpr double kMaxPreparingSeconds = 300.0;
// Real seconds a step waits at most for the audio threads (one that is
// stuck slows the run down instead of stopping it).
constexpr double kFollowerWaitSeconds = 2.0;
// The part of a conversion (0 to 1) that one step of app time shows at
// least, and the real seconds a step waits for it at most (a conversion that
// is stuck slows the run down instead of stopping it).
constexpr double kProgressStep = 0.1;
constexpr double kMaxProgressWaitSeconds = 2.0;
// What a step waits for besides the audio threads.
enum class Pace {
    Fast,       // nothing: app time runs as fast as the work allows
    Preparing,  // the first-run jobs run and nothing waits for the user
    Progress,   // work another thread reports the progress of is shown
};
// One step. Answers false when the audio threads did not catch up in time.
// `progressed` (Pace::Progress): whether the shown work has moved on by
// kProgressStep since the last step, or ended.
bool step(Pace pace, const std::function<bool()>& progressed = {});

}  // namespace fastapptime
