// The drawing, sound and archive building blocks of the resource generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "support/TestSupport.h"
#include "tools/zibbo-art/ZibboAnimations.h"
#include "tools/zibbo-art/ZibboArchive.h"
#include "tools/zibbo-art/ZibboCat.h"
#include "tools/zibbo-art/ZibboRender.h"
#include "tools/zibbo-art/ZibboSounds.h"

using namespace zibboart;
namespace fs = std::filesystem;

namespace {

// Mean absolute difference of two scene renders inside a rectangle.
double meanDiff(cairo_surface_t* a, cairo_surface_t* b, const Rect& r) {
    // Pixels take four bytes each in cairo's RGB24 format. The inner loop compares the three
    // colour bytes and skips the fourth, which carries no colour.
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    // The stride of the first surface serves for both, so the two must have the same width and
    // format. The rectangle is not clipped either, and it has to lie inside the scene.
    int stride = cairo_image_surface_get_stride(a);
    double sum = 0;
    long n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(pa[y * stride + x * 4 + c] - pb[y * stride + x * 4 + c]);
    // An empty rectangle counts no bytes and gives 0 rather than a division by zero. Rect{20, 20,
    // 150, 80} counts 150 * 80 * 3 = 36000 bytes.
    return n ? sum / n : 0;
}

// The copy has pixels of its own, so it stays as it is while the renderer goes on to draw other
// poses. The caller owns it and must destroy it.
cairo_surface_t* copyOf(cairo_surface_t* s) {
    cairo_surface_t* c = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSceneWidth, kSceneHeight);
    cairo_t* cr = cairo_create(c);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo wants pending drawing flushed before the pixel memory is read directly, as meanDiff
    // does.
    cairo_surface_flush(c);
    return c;
}

}  // namespace

TEST(ZibboDrawing, MouthLevelsChangeOnlyTheMouth) {
    SceneRenderer renderer;
    // The closed mouth is the reference for each level below, so it is copied before the next
    // render call.
    cairo_surface_t* closed = copyOf(renderer.render(talkPose(0)));
    const Rect mouth = restingBodyZones().mouth;
    const Rect wall{20, 20, 150, 80};     // the room's top left corner
    const Rect belly{300, 640, 160, 160};  // well below the chin
    double previous = 0;
    for (int level : {1, 5, 10, 15}) {
        cairo_surface_t* open = renderer.render(talkPose(level));
        double inMouth = meanDiff(closed, open, mouth);
        EXPECT_GT(inMouth, 2.0) << "level " << level;
        // The difference must be exactly zero. One colour byte that changes in the wall or the
        // belly fails the test, so these parts have to be drawn identically for each pose.
        EXPECT_EQ(meanDiff(closed, open, wall), 0.0) << "level " << level;
        EXPECT_EQ(meanDiff(closed, open, belly), 0.0) << "level " << level;
        // Level 1 has no earlier open mouth to compare with and just has to differ visibly from
        // the closed one. From level 5 on, each tested level must differ more than the one tested
        // before it.
        if (level >= 5) {
            EXPECT_GT(inMouth, previous) << "the mouth opens wider at level " << level;
        }
        previous = inMouth;
    }
    cairo_surface_destroy(closed);
}

TEST(ZibboDrawing, EqualPosesShareAKeyAndTalkLevelsAreDistinct) {
    EXPECT_EQ(talkPose(3).key(), talkPose(3).key());
    std::set<std::string> keys;
    // The set drops duplicates, so 16 remaining keys prove that no two of the levels 0 to 15 share
    // one.
    for (int level = 0; level < 16; ++level) keys.insert(talkPose(level).key());
    EXPECT_EQ(keys.size(), 16u);
    // Levels outside the range are clamped to its ends: -4 gives the pose of level 0, and 99 that
    // of level 15.
    EXPECT_EQ(talkPose(-4).key(), talkPose(0).key());
    EXPECT_EQ(talkPose(99).key(), talkPose(15).key());
    // The rest frame of the screen is the closed mouth.
    EXPECT_EQ(findAnimation("talk")->frames.at(0).key(), Pose{}.key());
}

TEST(ZibboDrawing, FrameNamesSortInPlayOrder) {
    EXPECT_EQ(frameFileName(0), "0000.jpg");
    EXPECT_EQ(frameFileName(75), "0075.jpg");
    // Zero padding makes text order equal number order. Without it "10.jpg" would sort before
    // "9.jpg", and a reader going by name would play the frames out of order.
    EXPECT_LT(frameFileName(9), frameFileName(10));
    EXPECT_LT(frameFileName(99), frameFileName(100));
}

