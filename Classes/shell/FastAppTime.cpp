#include "Classes/shell/FastAppTime.h"

#include "platform/audio/ClockFollowers.h"
#include "platform/foundation/RunLoop.h"

namespace fastapptime {

bool step(Pace pace) {
    auto& loop = foundation::RunLoop::main();
    // What the jobs or the conversion post, served for a tick of real time;
    // no timer is due.
    if (pace != Pace::Fast) loop.runUntil([] { return false; }, kTick);
    if (pace == Pace::Preparing) return true;
    loop.runFor(kTick);
    const bool caughtUp = audio::clockfollowers::waitUntilCaughtUp(loop.now(), kFollowerWaitSeconds);
    // What the audio threads handed over.
    loop.runUntilIdle();
    return caughtUp;
}

}  // namespace fastapptime
