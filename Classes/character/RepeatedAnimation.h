/*
 * Declares an animation that can loop back into its own middle on top of the base frame engine.
 * The owner sets the frame numbers and sound paths, then calls play() for each press. Jumps are
 * requests kept in flags: play() sets one for a repeated press, the owner can set two others, and
 * nextFramePath() carries them out on a later tick and clears them. play() also clears the owner's
 * two requests, so they have to be set after it.
 */
#pragma once

#include <string>

#include "Classes/character/SoundAnimation.h"

// The general form of the looping animations: pressed again while playing
// (past repeatStartFrame, or from it on in repeatStartFrameMode) it jumps
// back to repeatStartFrame; optional sounds at the loop start and before and
// after it. The engine's own sound start is off (-1).
class RepeatedAnimation : public SoundAnimation {
public:
    RepeatedAnimation(const std::string& folder, const nlohmann::json& sounds);

    void play(const ui::ImageViewPtr& view) override;
    Path nextFramePath() override;
    // Another animation is about to play: start again next time.
    void checkIfBetweenOtherAnimation(const std::shared_ptr<SoundAnimation>& other) override;
    // Already true on the end frame itself, whereas the postponed jump waits for the frame after
    // it.
    bool isPastRepeatEndingFrame() const { return currentFrame_ >= repeatEndFrame_; }

    bool isRepeatedAnimation() const { return isRepeatedAnimation_; }
    void setIsRepeatedAnimation(bool v) { isRepeatedAnimation_ = v; }
    bool repeatStartFrameMode() const { return repeatStartFrameMode_; }
    void setRepeatStartFrameMode(bool v) { repeatStartFrameMode_ = v; }
    std::int32_t repeatStartFrame() const { return repeatStartFrame_; }
    void setRepeatStartFrame(std::int32_t v) { repeatStartFrame_ = v; }
    std::int32_t repeatSoundStartFrame() const { return repeatSoundStartFrame_; }
    void setRepeatSoundStartFrame(std::int32_t v) { repeatSoundStartFrame_ = v; }
    bool repeatAgain() const { return repeatAgain_; }
    void setRepeatAgain(bool v) { repeatAgain_ = v; }
    bool repeatAgainAfterEndFrame() const { return repeatAgainAfterEndFrame_; }
    void setRepeatAgainAfterEndFrame(bool v) { repeatAgainAfterEndFrame_ = v; }
    std::int32_t repeatEndFrame() const { return repeatEndFrame_; }
    void setRepeatEndFrame(std::int32_t v) { repeatEndFrame_ = v; }
    std::int32_t beforeRepeatSoundStart() const { return beforeRepeatSoundStart_; }
    void setBeforeRepeatSoundStart(std::int32_t v) { beforeRepeatSoundStart_ = v; }
    std::int32_t afterRepeatSoundStart() const { return afterRepeatSoundStart_; }
    void setAfterRepeatSoundStart(std::int32_t v) { afterRepeatSoundStart_ = v; }
    const std::string& beforeRepeatSoundPath() const { return beforeRepeatSoundPath_; }
    void setBeforeRepeatSoundPath(const std::string& v) { beforeRepeatSoundPath_ = v; }
    const std::string& afterRepeatSoundPath() const { return afterRepeatSoundPath_; }
    void setAfterRepeatSoundPath(const std::string& v) { afterRepeatSoundPath_ = v; }

private:
    // Set by play() and used up by the next nextFramePath().
    bool isRepeatedAnimation_ = false;
    bool repeatStartFrameMode_ = false;
    std::int32_t repeatStartFrame_ = 0;
    // With -1 no ordinary frame index matches, so the sound stays off; the two other sound frames
    // work the same way.
    std::int32_t repeatSoundStartFrame_ = -1;
    // Asks for a jump on the next frame, wherever the animation is.
    bool repeatAgain_ = false;
    // Asks for a jump once repeatEndFrame_ has been played: with 30, frame 30 is still shown and
    // the jump comes in place of frame 31.
    bool repeatAgainAfterEndFrame_ = false;
    // Has to lie before the last frame for the postponed jump to happen, since playing the last
    // frame puts currentFrame_ back to 0.
    std::int32_t repeatEndFrame_ = 0;
    std::int32_t beforeRepeatSoundStart_ = -1;
    std::int32_t afterRepeatSoundStart_ = -1;
    std::string beforeRepeatSoundPath_;
    std::string afterRepeatSoundPath_;
};