TEST(ZibboDrawing, JpegEncodesTheRequestedRegion) {
    SceneRenderer renderer;
    cairo_surface_t* s = renderer.render(Pose{});
    Bytes jpg = encodeJpeg(s, kPhoneFrameLeft, 0, kPhoneFrameWidth, kSceneHeight, 85);
    RgbImage img = decodeJpeg(jpg);
    EXPECT_EQ(img.width, kPhoneFrameWidth);
    EXPECT_EQ(img.height, kSceneHeight);
    // A region that starts at 200 and is as wide as the whole scene runs past the right edge. The
    // encoder must refuse it instead of reading beyond the row.
    EXPECT_THROW(encodeJpeg(s, 200, 0, kSceneWidth, kSceneHeight, 85), std::runtime_error);
    // The decoder reports bad data through a width of 0, where the encoder throws, so callers have
    // to check the width.
    EXPECT_EQ(decodeJpeg(Bytes{1, 2, 3}).width, 0);
}

TEST(ZibboArchive, WritesFoldersAndFilesInOrderAndReadsThemBack) {
    zbtest::TempDir dir;
    fs::path path = dir.path() / "a.7z";
    const std::string text = "frame bytes";
    std::vector<unsigned char> big(200000);
    // A repeatable pattern whose bytes vary: i = 1 gives 7919 >> 3 = 989, of which the low byte is
    // 221, and i = 2 gives 1979, low byte 187. Lost or shifted data would show up in the
    // comparison below.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>((i * 7919) >> 3);
    // Both rounds write to the same path, so the second also checks that a new archive replaces
    // the old one: the count must again be five.
    for (const char* compression : {"lzma2", "copy"}) {
        {
            SevenZipWriter zip(path, compression, 1);
            zip.addFolder("talk");
            zip.addFile("talk/0000.jpg", text.data(), text.size());
            zip.addFile("talk/0001.jpg", big);
            zip.addFolder("listen");
            // A null pointer is allowed together with size 0 and makes an empty file entry.
            zip.addFile("listen/0000.jpg", nullptr, 0);
            zip.close();
        }
        auto entries = listArchive(path);
        ASSERT_EQ(entries.size(), 5u) << compression;
        // A 7z archive stores entries without data (folders, empty files)
        // after the others, so only the set of names is compared here.
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        std::set<std::string> all(names.begin(), names.end());
        // Folders are added without a slash but listed with one at the end, which is how a
        // folder's name is told from a file's.
        EXPECT_EQ(all, (std::set<std::string>{"talk/", "talk/0000.jpg", "talk/0001.jpg", "listen/", "listen/0000.jpg"}));
        for (const auto& e : entries) {
            EXPECT_EQ(e.folder, e.name.back() == '/') << e.name;
        }
        // Results come back in the order of the request, not of the archive, and a name asked for
        // twice is delivered twice.
        auto data = readArchiveEntries(path, {"talk/0001.jpg", "talk/0000.jpg", "talk/0000.jpg"});
        EXPECT_EQ(data[0], big);
        EXPECT_EQ(std::string(data[1].begin(), data[1].end()), text);
        EXPECT_EQ(data[2], data[1]);
        // An empty file and a missing one must stay distinguishable: the first gives no bytes, the
        // second throws.
        EXPECT_TRUE(readArchiveEntry(path, "listen/0000.jpg").empty());
        EXPECT_THROW(readArchiveEntry(path, "talk/0002.jpg"), std::runtime_error);
    }
}

TEST(ZibboArchive, SameInputGivesTheSameArchive) {
    zbtest::TempDir dir;
    auto make = [&](const fs::path& p) {
        SevenZipWriter zip(p);
        zip.addFolder("blink");
        zip.addFile("blink/0000.jpg", std::vector<unsigned char>(5000, 42));
        zip.close();
    };
    make(dir.path() / "1.7z");
    make(dir.path() / "2.7z");
    // The files are compared byte for byte, so nothing that varies between runs, such as the time
    // of writing, may get into the archive.
    EXPECT_EQ(zbtest::readFile(dir.path() / "1.7z"), zbtest::readFile(dir.path() / "2.7z"));
}

TEST(ZibboArchive, BadFilesAreErrorsNotCrashes) {
    zbtest::TempDir dir;
    EXPECT_THROW(listArchive(dir.path() / "missing.7z"), std::runtime_error);
    // The text starts with the six signature bytes of a 7z file, so a check of the signature alone
    // would not reject it; the header after it has to be validated too.
    zbtest::writeFile(dir.path() / "junk.7z", std::string("7z\xBC\xAF\x27\x1C", 6) + " garbage that is no archive at all");
    EXPECT_THROW(listArchive(dir.path() / "junk.7z"), std::runtime_error);
    // The constructor itself throws when the folder is missing; it does not create parent folders.
    EXPECT_THROW(SevenZipWriter(dir.path() / "no" / "such" / "dir.7z"), std::runtime_error);
}

