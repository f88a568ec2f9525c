#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "Classes/voice/AQRecordFile.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

// Samples appended right before close() race the writer thread's last look
// at the ring: every one of them must still reach the file, whichever way
// the threads are scheduled. Many short files make the race likely.
TEST(AQRecordFileTest, SamplesAppendedJustBeforeCloseAreAllWritten) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "recordedFile.wav";
    std::vector<std::int16_t> chunk(64);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::int16_t>(i * 97 - 3000);
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        auto made = AQRecordFile::create(path, 11025);
        ASSERT_TRUE(made.hasValue()) << made.error().message;
        auto file = std::move(*made);
        const int chunks = 1 + round % 5;
        for (int c = 0; c < chunks; ++c) {
            file->append(chunk.data(), chunk.size());
            // Now and then give the writer a chance to start its drain
            // before the next samples arrive.
            if ((round + c) % 3 == 0) std::this_thread::yield();
        }
        ASSERT_TRUE(file->close().hasValue());
        auto read = audio::readWav(path);
        ASSERT_TRUE(read.hasValue()) << read.error().message;
        ASSERT_EQ(read->frames(), chunk.size() * chunks) << "round " << round;
        ASSERT_EQ(file->droppedSamples(), 0u);
    }
}

}  // namespace
