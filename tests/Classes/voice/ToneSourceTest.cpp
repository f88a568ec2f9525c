#include <algorithm>
#include <gtest/gtest.h>

#include <vector>

#include "Classes/voice/AQPlayerBuffer.h"
#include "Classes/voice/AQPlayerSampleSource.h"
#include "Classes/voice/WubbleBeep.h"

namespace {

// The character screen's way: the code synthesised into a 1.2 s work buffer
// and the samples produced wrapped as a sample source of the player.
TEST(ToneSource, ACodeAsASampleSourceMixesIntoSilenceUnchanged) {
    setSimpleMixing(true);
    std::vector<std::int16_t> work(52920);
    const int n = synthesizeWubbleBeep(218, work.data(), work.size(), 44100);
    ASSERT_EQ(n, 48069);
    auto source = AQPlayerBuffer::initWithAudio(work.data(), n);

    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(16384);
    while (!source->isDone()) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::uint32_t got = source->readSamples(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(out, std::vector<std::int16_t>(work.begin(), work.begin() + n));
}

}  // namespace
