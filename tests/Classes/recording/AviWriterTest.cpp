#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "Classes/recording/AviWriter.h"
#include "platform/foundation/AppHome.h"
#include "support/ChildTest.h"
#include "support/ExportFixture.h"

namespace {

using exporttest::u16;
using exporttest::u32;

constexpr std::size_t kSecondOfAudio = 88200;

struct Written {
    std::string bytes;
    std::vector<exporttest::AviChunk> chunks;
};

// 30 frames of `jpegSize` bytes, with a second of audio before every tenth
// frame when `withAudio`.
Written writeAvi(const std::filesystem::path& path, bool withAudio, std::size_t jpegSize, int frames = 30) {
    std::optional<AviWriter::AudioFormat> audio;
    if (withAudio) audio = AviWriter::AudioFormat{1, 16, 44100};
    auto w = AviWriter::open(path.string(), 240, 360, "MJPG", 10, audio);
    EXPECT_TRUE(w);
    if (!w) return {};
    const std::string jpeg(jpegSize, '\xAB');
    const std::string second(kSecondOfAudio, '\x11');
    for (int i = 0; i < frames; ++i) {
        if (withAudio && i % 10 == 0) {
            EXPECT_TRUE(w->addAudioChunk(second.data(), second.size()));
        }
        EXPECT_TRUE(w->addVideoFrame(jpeg.data(), jpeg.size()));
    }
    EXPECT_TRUE(w->close());
    Written out;
    out.bytes = zbtest::readFile(path);
    out.chunks = exporttest::aviChunks(out.bytes);
    return out;
}

TEST(AviWriter, HeadersOfA240x360FileWithAudio) {
    zbtest::TempDir dir;
    const auto f = writeAvi(dir.path() / "a.avi", true, 10000).bytes;
    ASSERT_GT(f.size(), 4108u);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(f, 4), f.size() - 8);
    EXPECT_EQ(f.substr(8, 4), "AVI ");
    EXPECT_EQ(f.substr(12, 4), "LIST");
    EXPECT_EQ(u32(f, 16), 294u);
    EXPECT_EQ(f.substr(20, 8), std::string("hdrlavih", 8));
    EXPECT_EQ(u32(f, 28), 56u);
    // Main header.
    const std::uint32_t avih[14] = {100000, 259200, 0, 0x10, 30, 0, 2, 259200, 240, 360, 0, 0, 0, 0};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(u32(f, 32 + 4 * static_cast<std::size_t>(i)), avih[i]) << "avih word " << i;
    // Video stream.
    EXPECT_EQ(f.substr(88, 4), "LIST");
    EXPECT_EQ(u32(f, 92), 116u);
    EXPECT_EQ(f.substr(96, 8), "strlstrh");
    EXPECT_EQ(u32(f, 104), 56u);
    EXPECT_EQ(f.substr(108, 8), "vidsMJPG");
    const std::uint32_t vstrh[12] = {0, 0, 0, 1, 10, 0, 30, 259200, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(u32(f, 116 + 4 * static_cast<std::size_t>(i)), vstrh[i]) << "video strh word " << i;
    EXPECT_EQ(f.substr(164, 4), "strf");
    EXPECT_EQ(u32(f, 168), 40u);
    EXPECT_EQ(u32(f, 172), 40u);
    EXPECT_EQ(u32(f, 176), 240u);
    EXPECT_EQ(u32(f, 180), 360u);
    EXPECT_EQ(u16(f, 184), 1);
    EXPECT_EQ(u16(f, 186), 24);
    EXPECT_EQ(f.substr(188, 4), "MJPG");
    EXPECT_EQ(u32(f, 192), 259200u);
    for (std::size_t at = 196; at < 212; at += 4) EXPECT_EQ(u32(f, at), 0u);
    // Audio stream.
    EXPECT_EQ(f.substr(212, 4), "LIST");
    EXPECT_EQ(u32(f, 216), 94u);
    EXPECT_EQ(f.substr(220, 8), "strlstrh");
    EXPECT_EQ(f.substr(232, 4), "auds");
    const std::uint32_t astrh[13] = {1, 0, 0, 0, 1, 44100, 0, 264600, 88200, 0xFFFFFFFFu, 2, 0, 0};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(u32(f, 236 + 4 * static_cast<std::size_t>(i)), astrh[i]) << "audio strh word " << i;
    EXPECT_EQ(f.substr(288, 4), "strf");
    EXPECT_EQ(u32(f, 292), 18u);
    EXPECT_EQ(u16(f, 296), 1);        // PCM
    EXPECT_EQ(u16(f, 298), 1);        // mono
    EXPECT_EQ(u32(f, 300), 44100u);
    EXPECT_EQ(u32(f, 304), 88200u);
    EXPECT_EQ(u16(f, 308), 2);
    EXPECT_EQ(u16(f, 310), 16);
    EXPECT_EQ(u16(f, 312), 0);
    // Filler up to the movie list.
    EXPECT_EQ(f.substr(314, 4), "JUNK");
    EXPECT_EQ(u32(f, 318), 3774u);
    std::string filler;
    while (filler.size() < 3774) filler += "JUNK IN THE CHUNK! ";
    EXPECT_EQ(f.substr(322, 3774), filler.substr(0, 3774));
    EXPECT_EQ(f.substr(4096, 4), "LIST");
    EXPECT_EQ(f.substr(4104, 4), "movi");
    EXPECT_EQ(f.substr(4108, 4), "01wb") << "the first chunk follows \"movi\"";
}

TEST(AviWriter, ChunksArePaddedAndIndexedInFileOrder) {
    zbtest::TempDir dir;
    const auto w = writeAvi(dir.path() / "a.avi", true, 10001);
    const std::string& f = w.bytes;
    ASSERT_EQ(w.chunks.size(), 33u);
    // Audio chunks before frames 0, 10 and 20.
    for (std::size_t i = 0; i < w.chunks.size(); ++i)
        EXPECT_EQ(w.chunks[i].code, i % 11 == 0 ? "01wb" : "00dc") << i;
    const auto& video = w.chunks[1];
    EXPECT_EQ(video.length, 10004u);
    EXPECT_EQ(video.data.substr(10001), std::string(3, '\0'));
    EXPECT_EQ(w.chunks[0].length, kSecondOfAudio);

    // The movie list ends where the index begins.
    const std::size_t idx = 4104 + u32(f, 4100);
    EXPECT_EQ(f.substr(idx, 4), "idx1");
    ASSERT_EQ(u32(f, idx + 4), 33u * 16);
    EXPECT_EQ(idx + 8 + 33 * 16, f.size());
    std::uint32_t offset = 4;
    for (std::size_t i = 0; i < 33; ++i) {
        const std::size_t e = idx + 8 + 16 * i;
        EXPECT_EQ(f.substr(e, 4), w.chunks[i].code) << i;
        EXPECT_EQ(u32(f, e + 4), 0x10u);
        EXPECT_EQ(u32(f, e + 8), offset) << i;
        EXPECT_EQ(u32(f, e + 12), w.chunks[i].length) << i;
        EXPECT_EQ(w.chunks[i].offset, 4104 + offset) << "offsets count from \"movi\"";
        offset += w.chunks[i].length + 8;
    }
    EXPECT_EQ(u32(f, 48), 30u) << "total frames";
}

TEST(AviWriter, WithoutAudioTheFillerIsLongerAndTheMovieListStaysAt4096) {
    zbtest::TempDir dir;
    const auto f = writeAvi(dir.path() / "v.avi", false, 500, 3).bytes;
    EXPECT_EQ(u32(f, 16), 192u);
    EXPECT_EQ(u32(f, 32 + 24), 1u) << "one stream";
    EXPECT_EQ(f.substr(212, 4), "JUNK");
    EXPECT_EQ(u32(f, 216), 3876u);
    EXPECT_EQ(f.substr(4096, 4), "LIST");
    EXPECT_EQ(f.substr(4104, 4), "movi");
}

TEST(AviWriter, AFileWithNoChunksHasAnEmptyIndex) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "e.avi";
    auto w = AviWriter::open(path.string(), 240, 360, "MJPG", 10, AviWriter::AudioFormat{});
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->close());
    const auto f = zbtest::readFile(path);
    ASSERT_EQ(f.size(), 4108u + 8);
    EXPECT_EQ(u32(f, 4100), 4u);
    EXPECT_EQ(f.substr(4108, 4), "idx1");
    EXPECT_EQ(u32(f, 4112), 0u);
    EXPECT_EQ(u32(f, 48), 0u) << "total frames";
}

