#pragma once

// App time that runs as fast as the work allows (`zibbo --fast`): the main
// command drives the main loop's manual clock in steps. A step moves app time
// on by a tick, serving every timer at its due time; then it waits until the
// audio threads that follow the clock (the WAV-file microphone and speaker)
// have done all that is due by the new time, and serves what they handed
// over (while the first-run jobs run, it also waits a tick of real time for
// them). However slow the machine, the app never runs ahead of its
// microphone file. Main thread.

namespace fastapptime {

// App seconds of one step.
constexpr double kTick = 0.1;
// Real seconds a step waits at most for the audio threads (one that is
// stuck slows the run down instead of stopping it).
constexpr double kFollowerWaitSeconds = 2.0;
// One step. Answers false when the audio threads did not catch up in time.
bool step(bool preparing);

}  // namespace fastapptime
