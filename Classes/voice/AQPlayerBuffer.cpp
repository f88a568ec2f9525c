/*
 * Mixes samples held in memory into the output, keeping its place in the base class's
 * mCurrentPacket and ending through its mIsDone flag. With the default upsample factor of 0,
 * samples go out one for one.
 */
#include "Classes/voice/AQPlayerBuffer.h"

#include <algorithm>

AQPlayerBuffer::AQPlayerBuffer(const std::int16_t* audio, int length) {
    if (audio && length > 0) audioBuffer_.assign(audio, audio + length);
}

std::uint32_t AQPlayerBuffer::readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) {
    if (mIsDone) return 0;
    const std::uint32_t p = upsampleFactor_ > 0 ? packetsToRead / static_cast<std::uint32_t>(upsampleFactor_)
                                                : packetsToRead;
    const auto left = static_cast<std::int64_t>(audioBuffer_.size()) - mCurrentPacket;
    const auto count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, p));
    if (count == 0) {
        // A request smaller than the upsample factor also gives a count of 0, so only a used-up
        // buffer ends the source.
        if (left <= 0) mIsDone = true;
        return 0;
    }
    mixTwoBuffers(buffer, audioBuffer_.data() + mCurrentPacket, count);
    mCurrentPacket += count;
    return upsampleFactor_ > 0 ? count * static_cast<std::uint32_t>(upsampleFactor_) : count;
}