TEST(AviWriter, TheIndexGrowsBy1024EntriesAtThe1024thChunk) {
    zbtest::TempDir dir;
    auto w = AviWriter::open((dir.path() / "g.avi").string(), 16, 16, "MJPG", 10, std::nullopt);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->indexCapacity(), 1024u);
    const char byte = 1;
    for (int i = 0; i < 1023; ++i) w->addVideoFrame(&byte, 1);
    EXPECT_EQ(w->indexCapacity(), 1024u);
    w->addVideoFrame(&byte, 1);
    EXPECT_EQ(w->indexCapacity(), 2048u);
    for (int i = 0; i < 1024; ++i) w->addVideoFrame(&byte, 1);
    EXPECT_EQ(w->indexCapacity(), 3072u);
    ASSERT_TRUE(w->close());
    const auto f = zbtest::readFile(dir.path() / "g.avi");
    EXPECT_EQ(u32(f, 48), 2048u);
    EXPECT_EQ(u32(f, f.size() - 16 * 2048 - 4), 16u * 2048);
}

TEST(AviWriter, OpenRefusesWhatItCannotWrite) {
    zbtest::TempDir dir;
    EXPECT_FALSE(AviWriter::open((dir.path() / "missing" / "x.avi").string(), 240, 360, "MJPG", 10, std::nullopt));
    EXPECT_FALSE(AviWriter::open((dir.path() / "x.avi").string(), 240, 360, "MJPEG", 10, std::nullopt));
    EXPECT_FALSE(AviWriter::open((dir.path() / "x.avi").string(), 0, 360, "MJPG", 10, std::nullopt));
    EXPECT_FALSE(AviWriter::open((dir.path() / "x.avi").string(), 240, 360, "MJPG", 0, std::nullopt));
}

// Writes past a file-size limit fail (the signal that would end the process
// ignored): the writer reports it at the latest when it closes.
// In a child process of its own (this test program started anew), so that
// the limit ends with it.
TEST(AviWriter, AFullFileSystemIsAFailureNotATruncatedFile) {
    const bool inChild = zbtest::childPart().has_value();  // the parent's home then
    const auto path = foundation::AppHome::home() / "full.avi";
    if (inChild) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::filesystem::create_directories(path.parent_path());
        auto w = AviWriter::open(path.string(), 240, 360, "MJPG", 10, AviWriter::AudioFormat{});
        if (!w) zbtest::endChild(2);
        const std::string jpeg(10000, 'x');
        bool allWritten = true;
        for (int i = 0; i < 20; ++i) allWritten = w->addVideoFrame(jpeg.data(), jpeg.size()) && allWritten;
        const bool closed = w->close();
        zbtest::endChild(!closed && !allWritten ? 0 : 1);
    }
    EXPECT_EQ(zbtest::runChild("full"), 0) << "a write past the limit is reported and close() answers false";
}

}  // namespace
