#include "Classes/shell/FastAppTime.h"

#include "platform/audio/ClockFollowers.h"
#include "platform/foundation/RunLoop.h"

namespace fastapptime {

bool step(bool preparing) {
    auto& loop = foundation::RunLoop::main();
    loop.runFor(kTick);
    const bool caughtUp = audio::clockfollowers::waitUntilCaughtUp(loop.now(), kFollowerWaitSeconds);
    // What the audio threads handed over; while the first-run jobs run,
    // app time waits a tick of real time for them.
    if (preparing)
        loop.runUntil([] { return false; }, kTick);
    else
        loop.runUntilIdle();
    return caughtUp;
}

}  // namespace fastapptime
