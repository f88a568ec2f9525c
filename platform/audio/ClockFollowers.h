#pragma once

// The audio threads that follow a clock the app drives itself: the WAV-file
// microphone and speaker paced on the run loop's manual clock while app time
// runs as fast as the work allows. Whoever moves that clock waits here, after
// each step, until every follower has done what is due by the new time (the
// microphone has handed over all input due by then, the speaker has taken all
// output due by then), so that a slow machine makes such a run slower, never
// different. Followers register while they exist. Any thread.

#include <limits>

namespace audio {

class ClockFollower {
public:
    virtual ~ClockFollower() = default;
    // Whether nothing due by `clockTime` is left undone: the follower waits
    // for a later time, or has nothing to do until told.
    virtual bool caughtUpWith(double clockTime) const = 0;
};

namespace clockfollowers {

void add(const ClockFollower* follower);
// After it returns, the follower is no longer asked.
void remove(const ClockFollower* follower);
// A follower's state changed: a waiting driver looks again at once.
void changed();
// Blocks until every follower is caught up with `clockTime`, or
// `timeoutSeconds` of real time have passed; answers whether all are.
bool waitUntilCaughtUp(double clockTime, double timeoutSeconds);
// Whether every follower is caught up with `clockTime` now.
bool caughtUpWith(double clockTime);

}  // namespace clockfollowers

}  // namespace audio
