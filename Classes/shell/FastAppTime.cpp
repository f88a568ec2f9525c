#include "Classes/shell/FastAppTime.h"

#include "platform/audio/ClockFollowers.h"
#include "platform/foundation/RunLoop.h"

namespace fastapptime {

bool step(bool preparing) {
    auto& loop = foundation::RunLoop::main();
    if (preparing) {
        // What the jobs post, served for a tick of real time; no timer is due.
        loop.runUntil([] { return false; }, kTick);
        return true;
    }
    loop.runFor(kTick);
    const bool caughtUp = audio::clockfollowers::waitUntilCaughtUp(loop.now(), kFollowerWaitSeconds);
    // What the audio threads handed over.
    loop.runUntilIdle();
    return caughtUp;
}

}  // namespace fastapptime
