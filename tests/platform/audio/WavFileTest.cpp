/*
 * Checks WAV encoding, parsing, block reading and streamed writing against each other and against
 * bytes built by hand. Most tests encode samples into a string, sometimes overwrite header fields
 * at fixed offsets, and parse the result from memory. The tests on disk use a temporary folder of
 * their own and compare the block reader and the streaming writer with the whole-file functions.
 * Errors are checked by domain, code and message, since callers see all three.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"
#include "support/AllocationWatch.h"
#include "support/TestSupport.h"

namespace {

using audio::WavData;
using audio::WavFormat;

// Interleaved samples: frame f, channel c sits at f * channels + c, so with two channels frame 3
// of channel 1 is at index 7. Each channel's phase is shifted by c radians, so swapped or mixed-up
// channels show up as wrong values.
std::vector<float> sine(std::size_t frames, std::uint16_t channels, double rate, double freq, float amp) {
    std::vector<float> s(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c)
            s[f * channels + c] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * freq * f / rate + c));
    return s;
}

// Low byte first, as RIFF stores its numbers: 0xFFFE goes in as FE FF. Shifting instead of copying
// memory keeps this independent of the host's byte order.
void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

foundation::ErrorOr<WavData> parse(const std::string& bytes) {
    return audio::parseWav(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The tolerance is one step of the encoding for 8 and 16 bits, 1/128 and 1/32768. At 24 and 32
// bits 1e-6 covers the step and float rounding. Float encodings hold each float exactly, so they
// allow no difference.
struct RoundTrip {
    WavFormat format;
    float tolerance;
};

class WavRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(WavRoundTrip, EncodedSamplesReadBackAsFloats) {
    const auto& p = GetParam();
    const std::size_t frames = 300;
    const auto samples = sine(frames, p.format.channels, p.format.sampleRate, 440.0, 0.8f);
    const std::string bytes = audio::encodeWav(samples.data(), frames, p.format);
    // 44 bytes of header are 12 for RIFF/WAVE, 24 for the format chunk and 8 for the data chunk's
    // head. At 24 bits and two channels a frame takes 6 bytes, so the whole is 44 + 300 * 6 =
    // 1844.
    ASSERT_EQ(bytes.size(), 44 + frames * p.format.bytesPerFrame());

    auto parsed = parse(bytes);
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
    const WavData& data = *parsed;
    EXPECT_EQ(data.format, p.format);
    ASSERT_EQ(data.frames(), frames);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(data.samples[i], samples[i], p.tolerance) << "sample " << i;
    EXPECT_NEAR(data.duration(), frames / static_cast<double>(p.format.sampleRate), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WavRoundTrip,
    testing::Values(RoundTrip{{8000, 1, 8, false}, 1.0f / 128}, RoundTrip{{11025, 1, 16, false}, 1.0f / 32768},
                    RoundTrip{{44100, 2, 16, false}, 1.0f / 32768}, RoundTrip{{48000, 2, 24, false}, 1e-6f},
                    RoundTrip{{22050, 3, 32, false}, 1e-6f}, RoundTrip{{96000, 1, 32, true}, 0.0f},
                    RoundTrip{{16000, 2, 64, true}, 0.0f}),
    [](const auto& info) {
        const WavFormat& f = info.param.format;
        // Gives names such as 24int_2ch_48000. GoogleTest takes only letters, digits and
        // underscores here, and the names must differ within the suite.
        return std::to_string(f.bitsPerSample) + (f.isFloat ? "float" : "int") + "_" +
               std::to_string(f.channels) + "ch_" + std::to_string(f.sampleRate);
    });

TEST(WavFile, IntegerSamplesScaleByTheirFullRange) {
    // Extremes of each width decode to exactly -1 and just under 1.
    const std::int16_t s16[] = {-32768, 32767, 0, 16384};
    auto parsed = parse(audio::encodeWav16(s16, 4, 11025, 1));
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
    const WavData& data = *parsed;
    // Exact comparison works because dividing a 16-bit value by 32768, a power of two, loses
    // nothing in a float: 16384 becomes exactly 0.5.
    EXPECT_EQ(data.samples, (std::vector<float>{-1.0f, 32767 / 32768.0f, 0.0f, 0.5f}));
}

TEST(WavFile, ExtensibleHeaderAndExtraChunksAreRead) {
    std::string b = "RIFF";
    put32(b, 0);  // not checked
    b += "WAVE";
    b += "LIST";  // an odd-sized chunk before the format: padded to even
    // The size leaves out the padding byte. A parser that skipped only these 3 bytes would land on
    // the padding and miss the format chunk after it.
    put32(b, 3);
    b += "abc";
    b.push_back('\0');
    b += "fmt ";
    // 40 bytes: the 16 basic ones, 2 for the extension's size and the 22 of the extension itself.
    put32(b, 40);
    // The extensible tag says that the real encoding stands in the sub-format further down.
    put16(b, 0xFFFE);
    put16(b, 2);
    put32(b, 22050);
    put32(b, 22050 * 4);
    put16(b, 4);
    put16(b, 16);
    // Size of the extension: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format.
    put16(b, 22);
    put16(b, 16);
    put32(b, 3);
    put16(b, 1);  // PCM sub-format
    // The rest of the 16-byte sub-format is left zero, so the file is readable only if the parser
    // goes by the first two bytes.
    b.append(14, '\0');
    b += "data";
    put32(b, 8);
    // Two frames of two channels. 0x4000 is 16384, or 0.5; 0xC000 is -16384 as a signed value, or
    // -0.5.
    put16(b, 0x4000);
    put16(b, 0xC000);
    put16(b, 0);
    put16(b, 0x7FFF);
    auto parsed = parse(b);
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
    const WavData& data = *parsed;
    EXPECT_EQ(data.format, (WavFormat{22050, 2, 16, false}));
    EXPECT_EQ(data.samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 32767 / 32768.0f}));
}

TEST(WavFile, StreamingSizeTakesTheDataThatIsThere) {
    const std::int16_t s[] = {1, 2, 3};
    std::string b = audio::encodeWav16(s, 3, 8000, 1);
    // Offset 40 is the data chunk's size in a 44-byte header. All ones must be taken as unknown
    // rather than as a cut file, so the 6 bytes that follow give 3 mono frames.
    std::memset(&b[40], 0xff, 4);  // data size unknown
    auto parsed = parse(b);
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
    const WavData& data = *parsed;
    EXPECT_EQ(data.frames(), 3u);
}

// One way to spoil a good file and the error it must give. The message is only a part of the full
// text, which is searched for it.
struct Damage {
    const char* name;
    std::function<void(std::string&)> damage;
    long code;
    const char* message;
};

TEST(WavFile, ShortOrDamagedFilesGiveClearErrors) {
    const std::int16_t s[] = {100, -100, 200, -200, 300, -300};
    // 56 bytes: a 44-byte header and 3 stereo frames of 4 bytes. The cases rely on its layout:
    // format chunk id at 12, its size at 16, format tag at 20, channels at 22, rate at 24, block
    // alignment at 32, bits per sample at 34, data from 44.
    const std::string good = audio::encodeWav16(s, 3, 11025, 2);
    auto setU16 = [](std::string& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>(v >> 8);
    };
    auto setU32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // Cuts fall at chosen places: 30 bytes end inside the format chunk, 36 right after it, and 3
    // bytes less than the whole leave 9 of the 12 data bytes. Some cases also fix the order of the
    // checks. Setting 12 bits or no channels leaves the block alignment at 4, which then no longer
    // fits, yet the error must name the width or the channels and not the alignment.
    const Damage cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, audio::kWavErrorTruncated, "too short"},
        {"header cut", [](std::string& b) { b.resize(10); }, audio::kWavErrorTruncated, "too short"},
        {"not riff", [](std::string& b) { b.replace(0, 4, "RIFX"); }, audio::kWavErrorNotWave, "not a RIFF/WAVE"},
        {"not wave", [](std::string& b) { b.replace(8, 4, "AVI "); }, audio::kWavErrorNotWave, "not a RIFF/WAVE"},
        {"cut in format", [](std::string& b) { b.resize(30); }, audio::kWavErrorTruncated, "format chunk"},
        {"cut in data", [](std::string& b) { b.resize(b.size() - 3); }, audio::kWavErrorTruncated, "truncated"},
        {"no data chunk", [](std::string& b) { b.resize(36); }, audio::kWavErrorNoData, "no data chunk"},
        {"no format chunk", [](std::string& b) { b.replace(12, 4, "junk"); }, audio::kWavErrorBadFormat,
         "before any format chunk"},
        {"adpcm", [&](std::string& b) { setU16(b, 20, 2); }, audio::kWavErrorUnsupported, "format tag 2"},
        {"12-bit", [&](std::string& b) { setU16(b, 34, 12); }, audio::kWavErrorUnsupported, "12-bit"},
        {"no channels", [&](std::string& b) { setU16(b, 22, 0); }, audio::kWavErrorBadFormat, "no channels"},
        {"rate 0", [](std::string& b) { std::memset(&b[24], 0, 4); }, audio::kWavErrorBadFormat, "rate 0"},
        {"rate 1 Hz", [&](std::string& b) { setU32(b, 24, 1); }, audio::kWavErrorBadFormat, "sample rate 1 Hz"},
        {"rate 999 Hz", [&](std::string& b) { setU32(b, 24, 999); }, audio::kWavErrorBadFormat, "999 Hz"},
        {"rate 768001 Hz", [&](std::string& b) { setU32(b, 24, 768001); }, audio::kWavErrorBadFormat,
         "768001 Hz"},
        {"rate 2^32-1", [&](std::string& b) { setU32(b, 24, 0xFFFFFFFFu); }, audio::kWavErrorBadFormat,
         "4294967295 Hz"},
        {"block align", [&](std::string& b) { setU16(b, 32, 3); }, audio::kWavErrorBadFormat, "block alignment"},
        {"format size", [](std::string& b) { b[16] = 8; }, audio::kWavErrorBadFormat, "too short"},
        {"chunk overruns", [](std::string& b) { std::memset(&b[16], 0x7f, 4); }, audio::kWavErrorTruncated,
         "ends inside"},
    };
    zbtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damages do not add up.
        std::string b = good;
        c.damage(b);
        auto parsed = parse(b);
        // A failed ASSERT leaves the whole test, not just this case, so later cases then go
        // unchecked. It is needed because error() is read next.
        ASSERT_TRUE(parsed.isError());
        const foundation::Error& err = parsed.error();
        EXPECT_EQ(err.domain, audio::kWavErrorDomain);
        EXPECT_EQ(err.code, c.code) << err.message;
        EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
        // The block reader refuses the same file when it opens it, naming it.
        zbtest::writeFile(dir.path() / "damaged.wav", b);
        auto opened = audio::WavReader::open(dir.path() / "damaged.wav");
        ASSERT_TRUE(opened.isError());
        EXPECT_EQ(opened.error().code, c.code);
        // The reader's text is the parser's plus the file's name, so the two must change together.
        EXPECT_EQ(opened.error().message, err.message + " (damaged.wav)");
    }
}

TEST(WavFile, FloatSamplesBeyondTheFloatRangeReadAsSilence) {
    // Doubles too large for a float, and values that are no number at all.
    const double stored[] = {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan(""), 0.25};
    // Encoded only to get a header whose sizes match five doubles; the 40 bytes after it are then
    // overwritten.
    const float placeholder[5] = {};
    std::string b = audio::encodeWav(placeholder, 5, WavFormat{8000, 1, 64, true});
    std::memcpy(&b[44], stored, sizeof stored);  // little-endian host
    auto parsed = parse(b);
    ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
    const WavData& data = *parsed;
    // Infinity and values out of range become 0, not the nearest limit: a clamp to 1 would fail
    // here.
    EXPECT_EQ(data.samples, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.25f}));
}

TEST(WavFile, RatesAtTheLimitsAreRead) {
    const std::int16_t s[] = {1, 2, 3, 4};
    // Both limits are themselves allowed. The damaged-file cases hold rates that must be refused.
    for (std::uint32_t rate : {audio::kMinWavSampleRate, audio::kMaxWavSampleRate}) {
        SCOPED_TRACE(rate);
        auto parsed = parse(audio::encodeWav16(s, 4, rate, 1));
        ASSERT_TRUE(parsed.hasValue()) << parsed.error().message;
        const WavData& data = *parsed;
        EXPECT_EQ(data.format.sampleRate, rate);
        EXPECT_EQ(data.frames(), 4u);
    }
}

TEST(WavFile, FilesOnDisk) {
    zbtest::TempDir dir;
    const std::int16_t s[] = {1, -1, 1000, -1000};
    // The count is in frames, not samples: four values in two channels make 2.
    ASSERT_TRUE(audio::writeWav16(dir.path() / "a.wav", s, 2, 44100, 2).hasValue());

    auto data = audio::readWav(dir.path() / "a.wav");
    ASSERT_TRUE(data.hasValue()) << data.error().message;
    EXPECT_EQ(data->format, (WavFormat{44100, 2, 16, false}));
    EXPECT_EQ(data->frames(), 2u);

    auto info = audio::readWavInfo(dir.path() / "a.wav");
    ASSERT_TRUE(info.hasValue()) << info.error().message;
    EXPECT_EQ(info->format.sampleRate, 44100u);
    EXPECT_EQ(info->frames, 2u);

    auto missing = audio::readWav(dir.path() / "missing.wav");
    ASSERT_TRUE(missing.isError());
    // A file that cannot be opened has its own code, apart from one that opens but is too short.
    EXPECT_EQ(missing.error().code, audio::kWavErrorOpen);

    zbtest::writeFile(dir.path() / "short.wav", "RIFF\x10");
    // The two calls return different result types; errorOf brings both to one type, so a single
    // loop can check them.
    for (const auto& shortFile : {foundation::errorOf(audio::readWav(dir.path() / "short.wav")),
                                  foundation::errorOf(audio::readWavInfo(dir.path() / "short.wav"))}) {
        ASSERT_TRUE(shortFile);
        EXPECT_EQ(shortFile->code, audio::kWavErrorTruncated);
        EXPECT_NE(shortFile->message.find("short.wav"), std::string::npos);
    }
}

// The block reader gives what the whole-file reader gives, block by block
// from anywhere in the file, in every encoding, and allocates nothing while
// it reads.
TEST(WavReader, BlocksReadBackAsTheWholeFile) {
    zbtest::TempDir dir;
    const WavFormat formats[] = {
        {8000, 2, 8, false}, {11025, 1, 16, false}, {44100, 3, 24, false},
        {48000, 2, 32, false}, {22050, 1, 32, true}, {96000, 2, 64, true},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(f.bitsPerSample) + (f.isFloat ? "-bit float x" : "-bit PCM x") +
                     std::to_string(f.channels));
        // Enough that a read has to go back to the file, not just serve what was loaded first.
        const std::size_t frames = 40000;  // several of the reader's blocks
        const auto samples = sine(frames, f.channels, f.sampleRate, 440.0, 0.8f);
        const auto path = dir.path() / "f.wav";
        zbtest::writeFile(path, audio::encodeWav(samples.data(), frames, f));
        auto whole = audio::readWav(path);
        ASSERT_TRUE(whole.hasValue()) << whole.error().message;
        auto opened = audio::WavReader::open(path);
        ASSERT_TRUE(opened.hasValue()) << opened.error().message;
        // The first star unwraps the result, the second the pointer in it. The reference is good
        // only while opened lives, which is to the end of this round.
        audio::WavReader& reader = **opened;
        EXPECT_EQ(reader.format(), f);
        ASSERT_EQ(reader.frames(), frames);
        // 3 and 777 do not divide 40000, so the last read is short: 1 frame and 373 frames. 20000
        // fits exactly twice, so there the end shows only as a read of 0 frames.
        for (const std::size_t block : {std::size_t{3}, std::size_t{777}, std::size_t{20000}}) {
            SCOPED_TRACE(block);
            std::vector<float> got;
            // Sized before counting starts. Only the read itself is counted, as appending to got
            // below may allocate.
            std::vector<float> run(block * f.channels);
            long allocations = 0;
            for (std::uint64_t at = 0;;) {
                alloc_watch::startCounting();
                const std::size_t n = reader.read(at, block, run.data());
                allocations += alloc_watch::stopCounting();
                if (n == 0)
                    break;
                got.insert(got.end(), run.begin(), run.begin() + static_cast<long>(n * f.channels));
                // Moves on by what was read, not by what was asked for. At the end of the file
                // read returns 0, which is the loop's only way out.
                at += n;
            }
            // Exact equality, floats included: both readers must convert samples in the same way.
            EXPECT_EQ(got, whole->samples);
            EXPECT_EQ(allocations, 0);
        }
        EXPECT_FALSE(reader.failure());
    }
}

// A file cut short after it was opened (rewritten while it plays): what is
// gone reads as silence, and the reader says why.
TEST(WavReader, AFileCutShortUnderTheReaderReadsAsSilenceAndSaysSo) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "cut.wav";
    std::vector<std::int16_t> s(1000, 1000);
    ASSERT_TRUE(audio::writeWav16(path, s.data(), s.size(), 11025, 1).hasValue());
    auto opened = audio::WavReader::open(path);
    ASSERT_TRUE(opened.hasValue()) << opened.error().message;
    // Keeps the header and 600 of the 1000 frames, 1244 bytes in all. The reader took its frame
    // count from the header before the cut.
    std::filesystem::resize_file(path, 44 + 600 * 2);
    // Filled with 7 so that a zero at the end proves that read wrote silence there, not that the
    // buffer was never touched.
    std::vector<float> got(1000, 7.0f);
    // The full count comes back though 400 frames are gone. A caller learns of the loss from
    // failure(), not from the number of frames.
    EXPECT_EQ((*opened)->read(0, 1000, got.data()), 1000u);
    EXPECT_EQ(got.front(), 1000 / 32768.0f) << "what is still there reads";
    EXPECT_EQ(got.back(), 0.0f);
    const auto failure = (*opened)->failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, audio::kWavErrorDomain);
    // The code is the one for opening, not the truncated one that a file already short when opened
    // gives.
    EXPECT_EQ(failure->code, audio::kWavErrorOpen);
    EXPECT_NE(failure->message.find("cut.wav"), std::string::npos) << failure->message;
}

TEST(WavFile, WriterPatchesSizesOnClose) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "w.wav";
    {
        // The inner scope matters: the file is read back only after the destructor has closed it
        // and its sizes are final.
        audio::WavWriter w;
        ASSERT_TRUE(w.open(path, 11025, 1).hasValue());
        std::vector<std::int16_t> block(1000);
        for (int i = 0; i < 1000; ++i)
            block[i] = static_cast<std::int16_t>(i * 30 - 15000);
        ASSERT_TRUE(w.append(block.data(), block.size()).hasValue());
        // Appends the start of the same block again, so frame 1000 + i of the file repeats
        // block[i] for i below 500.
        ASSERT_TRUE(w.append(block.data(), 500).hasValue());
        EXPECT_EQ(w.framesWritten(), 1500u);
        // Closed by the destructor.
    }
    auto read = audio::readWav(path);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const WavData& data = *read;
    ASSERT_EQ(data.frames(), 1500u);
    // Frame 1001 is block[1], 30 - 15000 = -14970. It lies just past the join of the two appends,
    // so a lost or doubled sample there would show.
    EXPECT_EQ(audio::floatToInt16(data.samples[1001]), 1 * 30 - 15000);
    const std::string bytes = zbtest::readFile(path);
    // The RIFF size counts all after its own field: 36 header bytes and 1500 * 2 of data, 3036 or
    // 0x0BDC, stored as DC 0B. Reading the two low bytes is enough for a file this small. The
    // casts keep bytes above 0x7F from turning negative.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | (static_cast<unsigned char>(bytes[5]) << 8), 36 + 3000);

    audio::WavWriter bad;
    EXPECT_TRUE(bad.open(dir.path() / "no" / "such" / "dir.wav", 11025, 1).isError());
    // A writer whose open failed stays unusable: even an append of nothing is an error.
    EXPECT_TRUE(bad.append(nullptr, 0).isError());
}

// A write that fails says which file and the system's reason: a full disk
// (/dev/full takes nothing), a folder that does not exist.
TEST(WavFile, AFailedWriteSaysTheSystemsReason) {
    namespace fs = std::filesystem;
    zbtest::TempDir dir;
    const std::vector<std::int16_t> block(100000, 7);
    // Unlike the damaged-file cases, the message here is the whole text and is compared for
    // equality.
    struct Case {
        const char* label;
        fs::path path;
        std::function<foundation::ErrorOr<void>(const fs::path&)> write;
        std::string message;
    };
    const auto whole = [&](const fs::path& path) { return audio::writeWav16(path, block.data(), block.size(), 11025, 1); };
    // Returns the first error of open, append or close, so the test does not depend on which step
    // notices the full disk.
    const auto streamed = [&](const fs::path& path) -> foundation::ErrorOr<void> {
        audio::WavWriter writer;
        ZB_TRY(writer.open(path, 11025, 1));
        ZB_TRY(writer.append(block.data(), block.size()));
        return writer.close();
    };
    // The parent folders are missing, so the file cannot even be created, while /dev/full opens
    // and fails only when written. Hence "cannot create" in one message and "cannot write" in the
    // other, under the same code.
    const fs::path missing = dir.path() / "no" / "such" / "answer.wav";
    const Case cases[] = {
        {"whole, a full disk", "/dev/full", whole, "cannot write WAV file /dev/full: No space left on device"},
        {"whole, no folder", missing, whole, "cannot create WAV file " + missing.string() + ": No such file or directory"},
        {"streamed, a full disk", "/dev/full", streamed, "cannot write WAV file /dev/full: No space left on device"},
        {"streamed, no folder", missing, streamed,
         "cannot create WAV file " + missing.string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto written = c.write(c.path);
        ASSERT_TRUE(written.isError());
        EXPECT_EQ(written.error().domain, audio::kWavErrorDomain);
        EXPECT_EQ(written.error().code, audio::kWavErrorWrite);
        EXPECT_EQ(written.error().message, c.message);
    }
}

// A streamed write removes beside its file what a writer killed in the
// middle of one left there, and leaves a live writer's (another process's,
// held as the files module holds its temporaries).
TEST(WavFile, AStreamedWriteRemovesAKilledWritersFileAndLeavesALiveOnes) {
    namespace fs = std::filesystem;
    zbtest::TempDir dir;
    // Named like a temporary of answer.wav, but with no lock held on it, which marks its writer as
    // dead.
    zbtest::writeFile(dir.path() / ".answer.wav.temp-0123456789ab", "RIFF a killed writer's half");
    const fs::path live = dir.path() / ".answer.wav.temp-00000000beef";
    zbtest::writeFile(live, "RIFF a live writer's half");
    // A flock lock belongs to the open file, not to the process. Holding it through this
    // descriptor therefore keeps out another open of the same file in this process too, and stands
    // in for a second process.
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);
    const std::vector<std::int16_t> block(1000, 7);
    audio::WavWriter writer;
    ASSERT_TRUE(writer.open(dir.path() / "answer.wav", 11025, 1).hasValue());
    ASSERT_TRUE(writer.append(block.data(), block.size()).hasValue());
    // The lock must last until the writer is done, so liveFd is closed only after this.
    ASSERT_TRUE(writer.close().hasValue());
    ::close(liveFd);
    // The full list of names, so it also shows that the finished write left no temporary of its
    // own.
    EXPECT_EQ(zbtest::namesIn(dir.path()), (std::vector<std::string>{".answer.wav.temp-00000000beef", "answer.wav"}));
    const auto read = audio::readWav(dir.path() / "answer.wav");
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->frames(), 1000u);
}

TEST(WavFile, FloatToInt16RoundsAndClamps) {
    EXPECT_EQ(audio::floatToInt16(0.0f), 0);
    // 1.0 scales to 32768, one more than a 16-bit value can hold, and is clamped to 32767. -1.0
    // scales to -32768, which fits as it is.
    EXPECT_EQ(audio::floatToInt16(1.0f), 32767);
    EXPECT_EQ(audio::floatToInt16(-1.0f), -32768);
    EXPECT_EQ(audio::floatToInt16(7.0f), 32767);
    EXPECT_EQ(audio::floatToInt16(-7.0f), -32768);
    EXPECT_EQ(audio::floatToInt16(100.4f / 32768), 100);
    // NaN compares false with both limits, so a plain clamp would not catch it, and converting it
    // to an integer is undefined. The result 0 has to be chosen on purpose.
    EXPECT_EQ(audio::floatToInt16(std::nanf("")), 0);
}

}  // namespace
