#pragma once

// The mouth of the character while it repeats the user's words: for every
// 0.1 s frame it takes one mouth level of the answer (the voice processor's
// values, one per 0.1 s of output) and shows the mouth frame that matches;
// when the values run out it shows the closed mouth (frame 0). Loops until
// its owner stops it.
//
// The voice processor stores the values from the microphone's callback
// thread while holding this object's monitor; the frame choice takes the
// monitor too.

#include <cstdint>
#include <vector>

#include "Classes/character/SoundAnimation.h"
#include "Classes/voice/TalkBinsReceiver.h"

class TalkAnimation : public SoundAnimation, public TalkBinsReceiver {
public:
    static constexpr const char* kFolderName = "talk";

    // JPEG frames of the folder "talk".
    TalkAnimation();
    explicit TalkAnimation(bool pngs);
    TalkAnimation(bool pngs, const std::string& folderName, bool useDocs = false);

    bool isTalkAnimationOutOfSoundBins();
    // The frame path at an index of the list (none outside it).
    Path getImageAtIndex(std::int32_t index) const;
    // The mouth rule: below 4000 a random frame 1..4; 4000..10023 v / 1024;
    // from 10024 on 10 + (v - 10024) / 4400, at most 15.
    static std::int32_t getTalkAnimIndexFromAudioVal(std::int32_t value);
    Path nextFramePath() override;

    // Stores values[0..count-1] (count below 1 counts as 1), then the last
    // min(chunksToRepeatAtEnd, count) values once more.
    void setAudioChunks(const std::int32_t* values, int count, int chunksToRepeatAtEnd) override;
    std::vector<std::int32_t> audioChunks();
    void setAudioChunks(std::vector<std::int32_t> values);
    void resetTalkAnimation();
    std::int32_t totalFramesPlayed();
    void play(const ui::ImageViewPtr& view) override;

private:
    std::vector<std::int32_t> audioChunks_;
    std::int32_t totalFramesPlayed_ = 0;
};