TEST(ZibboSounds, EverySoundIsShortDeterministicAndPlayable) {
    for (const auto& name : zibboSoundNames()) {
        Sound s = synthesizeSound(name);
        EXPECT_EQ(s.name, name);
        // The rate must divide 44100 evenly: 11025, 22050 and 44100 pass, 48000 does not.
        EXPECT_EQ(44100 % s.sampleRate, 0) << name;
        EXPECT_GT(s.seconds(), 0.25) << name;
        EXPECT_LT(s.seconds(), 3.0) << name;
        int peak = 0;
        // Widening to int first keeps the magnitude of -32768, which a 16-bit value cannot hold as
        // a positive number.
        for (int16_t v : s.samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 16000) << name;
        // No click at either end.
        EXPECT_LT(std::abs(int(s.samples.front())), 200) << name;
        EXPECT_LT(std::abs(int(s.samples.back())), 200) << name;
    }
    EXPECT_EQ(synthesizeSound("purr").samples, synthesizeSound("purr").samples);
    EXPECT_THROW(synthesizeSound("no_such_sound"), std::invalid_argument);
}

TEST(ZibboSounds, WaveFileHeaderDescribesMono16BitPcm) {
    Sound s;
    s.sampleRate = 11025;
    s.samples = {0, 1000, -1000, 32767};
    auto wav = wavBytes(s);
    // A header of 44 bytes is followed by four samples of two bytes each.
    ASSERT_EQ(wav.size(), 44u + 8u);
    // WAVE numbers are little-endian. The top byte is made unsigned before the shift by 24,
    // because from 128 up it would not fit a signed int.
    auto u32 = [&](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return wav[at] | wav[at + 1] << 8; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and length field: 52 - 8 = 44.
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);      // PCM
    EXPECT_EQ(u16(22), 1u);      // mono
    EXPECT_EQ(u32(24), 11025u);  // rate
    EXPECT_EQ(u32(28), 22050u);  // bytes per second
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), 8u);
    EXPECT_EQ(int16_t(u16(46)), 1000);
    // Samples start at byte 44, so the third is at 48. It is read as 64536, and the cast to
    // int16_t turns that back into -1000.
    EXPECT_EQ(int16_t(u16(48)), -1000);
}

TEST(ZibboSounds, M4aHoldsAacThatDecodesToTheSameLength) {
    zbtest::TempDir dir;
    for (const char* name : {"fart001_11025", "slap3"}) {
        Sound s = synthesizeSound(name);
        fs::path p = dir.path() / (std::string(name) + ".m4a");
        writeM4a(s, p);
        AudioFileInfo info = probeAudioFile(p);
        ASSERT_TRUE(info.ok) << name;
        EXPECT_EQ(info.codec, "aac");
        EXPECT_EQ(info.sampleRate, s.sampleRate);
        EXPECT_EQ(info.channels, 1);
        // The decoder drops the encoder's priming; allow a frame either way.
        EXPECT_NEAR(double(info.decodedSamples), double(s.samples.size()), 1024.0 + 1) << name;
        EXPECT_GT(info.peak, 0.3) << name;
    }
    zbtest::writeFile(dir.path() / "bad.m4a", "not audio");
    // Probing reports an unreadable or missing file through ok and does not throw, while writing
    // to a missing folder does throw.
    EXPECT_FALSE(probeAudioFile(dir.path() / "bad.m4a").ok);
    EXPECT_FALSE(probeAudioFile(dir.path() / "missing.m4a").ok);
    EXPECT_THROW(writeM4a(synthesizeSound("slap1"), dir.path() / "no" / "dir" / "x.m4a"), std::runtime_error);
}

TEST(ZibboSounds, VoiceSampleIsOneUtteranceBetweenSilences) {
    Sound v = voiceSample();
    ASSERT_EQ(v.sampleRate, 11025);
    // The windows below index the samples without a bounds check. More than 7 seconds of sound
    // guarantees that the one ending at 6.8 seconds lies inside, hence the fatal assertions.
    ASSERT_GT(v.seconds(), 7.0);
    ASSERT_LT(v.seconds(), 10.0);
    auto rms = [&](double from, double to) {
        size_t a = static_cast<size_t>(from * v.sampleRate), b = static_cast<size_t>(to * v.sampleRate);
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(v.samples[i]) * v.samples[i];
        // Dividing by 32768 puts the level on a scale where full 16-bit amplitude is 1.
        return std::sqrt(sum / double(b - a)) / 32768.0;
    };
    EXPECT_LT(rms(0, 4.9), 0.001);                             // silence before (the start-up yawn)
    // The time from 4.9 to 5.1 seconds is not measured, which leaves room for the exact start of
    // the speech.
    EXPECT_GT(rms(5.1, 6.8), 0.03);                            // speech
    EXPECT_LT(rms(v.seconds() - 1.4, v.seconds()), 0.001);     // silence after
}
