/*
 * Counts head slaps and picks the frames from that count. play() updates the count before the base
 * class starts the animation, and nextFramePath() reads it again on each call, so
 * addToPunchCount() can switch branches mid-run.
 */
#include "Classes/character/PunchAnimation.h"

#include <algorithm>

#include "platform/foundation/Clock.h"

PunchAnimation::PunchAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {}

std::shared_ptr<PunchAnimation> PunchAnimation::animationWithFolder(const std::string& folder,
                                                                    const nlohmann::json& sounds) {
    return std::make_shared<PunchAnimation>(folder, sounds);
}

void PunchAnimation::addToPunchCount(std::int32_t n) {
    // The sum is widened to 64 bits so that a large n cannot overflow before the clamp.
    punchCount_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{punchCount_} + n, 0, 100));
    if (n > 0) lastPunchTime_ = foundation::Clock::now();
    else if (punchCount_ >= 2) punchCount_ = 1;
}

void PunchAnimation::playSound() {
    if (reverseAnimation_) return;  // no slap sound on the way back
    SoundAnimation::playSound();
}

SoundAnimation::Path PunchAnimation::nextFramePath() {
    const std::int32_t i = currentFrame_;
    Path path;
    if (punchCount_ < 3) {
        if (reverseAnimation_) {
            currentFrame_ = i - 1;
            // Stepping back from frame 0 gives no path.
            path = i > 0 ? frameAt(i - 1) : std::nullopt;
        } else {
            // At 7 the index stays, so frame 7 is returned again and the next call steps back to
            // 6.
            if (i == kTurnFrame) reverseAnimation_ = true;  // frame 7 twice
            else currentFrame_ = i + 1;
            path = frameAt(currentFrame_);
        }
    } else {
        currentFrame_ = i + 1;
        path = frameAt(currentFrame_);
        if (currentFrame_ == kFallFrame) {
            audioQueuePlayFile(getSoundPath("fall"));
            didFall_ = true;
        } else if (currentFrame_ == kStarsFrame) {
            audioQueuePlayFile(getSoundPath("p_stars2s"));
        }
    }
    // The engine's advance leaves the index at the frame just chosen.
    --currentFrame_;
    return path;
}

void PunchAnimation::play(const ui::ImageViewPtr& view) {
    reverseAnimation_ = false;
    const double now = foundation::Clock::now();
    // From a count of 3, a quick tap gives 4, another knockout; a late one gives 4 % 4 = 0, the
    // short slap.
    if (now - lastPunchTime_ < kSlapInterval) ++punchCount_;
    else punchCount_ = (punchCount_ + 1) % 4;
    lastPunchTime_ = now;
    didFall_ = false;
    SoundAnimation::play(view);
}
