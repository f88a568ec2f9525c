/*
 * Drives SoundProcessing with synthetic buffers and follows an utterance from start to end. Each
 * processBuffer call can update the noise floor, start the voice, count silence and append
 * pitch-shifted output, so the result depends on the buffers that came before. The usual order is
 * a quiet lead-in, loud buffers, silence until ended() turns true, then finish() to flush the rest
 * before output and mouth levels are measured. A receiver records the mouth levels delivered along
 * the way, and some tests use its callback to act in the middle of a call.
 */
#include <gtest/gtest.h>

#include <future>

#include "Classes/voice/SoundProcessing.h"
#include "support/VoiceSignals.h"

namespace {

using namespace voicetest;

// Room for 15 seconds of output, which also gives the 150 mouth levels expected below, ten per
// second.
constexpr int kCapacity = 15 * kRate;

// Feeds one processor and adds up what processBuffer returns. It holds a reference, so the
// processor has to outlive it.
struct Feed {
    SoundProcessing& p;
    long offset = 0;  // running sample position, so tones stay continuous

    // The temporary vector lives until the end of the full expression, so its pointer stays valid
    // for the call but not beyond it. The processor must not keep it.
    int quiet(int buffers, int n = kBuffer) {
        int got = 0;
        for (int i = 0; i < buffers; ++i, offset += n)
            got += p.processBuffer(noise(n, 60, static_cast<std::uint32_t>(offset)).data(), n);
        return got;
    }
    int loud(int buffers, int n = kBuffer, double freq = 300.0, double amp = 12000) {
        int got = 0;
        for (int i = 0; i < buffers; ++i, offset += n)
            got += p.processBuffer(voice(n, freq, amp, offset).data(), n);
        return got;
    }
    // Silent buffers until the processor ends (at most `limit`); answers how many.
    int silenceUntilEnded(int limit, int n = kBuffer) {
        // Checked after every buffer, so an answer of 5 means that the fifth silent buffer ended
        // the utterance. If the limit runs out the answer is -1.
        for (int i = 1; i <= limit; ++i) {
            quiet(1, n);
            if (p.ended())
                return i;
        }
        return -1;
    }
};

TEST(SoundProcessing, SilenceAndStartThresholds) {
    struct Case {
        const char* name;
        int floor;
        std::vector<std::int16_t> buffer;
        bool silent;
        bool start;
    };
    // Silence needs fewer than 20 samples above its limit, a start more than 20 above a higher
    // one, so a buffer with exactly 20 is neither. The limits fit 1.2 and 1.3 times the floor,
    // with minima of 1000 and 2000: floor 20000 gives 24000 and 26000. All comparisons are strict.
    // Enough spikes alone do not start the voice either; the same 21 spikes fail when the rest of
    // the buffer is 0.
    const Case cases[] = {
        {"empty", 0, {}, true, false},
        {"floor 0: 19 above 1000", 0, spikes(kBuffer, 19, 1001), true, false},
        {"floor 0: 20 above 1000", 0, spikes(kBuffer, 20, 1001), false, false},
        {"floor 0: 20 at exactly 1000", 0, spikes(kBuffer, 20, 1000), true, false},
        {"floor 0: 20 above 2000", 0, spikes(kBuffer, 20, 2001, 50), false, false},
        {"floor 0: 21 above 2000, loud enough", 0, spikes(kBuffer, 21, 2001, 50), false, true},
        {"floor 0: 21 at exactly 2000", 0, spikes(kBuffer, 21, 2000, 50), false, false},
        {"floor 0: 21 above 2000 in near silence", 0, spikes(kBuffer, 21, 2001, 0), false, false},
        {"floor 10000: 19 above 12000", 10000, spikes(kBuffer, 19, 12001), true, false},
        {"floor 10000: 20 above 12000", 10000, spikes(kBuffer, 20, 12001), false, false},
        {"floor 10000: 21 at 13000", 10000, spikes(kBuffer, 21, 13000, 100), false, false},
        {"floor 10000: 21 above 13000", 10000, spikes(kBuffer, 21, 13001, 100), false, true},
        {"floor 20000 uses the ratio: 21 at 24000", 20000, spikes(kBuffer, 21, 24000), true, false},
        {"floor 20000: 21 above 26000", 20000, spikes(kBuffer, 21, 26001, 100), false, true},
        // -32768 has magnitude 32768, above 32500.
        {"full-scale negative", 25000, std::vector<std::int16_t>(30, -32768), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty case passes length 0 with a pointer that may be null, and must be answered as
        // silent without reading it.
        const int n = static_cast<int>(c.buffer.size());
        EXPECT_EQ(SoundProcessing::isSilentBuffer(c.buffer.data(), n, c.floor), c.silent);
        EXPECT_EQ(SoundProcessing::isVoiceStartBuffer(c.buffer.data(), n, c.floor), c.start);
    }
}

TEST(SoundProcessing, FirstBufferAfterResetOnlyTracksTheFloor) {
    SoundProcessing p(kCapacity, 2048);
    Feed f{p};
    EXPECT_EQ(f.loud(1), 0);
    EXPECT_FALSE(p.voiceStarted());
    EXPECT_GT(p.noiseFloor(), 10000);  // the loud buffer raised the floor
    EXPECT_EQ(p.preRollLength(), 0);

    p.reset(true);
    // The reset makes the next buffer a first one again. This quiet buffer takes that place, so
    // the loud one after it can start the voice.
    f.quiet(1);
    f.loud(1);
    EXPECT_TRUE(p.voiceStarted());
    EXPECT_EQ(p.bufferCount(), 2);
}

TEST(SoundProcessing, NoiseFloorIsTheMeanOfTheLastFivePeaks) {
    SoundProcessing p(kCapacity, 2048);
    const int peaks[] = {100, 200, 300, 400, 500, 600, 700};
    // Until five peaks exist the mean is taken over those present: (100 + 200) / 2 = 150. From the
    // sixth on the oldest drops out: (200 + 300 + 400 + 500 + 600) / 5 = 400.
    const int floors[] = {100, 150, 200, 250, 300, 400, 500};
    for (int i = 0; i < 7; ++i) {
        // A single spike sets the peak of the buffer, however quiet the rest is.
        p.processBuffer(spikes(kBuffer, 1, peaks[i]).data(), kBuffer);
        EXPECT_EQ(p.noiseFloor(), floors[i]) << "buffer " << i;
    }
    EXPECT_EQ(p.peakHistoryCount(), 5);
    // A reset keeps the history: the next floor counts the last four too.
    p.reset(true);
    // The floor itself reads 0 after a reset although the peaks are kept. The next buffer computes
    // it from them again, here 3500 / 5 = 700.
    EXPECT_EQ(p.noiseFloor(), 0);
    p.processBuffer(spikes(kBuffer, 1, 1300).data(), kBuffer);
    EXPECT_EQ(p.noiseFloor(), (400 + 500 + 600 + 700 + 1300) / 5);
}

// What one silence setting should give: the silent buffers needed to end, the output samples cut
// at the end, and the mouth levels held back. The level cut is not simply the samples divided by
// 1102: 2397 / 1102 is 2, yet the default cut is 4.
struct EndCase {
    bool longer;
    int limit;
    int trailing;
    int binCut;
};

class UtteranceEnd : public testing::TestWithParam<EndCase> {};

TEST_P(UtteranceEnd, EndsAfterTheSilenceLimitWithTheTrailingCut) {
    const auto& c = GetParam();
    SoundProcessing p(kCapacity, 2048);
    p.setLongerSilence(c.longer);
    EXPECT_EQ(p.silenceLimit(), c.limit);
    auto receiver = std::make_shared<RecordingReceiver>();
    p.setTalkAnimation(receiver);
    Feed f{p};

    f.quiet(3);
    f.loud(10);
    EXPECT_TRUE(p.voiceStarted());
    // A loud buffer inside the silence starts the count again.
    f.quiet(c.limit - 1);
    // The silence stops one buffer short of the limit. A counter that was not cleared here would
    // end the utterance on the next silent buffer instead of after a full new run.
    f.loud(1);
    EXPECT_EQ(p.silentBufferCount(), 0);
    EXPECT_EQ(p.quietSamples(), 0);
    EXPECT_FALSE(p.ended());

    EXPECT_EQ(f.silenceUntilEnded(100), c.limit);
    EXPECT_EQ(p.trailingSamples(), c.trailing);
    EXPECT_EQ(p.quietSamples(), c.trailing);
    EXPECT_NEAR(p.rateTimesTempo(), 1.15, 1e-9);

    // Levels go out when the end is found, and again after the flush.
    ASSERT_EQ(receiver->deliveries.size(), 1u);
    // The receiver gets fewer levels than are filled, so that the mouth does not follow the
    // silence which is cut from the answer.
    EXPECT_EQ(receiver->deliveries[0].count, p.talkBinsFilled() - c.binCut);
    const int before = p.outputLength();
    p.finish();
    EXPECT_GT(p.outputLength(), before);
    ASSERT_EQ(receiver->deliveries.size(), 2u);
    // The flush adds output and may fill further levels, so the count is taken from the new total
    // and not from the first delivery.
    EXPECT_EQ(receiver->deliveries[1].count, p.talkBinsFilled() - c.binCut);
    EXPECT_EQ(receiver->deliveries[1].repeat, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, UtteranceEnd,
                         testing::Values(EndCase{false, 5, 2397, 4}, EndCase{true, 30, 25896, 23}),
                         [](const auto& info) { return info.param.longer ? "Longer" : "Default"; });

TEST(SoundProcessing, ShiftRaisesPitchAndShortensByFifteenPercent) {
    SoundProcessing p(kCapacity, 2048);
    Feed f{p};
    f.quiet(3);
    f.loud(30, kBuffer, 300.0, 12000);  // 3 s of voice
    ASSERT_EQ(f.silenceUntilEnded(5), 5);
    p.finish();

    // Lead-in + voice + silence went in; about 1/1.15 of it comes out.
    const double in = (1 + 30 + 5) * kBuffer;
    EXPECT_NEAR(p.outputLength() / in, 1 / 1.15, 0.02);

    // Without the trailing cut the reading would include the silence that ended the utterance.
    const int answer = p.outputLength() - p.trailingSamples();
    std::vector<std::int16_t> out(static_cast<std::size_t>(answer));
    ASSERT_EQ(p.readOutput(out.data(), answer), answer);
    // 300 Hz up six semitones and 15 %: about 488 Hz.
    const double pitch = zeroCrossingFrequency(out.data(), 3000, 20000, kRate);
    // Six semitones are a factor of 2^(6/12) = 1.414, and times 1.15 that makes 1.626. The pitch
    // is measured from zero crossings, hence the tolerance.
    EXPECT_NEAR(pitch / 300.0, std::pow(2.0, 0.5) * 1.15, 0.03);
}

TEST(SoundProcessing, AnswerIsNormalisedAndTrimmed) {
    SoundProcessing p(kCapacity, 2048);
    Feed f{p};
    f.quiet(2);
    f.loud(8, kBuffer, 300.0, 3000);
    f.silenceUntilEnded(5);
    p.finish();
    const int end = p.outputLength() - p.trailingSamples();
    ASSERT_GT(end, 0);

    // Ten extra places filled with 7 show whether a read that asks for too much runs past the
    // trimmed end.
    std::vector<std::int16_t> out(static_cast<std::size_t>(p.outputLength()) + 10, 7);
    ASSERT_EQ(p.readOutputAt(out.data(), 0, static_cast<int>(out.size())), end);
    EXPECT_EQ(out[static_cast<std::size_t>(end)], 7);  // nothing written past the trimmed end
    int peak = 0;
    for (int i = 0; i < end; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(out[static_cast<std::size_t>(i)])));
    // Scaling aims at a peak of 25000, but the conversion truncates, so the loudest sample may
    // come out one lower.
    EXPECT_GE(peak, 24999);
    EXPECT_LE(peak, 25000);
    // Each sample is the float output scaled to the peak, truncated.
    const float scale = 25000.0f / p.outputPeak();
    EXPECT_EQ(out[100], static_cast<std::int16_t>(std::trunc(p.outputBuffer()[100] * scale)));

    struct Read {
        int start, count, expected;
    };
    std::int16_t tail[16];
    // A read that crosses the end is shortened to the 5 samples left. Starting at the end, beyond
    // it or before 0 gives nothing, and so does a count of 0.
    for (const Read r : {Read{end - 5, 16, 5}, Read{end, 16, 0}, Read{end + 100, 16, 0}, Read{-1, 16, 0},
                         Read{0, 0, 0}}) {
        SCOPED_TRACE(r.start);
        EXPECT_EQ(p.readOutputAt(tail, r.start, r.count), r.expected);
    }
}

TEST(SoundProcessing, OneMouthLevelPerTenthOfASecond) {
    SoundProcessing p(kCapacity, 2048);
    Feed f{p};
    f.quiet(2);
    f.loud(20, kBuffer, 300.0, 16000);  // peaks near 0.49 of full scale
    f.silenceUntilEnded(5);
    p.finish();
    // Integer division: a last stretch shorter than 1102 samples gets no level.
    const int bins = p.outputLength() / 1102;
    EXPECT_EQ(p.talkBinsFilled(), bins);
    EXPECT_EQ(p.talkBinCount(), 150);
    for (int i = 0; i < p.talkBinCount(); ++i) {
        const int v = p.talkBin(i);
        // Slots beyond the filled ones hold -1, which keeps them apart from 0, a closed mouth.
        if (i >= bins) {
            EXPECT_EQ(v, -1) << i;
            continue;
        }
        // Levels are whole steps of 1024 from 0 to 31, so a louder sound moves the mouth in 32
        // positions.
        EXPECT_EQ(v % 1024, 0) << i;
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 31 * 1024);
    }
    // Voiced tenths open the mouth wide; the trailing silence keeps it shut.
    for (int i = 3; i < 15; ++i)
        EXPECT_GE(p.talkBin(i), 12 * 1024) << i;
    EXPECT_EQ(p.talkBin(bins - 1), 0);
}

TEST(SoundProcessing, MouthLevelCountNeverGoesBelowZero) {
    // A very short utterance ends with fewer levels than the cut.
    SoundProcessing p(kCapacity, 2048);
    auto receiver = std::make_shared<RecordingReceiver>();
    p.setTalkAnimation(receiver);
    Feed f{p};
    // Eight buffers of 300 samples are at most 2400, or about 2087 after shortening by 1.15. That
    // is enough for one level of 1102, well under the cut of 4, so the difference has to be held
    // at 0.
    f.quiet(2, 300);
    f.loud(1, 300);
    ASSERT_EQ(f.silenceUntilEnded(5, 300), 5);
    // Confirms that silence ended the utterance, since the cut does not apply when the output is
    // full.
    ASSERT_NE(p.trailingSamples(), 0);
    ASSERT_LT(p.talkBinsFilled(), 4);
    ASSERT_FALSE(receiver->deliveries.empty());
    EXPECT_EQ(receiver->deliveries.back().count, 0);
}

TEST(SoundProcessing, FullOutputEndsWithoutTrailingCut) {
    SoundProcessing p(kRate, 2048);  // one second of room
    auto receiver = std::make_shared<RecordingReceiver>();
    p.setTalkAnimation(receiver);
    Feed f{p};
    f.quiet(2);
    int buffers = 0;
    // The bound of 50 keeps the test from looping forever if a full output fails to end the
    // utterance.
    while (!p.ended() && buffers < 50) {
        f.loud(1);
        ++buffers;
    }
    ASSERT_TRUE(p.ended());
    EXPECT_LE(p.outputLength(), kRate);
    // The end comes when less than 2048 samples of room are left, so the output may stop short of
    // the capacity but never goes beyond it.
    EXPECT_GT(p.outputLength() + 2048, kRate);
    // The voice was still going, so there is no silence to remove and no levels are held back.
    EXPECT_EQ(p.trailingSamples(), 0);
    ASSERT_FALSE(receiver->deliveries.empty());
    EXPECT_EQ(receiver->deliveries.back().count, p.talkBinsFilled());
    EXPECT_EQ(p.talkBinCount(), 10);
}

TEST(SoundProcessing, ResetRequestIsCarriedOutByTheNextBuffer) {
    SoundProcessing p(kCapacity, 2048);
    Feed f{p};
    f.quiet(2);
    f.loud(3);
    ASSERT_TRUE(p.voiceStarted());
    // The request just sets a flag. The next processBuffer call resets first and then handles its
    // own buffer, which is why the count is 1 afterwards and not 0.
    p.requestReset();
    f.quiet(1);
    EXPECT_FALSE(p.resetPending());
    EXPECT_FALSE(p.voiceStarted());
    EXPECT_EQ(p.bufferCount(), 1);
    EXPECT_EQ(p.outputLength(), 0);
    EXPECT_EQ(p.talkBin(0), -1);
}

TEST(SoundProcessing, ResetRequestedDuringTheEndingCallClearsTheEnd) {
    SoundProcessing p(kCapacity, 2048);
    auto receiver = std::make_shared<RecordingReceiver>();
    // The request arrives while the call that finds the end is running.
    receiver->onDelivery = [&] { p.requestReset(); };
    p.setTalkAnimation(receiver);
    Feed f{p};
    f.quiet(2);
    f.loud(3);
    // Fed as a fixed number of buffers, because silenceUntilEnded waits for ended(), which the
    // request clears again within the same call.
    f.quiet(5);
    EXPECT_EQ(receiver->deliveries.size(), 1u);
    EXPECT_FALSE(p.ended());
    // Clearing the end does not carry out the reset; that still waits for the next buffer.
    EXPECT_TRUE(p.resetPending());
}

TEST(SoundProcessing, HoldsTheTalkMonitorWhileProcessing) {
    SoundProcessing p(kCapacity, 2048);
    auto receiver = std::make_shared<RecordingReceiver>();
    bool heldElsewhere = false;
    receiver->onDelivery = [&] {
        // Another thread cannot take the monitor now.
        heldElsewhere = !std::async(std::launch::async, [&] {
                             // Tried from a second thread, since a lock attempt by the thread that
                             // already holds the monitor would prove nothing. The get() waits for
                             // the answer while the delivery, and so the lock, is still in
                             // progress.
                             const bool got = receiver->monitor().try_lock();
                             if (got)
                                 receiver->monitor().unlock();
                             return got;
                         }).get();
    };
    p.setTalkAnimation(receiver);
    Feed f{p};
    f.quiet(2);
    f.loud(3);
    f.silenceUntilEnded(5);
    ASSERT_EQ(receiver->deliveries.size(), 1u);
    EXPECT_TRUE(heldElsewhere);

    // The receiver is not owned.
    std::weak_ptr<RecordingReceiver> weak = receiver;
    // This drops the last owner. If the processor held a shared pointer, the receiver would live
    // on and the weak one would not expire.
    receiver.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(p.talkAnimation(), nullptr);
    p.deliverTalkBins();  // nobody to deliver to
}

TEST(SoundProcessing, CurrentIsTheNewestLiveProcessor) {
    auto a = std::make_unique<SoundProcessing>(kRate, 2048);
    EXPECT_EQ(SoundProcessing::current(), a.get());
    auto b = std::make_unique<SoundProcessing>(kRate, 2048);
    EXPECT_EQ(SoundProcessing::current(), b.get());
    // Destroying the older processor must leave the pointer to the newer one alone; it becomes
    // null once that one is gone too.
    a.reset();
    EXPECT_EQ(SoundProcessing::current(), b.get());
    b.reset();
    EXPECT_EQ(SoundProcessing::current(), nullptr);
}

}  // namespace
