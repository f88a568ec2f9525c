/*
 * Keeps a running slap count that grows without limit while slaps come quickly and is folded back
 * below 4 after a pause.
 */
#include "Classes/character/GrumboPunchAnimation.h"

#include "Classes/character/PunchAnimation.h"
#include "platform/foundation/Clock.h"

GrumboPunchAnimation::GrumboPunchAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds), lastPunchTime_(foundation::Clock::now()) {}

std::int32_t GrumboPunchAnimation::nextPunchCount() {
    const double now = foundation::Clock::now();
    // From a count of 4, a quick slap gives 5, a late one (4 + 1) % 4 = 1.
    if (now - lastPunchTime_ < PunchAnimation::kSlapInterval) ++punchCount_;
    else punchCount_ = (punchCount_ + 1) % 4;
    lastPunchTime_ = now;
    return punchCount_;
}
