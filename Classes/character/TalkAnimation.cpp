/*
 * Turns a list of sound levels into mouth frames, one level per frame step. setAudioChunks
 * supplies the list, nextFramePath consumes it through totalFramesPlayed_, and play rewinds that
 * counter. List and counter are shared between threads, so each access here holds the monitor.
 */
#include "Classes/character/TalkAnimation.h"

#include <algorithm>
#include <mutex>

#include "Classes/character/Random32.h"

using Lock = std::lock_guard<std::recursive_mutex>;

TalkAnimation::TalkAnimation() : TalkAnimation(false) {}

TalkAnimation::TalkAnimation(bool pngs) : TalkAnimation(pngs, kFolderName) {}

TalkAnimation::TalkAnimation(bool pngs, const std::string& folderName, bool useDocs) {
    loadPngImages_ = pngs;
    repeatCount_ = 0;
    useDocsFolder_ = useDocs;
    imagesFolderName_ = folderName;
    images_ = getImagesFromFolder(folderName, pngs ? "png" : "jpg");
}

bool TalkAnimation::isTalkAnimationOutOfSoundBins() {
    Lock lock(monitor());
    return totalFramesPlayed_ >= static_cast<std::int32_t>(audioChunks_.size());
}

SoundAnimation::Path TalkAnimation::getImageAtIndex(std::int32_t index) const { return frameAt(index); }

std::int32_t TalkAnimation::getTalkAnimIndexFromAudioVal(std::int32_t value) {
    // The mask leaves 0..3, so the result is 1..4 and never the closed mouth, frame 0.
    if (value < 4000) return static_cast<std::int32_t>(random32() & 3u) + 1;
    // Integer division gives 3 for 4000 and 9 for 10023, so the next range carries on at 10.
    if (value < 10024) return value / 1024;
    // For example, 14424 gives 10 + 4400 / 4400 = 11; from 32024 on the result stays 15.
    return std::min<std::int32_t>(10 + (value - 10024) / 4400, 15);
}

SoundAnimation::Path TalkAnimation::nextFramePath() {
    std::int32_t value;
    {
        Lock lock(monitor());
        // The test uses >= because a new list may be shorter than the count already played; it
        // also keeps the index below in range.
        if (totalFramesPlayed_ >= static_cast<std::int32_t>(audioChunks_.size())) return getImageAtIndex(0);
        value = audioChunks_[static_cast<std::size_t>(totalFramesPlayed_)];
        ++totalFramesPlayed_;
    }
    return getImageAtIndex(getTalkAnimIndexFromAudioVal(value));
}

void TalkAnimation::setAudioChunks(const std::int32_t* values, int count, int chunksToRepeatAtEnd) {
    const int n = std::max(count, 1);
    const int r = std::max(chunksToRepeatAtEnd, 0);
    std::vector<std::int32_t> chunks;
    chunks.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(r));
    // Null values leave the list empty. Otherwise at least one element must be readable, as n is
    // never below 1.
    if (values) chunks.assign(values, values + n);
    if (values && r > 0) {
        // Values 5, 6, 7 with a repeat of 2 become 5, 6, 7, 6, 7.
        const int repeat = std::min(r, n);
        for (int i = n - repeat; i < n; ++i) chunks.push_back(values[i]);
    }
    Lock lock(monitor());
    // The counter is left alone, so a list stored during playback is read on from the current
    // position.
    audioChunks_ = std::move(chunks);
}

std::vector<std::int32_t> TalkAnimation::audioChunks() {
    Lock lock(monitor());
    return audioChunks_;
}

void TalkAnimation::setAudioChunks(std::vector<std::int32_t> values) {
    Lock lock(monitor());
    audioChunks_ = std::move(values);
}

void TalkAnimation::resetTalkAnimation() {
    Lock lock(monitor());
    totalFramesPlayed_ = 0;
}

std::int32_t TalkAnimation::totalFramesPlayed() {
    Lock lock(monitor());
    return totalFramesPlayed_;
}

void TalkAnimation::play(const ui::ImageViewPtr& view) {
    resetTalkAnimation();
    SoundAnimation::play(view);
}
