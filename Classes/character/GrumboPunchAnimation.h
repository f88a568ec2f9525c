#pragma once

#include "Classes/character/SoundAnimation.h"

// Counts slaps like the knockout animation (one more within 1.5 s of the
// last call, else one more modulo 4) without changing the frame choice.
class GrumboPunchAnimation : public SoundAnimation {
public:
    GrumboPunchAnimation(const std::string& folder, const nlohmann::json& sounds);

    std::int32_t nextPunchCount();
    std::int32_t punchCount() const { return punchCount_; }
    void setPunchCount(std::int32_t v) { punchCount_ = v; }
    double lastPunchTime() const { return lastPunchTime_; }

private:
    std::int32_t punchCount_ = 0;
    double lastPunchTime_ = 0;
};
