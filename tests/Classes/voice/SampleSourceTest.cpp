/*
 * Checks the sample mixing rule and three sources a player can read from: a WAV file, a block of
 * memory and an endless silence. The sources share one contract: readSamples mixes into what the
 * caller's buffer already holds and returns how many output samples it covered, and a read that
 * covers none marks the end. The buffers are therefore zeroed before a read whose exact output
 * matters, or filled with a marker to show that nothing was written. The mixing mode is global to
 * the process, so a test that changes it has to put it back.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <vector>

#include "Classes/voice/AQPlayerBuffer.h"
#include "Classes/voice/AQPlayerFile.h"
#include "Classes/voice/AQPlayerSilenceLoop.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

// Saves the global mixing mode and restores it when the scope ends, even if an assertion leaves
// the test early. The result table finishes in float mode, which would otherwise carry over into
// later tests such as the file mix that expects saturation.
class MixingModeGuard {
public:
    MixingModeGuard() : was_(isSimpleMixing()) {}
    ~MixingModeGuard() { setSimpleMixing(was_); }

private:
    bool was_;
};

TEST(MixSamples, SimpleModeIsTheDefaultAndSaturates) {
    // Reads the mode without setting it first, so this holds only while tests run earlier in the
    // same process leave the mode as they found it.
    EXPECT_TRUE(isSimpleMixing());
}

TEST(MixSamples, TableOfResults) {
    MixingModeGuard guard;
    struct Case {
        bool simple;
        int a, b;
        int expected;
    };
    // Simple mode is a clamped sum: 30000 + 10000 = 40000 becomes 32767. In float mode the
    // full-scale pairs are the edge cases: 32767 with itself comes within a hair of 1.0 and must
    // still give 32767 rather than wrap to a negative value, while -32768 with itself gives -1 - 1
    // + 1 = -1, which is -32768 again.
    const Case cases[] = {
        {true, 30000, 10000, 32767},
        {true, -30000, -10000, -32768},
        {true, 1000, -250, 750},
        {true, 0, 0, 0},
        {true, 32767, -32768, -1},
        // Float mode: same-sign samples approach full scale, opposite signs add.
        {false, 16384, 16384, 24576},     // 0.5 + 0.5 - 0.25
        {false, -16384, -16384, -24576},  // -0.5 - 0.5 + 0.25
        {false, 16384, -16384, 0},
        {false, 16384, -8192, 8192},
        {false, 0, 1234, 1234},
        {false, 32767, 32767, 32767},
        {false, -32768, -32768, -32768},
        {false, -32768, 32767, -1},
    };
    for (const auto& c : cases) {
        setSimpleMixing(c.simple);
        EXPECT_EQ(mixSamples(c.a, c.b), c.expected) << (c.simple ? "simple " : "float ") << c.a << " + " << c.b;
    }
}

class FileSourceTest : public ::testing::Test {
protected:
    zbtest::TempDir dir;

    // The samples are interleaved, so the frame count is the size divided by the channels: 200
    // values in stereo are 100 frames. A failed write is recorded with EXPECT because a fatal
    // assertion cannot be used in a function that returns a value; the path is returned either
    // way.
    std::string wav16(const std::string& name, const std::vector<std::int16_t>& samples, std::uint32_t rate,
                      std::uint16_t channels = 1) {
        const auto path = (dir.path() / name).string();
        EXPECT_TRUE(audio::writeWav16(path, samples.data(), samples.size() / channels, rate, channels).hasValue());
        return path;
    }
    // Consecutive values let an output sample reveal which input sample it came from. Starting at
    // 1 also keeps real samples apart from the zeros of an untouched buffer.
    static std::vector<std::int16_t> ramp(int count, int first = 1) {
        std::vector<std::int16_t> v(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(first + i);
        return v;
    }
};

TEST_F(FileSourceTest, RepeatsEachSampleToReach44100Hz) {
    struct Case {
        std::uint32_t rate;
        int factor;
    };
    // The factor is 44100 divided by the rate. 8820 Hz gives 5, the one factor here that does not
    // divide 2048 evenly.
    for (const Case c : {Case{11025, 4}, Case{22050, 2}, Case{44100, 1}, Case{8820, 5}}) {
        auto samples = ramp(5000);
        AQPlayerFile file(wav16("r" + std::to_string(c.rate) + ".wav", samples, c.rate));
        ASSERT_FALSE(file.openError()) << file.openError()->message;
        EXPECT_EQ(file.upsampleFactor(), c.factor);
        std::vector<std::int16_t> out(2048, 0);
        const std::uint32_t covered = file.readSamples(out.data(), 2048);
        // Whole packets only: with factor 5, 2048 / 5 = 409 packets cover 2045 samples, and the
        // last 3 stay zero because a packet is not split between two reads.
        const std::uint32_t packets = 2048 / c.factor;
        EXPECT_EQ(covered, packets * c.factor) << c.rate;
        EXPECT_EQ(file.currentPacket(), packets) << c.rate;
        for (std::uint32_t i = 0; i < covered; ++i) ASSERT_EQ(out[i], samples[i / c.factor]) << c.rate << " @" << i;
        for (std::uint32_t i = covered; i < 2048; ++i) EXPECT_EQ(out[i], 0);
    }
}

TEST_F(FileSourceTest, PlaysToTheEndThenReportsDone) {
    auto samples = ramp(700);
    AQPlayerFile file(wav16("short.wav", samples, 11025));
    std::vector<std::int16_t> out(2048, 0);
    // With factor 4 the first read takes 512 of the 700 packets, so 188 are left and the second
    // read covers 188 * 4 = 752 samples.
    EXPECT_EQ(file.readSamples(out.data(), 2048), 2048u);  // 512 packets
    EXPECT_FALSE(file.isDone());
    // Without clearing, the second read would add to the first one's output, and out[0] would be 1
    // + 513 instead of 513.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(file.readSamples(out.data(), 2048), 188u * 4);
    EXPECT_EQ(out[0], samples[512]);
    EXPECT_EQ(file.readSamples(out.data(), 2048), 0u);
    EXPECT_TRUE(file.isDone());
    EXPECT_EQ(file.readSamples(out.data(), 2048), 0u);
}

TEST_F(FileSourceTest, FilesItCannotPlayAreClearErrorsAndDoneAtFirstRead) {
    const auto mono = ramp(100);
    struct Case {
        std::string name;
        std::string path;
        const char* domain;
        // Negative when just the error domain is compared.
        long code;
    };
    std::vector<Case> cases = {
        {"stereo", wav16("stereo.wav", ramp(200), 11025, 2), kAQPlayerFileErrorDomain, kAQPlayerFileErrorChannels},
        {"48000 Hz", wav16("48k.wav", mono, 48000), kAQPlayerFileErrorDomain, kAQPlayerFileErrorRate},
        {"16000 Hz", wav16("16k.wav", mono, 16000), kAQPlayerFileErrorDomain, kAQPlayerFileErrorRate},
        // Below any rate the WAV reader takes.
        {"400 Hz", wav16("400.wav", mono, 400), audio::kWavErrorDomain, audio::kWavErrorBadFormat},
        {"missing", (dir.path() / "none.wav").string(), audio::kWavErrorDomain, audio::kWavErrorOpen},
    };
    const auto truncated = dir.path() / "truncated.wav";
    // 30 bytes are fewer than the 44 that the smallest PCM WAV header takes, so the reader runs
    // out inside the header.
    zbtest::writeFile(truncated, zbtest::readFile(wav16("full.wav", mono, 11025)).substr(0, 30));
    cases.push_back({"truncated", truncated.string(), audio::kWavErrorDomain, -1});

    for (const auto& c : cases) {
        AQPlayerFile file(c.path);
        ASSERT_TRUE(file.openError()) << c.name;
        EXPECT_EQ(file.openError()->domain, c.domain) << c.name;
        if (c.code >= 0) {
            EXPECT_EQ(file.openError()->code, c.code) << c.name;
        }
        EXPECT_FALSE(file.openError()->message.empty());
        EXPECT_FALSE(file.hasFile());
        // A failed open does not count as done by itself. The first read turns the source to done,
        // so a player that polls isDone after reading still sees an ordinary end.
        EXPECT_FALSE(file.isDone());
        // A marker of 7 rather than 0 would also reveal a read that fills the buffer with silence.
        std::vector<std::int16_t> out(2048, 7);
        EXPECT_EQ(file.readSamples(out.data(), 2048), 0u) << c.name;
        EXPECT_TRUE(file.isDone()) << c.name;
        EXPECT_EQ(out, std::vector<std::int16_t>(2048, 7)) << "nothing written";
    }
}

TEST_F(FileSourceTest, AmplitudeShiftsAreArithmetic) {
    AQPlayerFile file(wav16("neg.wav", {-3, -3, 5, 5, -32768}, 44100));
    // A shift right by 1 rounds towards minus infinity, so -3 becomes -2, where a division by 2
    // would give -1. The reads continue through the same file: the two -3 samples here, then the
    // two 5s, then -32768.
    file.setDivAmplitudeFactor(1);
    std::vector<std::int16_t> out(2, 0);
    file.readSamples(out.data(), 2);
    EXPECT_EQ(out, (std::vector<std::int16_t>{-2, -2}));
    file.setDivAmplitudeFactor(0);
    // Loudness reduction takes 5 to 1, more than a single shift would, since 5 >> 1 is 2.
    file.setReduceLoudness(true);
    std::fill(out.begin(), out.end(), 0);
    file.readSamples(out.data(), 2);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 1}));
    // A shift of 40 would exceed the width of a 32-bit int, which is undefined. Held at 31, the
    // sign bit fills the value and -32768 becomes -1.
    file.setDivAmplitudeFactor(40);  // at most 31
    file.setReduceLoudness(false);
    std::fill(out.begin(), out.end(), 0);
    file.readSamples(out.data(), 1);
    EXPECT_EQ(out[0], -1);
}

TEST_F(FileSourceTest, MixesIntoWhatIsInTheBuffer) {
    // At 22050 Hz each sample is used twice, so the file supplies 30000, 30000, -30000, -30000.
    // The first three sums pass the 16-bit range and are clamped; the last is 100 - 30000 =
    // -29900.
    AQPlayerFile file(wav16("loud.wav", {30000, -30000}, 22050));
    std::vector<std::int16_t> out = {10000, 10000, -10000, 100};
    file.readSamples(out.data(), 4);
    EXPECT_EQ(out, (std::vector<std::int16_t>{32767, 32767, -32768, -29900}));
}

TEST_F(FileSourceTest, LoopWindowSkipsOrRepeatsItsSection) {
    // The ramp starts at 0 here, so a value is also its position in the file and out[10] == 50
    // reads as a jump to packet 50.
    auto samples = ramp(100, 0);
    std::vector<std::int16_t> out(30, 0);
    {
        // No flag: a read across the window's start skips to its end.
        AQPlayerFile file(wav16("skip.wav", samples, 44100));
        // Packets 0 to 9 play, 10 to 49 are skipped, and 50 to 54 fill the remaining five places,
        // which leaves the position at 55.
        file.setLoopingStartSample(10);
        file.setLoopingEndSample(50);
        EXPECT_EQ(file.readSamples(out.data(), 15), 15u);
        EXPECT_EQ(out[9], 9);
        EXPECT_EQ(out[10], 50);
        EXPECT_EQ(out[14], 54);
        EXPECT_EQ(file.currentPacket(), 55);
    }
    {
        // With the window enabled a read that reaches its end goes on from its start.
        AQPlayerFile file(wav16("loop.wav", samples, 44100));
        // The end is exclusive: packets 0 to 19 play, then the position returns to 10 and five
        // more bring it to 15. The 25 samples come from one call, so the jump back happens in the
        // middle of a read.
        file.setLoopingStartSample(10);
        file.setLoopingEndSample(20);
        file.setLoopingStartEndEnabled(true);
        std::fill(out.begin(), out.end(), 0);
        EXPECT_EQ(file.readSamples(out.data(), 25), 25u);
        EXPECT_EQ(out[19], 19);
        EXPECT_EQ(out[20], 10);
        EXPECT_EQ(out[24], 14);
        EXPECT_EQ(file.currentPacket(), 15);
    }
}

TEST(BufferSource, CoversFullBuffersThenTheRestThenReportsDone) {
    // 48069 = 23 * 2048 + 965, which makes 23 full reads, one short read and a final read of 0: 25
    // entries in all.
    std::vector<std::int16_t> samples(48069);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 1000);
    auto source = AQPlayerBuffer::initWithAudio(samples.data(), static_cast<int>(samples.size()));
    samples[0] = 999;  // the source has its own copy
    std::vector<std::int16_t> out(2048);
    std::vector<std::uint32_t> covered;
    for (;;) {
        std::fill(out.begin(), out.end(), 0);
        const auto n = source->readSamples(out.data(), 2048);
        covered.push_back(n);
        if (n == 0) break;
    }
    ASSERT_EQ(covered.size(), 25u);
    for (std::size_t i = 0; i < 23; ++i) EXPECT_EQ(covered[i], 2048u);
    EXPECT_EQ(covered[23], 965u);
    // The buffer was zeroed before the last read, so a zero here shows that the read at the end
    // wrote nothing.
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(source->isDone());

    auto empty = AQPlayerBuffer::initWithAudio(samples.data(), 0);
    EXPECT_EQ(empty->readSamples(out.data(), 2048), 0u);
    EXPECT_TRUE(empty->isDone());
    // A null pointer yields a usable source of length 0, whatever length was passed with it.
    EXPECT_EQ(AQPlayerBuffer::initWithAudio(nullptr, 10)->audioBufferLen(), 0);
}

TEST(SilenceLoop, CoversEverythingWritesNothingUntilClosed) {
    auto silence = AQPlayerSilenceLoop::create();
    // Silence added to a buffer changes nothing, so the source reports full coverage and leaves
    // the 5s alone. It has no end of its own; closeFile is what makes it done.
    std::vector<std::int16_t> out(2048, 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(silence->readSamples(out.data(), 2048), 2048u);
    EXPECT_EQ(out, std::vector<std::int16_t>(2048, 5));
    EXPECT_FALSE(silence->isDone());
    silence->closeFile();
    EXPECT_TRUE(silence->isDone());
    EXPECT_EQ(silence->readSamples(out.data(), 2048), 0u);
}

}  // namespace
