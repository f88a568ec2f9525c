// The audio thread must not allocate once the processor exists.
#include <gtest/gtest.h>

#include "Classes/voice/SoundProcessing.h"
#include "support/AllocationWatch.h"
#include "support/VoiceSignals.h"

namespace {

using namespace voicetest;

// Mouth levels into fixed storage.
class FixedReceiver : public TalkBinsReceiver {
public:
    void setAudioChunks(const std::int32_t* values, int count, int) override {
        std::lock_guard lock(monitor());
        // An empty delivery records 0, which keeps the index from reaching values[-1].
        last = count > 0 ? values[count - 1] : 0;
        ++calls;
    }
    int last = 0;
    int calls = 0;
};

TEST(SoundProcessingAllocation, ProcessingAndReadingAllocateNothing) {
    SoundProcessing p(15 * kRate, 2048);
    auto receiver = std::make_shared<FixedReceiver>();
    p.setTalkAnimation(receiver);
    // Signals prepared up front.
    const auto quiet = noise(kBuffer, 60);
    std::vector<std::vector<std::int16_t>> loud;
    // The forty buffers are built before any count starts, so the vector's growth is not charged
    // to the processor.
    for (int i = 0; i < 40; ++i)
        loud.push_back(voice(kBuffer, 250.0 + 5 * i, 12000, static_cast<long>(i) * kBuffer));
    std::vector<std::int16_t> answer(15 * kRate);

    // One processor serves all three rounds, so the later ones also cover requestReset after a
    // finished utterance.
    for (int round = 0; round < 3; ++round) {
        alloc_watch::startCounting();
        p.requestReset();
        p.processBuffer(quiet.data(), kBuffer);
        p.processBuffer(quiet.data(), kBuffer);
        for (const auto& b : loud)
            p.processBuffer(b.data(), kBuffer);
        while (!p.ended())
            p.processBuffer(quiet.data(), kBuffer);
        p.finish();
        const int n = p.readOutput(answer.data(), static_cast<int>(answer.size()));
        p.deliverTalkBins();
        // Counting stops before the expectations, since gtest may allocate when it builds a
        // failure message.
        const long allocations = alloc_watch::stopCounting();
        EXPECT_EQ(allocations, 0) << "round " << round;
        EXPECT_GT(n, 30000);
    }
    // The receiver is not cleared between rounds, so 9 is a total: three deliveries a round on
    // average.
    EXPECT_GE(receiver->calls, 9);
}

}  // namespace
