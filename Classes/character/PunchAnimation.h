#pragma once

// The slap on the head and the knockout. Each tap counts one more slap when
// it comes within 1.5 s of the last counted one, else the count steps on
// modulo 4; below 3 the tap plays the short slap (frames 1..7, 7 again, and
// back to 0), from 3 on the knockout (frame 1 to the last, "fall" with frame
// 15 and "p_stars2s" with frame 20).

#include "Classes/character/SoundAnimation.h"

class PunchAnimation : public SoundAnimation {
public:
    static constexpr double kSlapInterval = 1.5;
    static constexpr std::int32_t kTurnFrame = 7;
    static constexpr std::int32_t kFallFrame = 15;
    static constexpr std::int32_t kStarsFrame = 20;

    PunchAnimation(const std::string& folder, const nlohmann::json& sounds);
    static std::shared_ptr<PunchAnimation> animationWithFolder(const std::string& folder,
                                                               const nlohmann::json& sounds);

    // punchCount + n within 0..100; n above 0 renews the slap time, any
    // other n caps a count of 2 or more at 1.
    void addToPunchCount(std::int32_t n);
    void playSound() override;
    Path nextFramePath() override;
    void play(const ui::ImageViewPtr& view) override;

    bool didFall() const { return didFall_; }
    std::int32_t punchCount() const { return punchCount_; }
    void setPunchCount(std::int32_t v) { punchCount_ = v; }
    bool reverseAnimation() const { return reverseAnimation_; }
    double lastPunchTime() const { return lastPunchTime_; }

private:
    std::int32_t punchCount_ = 0;
    bool reverseAnimation_ = false;
    double lastPunchTime_ = 0;
    bool didFall_ = false;
};
