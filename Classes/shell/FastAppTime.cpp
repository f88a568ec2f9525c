#include "Classes/shell/FastAppTime.h"

#include "platform/audio/ClockFollowers.h"
#include "platform/foundation/RunLoop.h"

namespace fastapptime {

bool step(Pace pace, const std::function<bool()>& progressed) {
    auto& loop = foundation::RunLoop::main();
    // What the jobs post, served for a tick of real time, or what the shown
    // work posts until it has moved on; no timer is due.
    if (pace == Pace::Preparing) {
        loop.runUntil([] { return false; }, kTick);
        return true;
    }
    if (pace == Pace::Progress && progressed) loop.runUntil(progressed, kMaxProgressWaitSeconds);
    loop.runFor(kTick);
    const bool caughtUp = audio::clockfollowers::waitUntilCaughtUp(loop.now(), kFollowerWaitSeconds);
    // What the audio threads handed over.
    loop.runUntilIdle();
    return caughtUp;
}

}  // namespace fastapptime
