// What the build generated into its resources folder: the frame archives,
// the sounds and the screen images the character screen and the first-run
// preparation load by name.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <nlohmann/json.hpp>
#include <set>

#include "support/TestSupport.h"
#include "tools/zibbo-art/ZibboAnimations.h"
#include "tools/zibbo-art/ZibboArchive.h"
#include "tools/zibbo-art/ZibboCat.h"
#include "tools/zibbo-art/ZibboRender.h"
#include "tools/zibbo-art/ZibboPromoMovie.h"
#include "tools/zibbo-art/ZibboSounds.h"

using namespace zibboart;
namespace fs = std::filesystem;

namespace {

fs::path resources() {
    // A ZB_BINARY_DIR that is set and not empty takes precedence over the folder compiled in. An
    // empty value counts as unset; otherwise the path would become a relative "resources".
    if (const char* b = std::getenv("ZB_BINARY_DIR"); b && *b) return fs::path(b) / "resources";
    return ZB_TEST_RESOURCES_DIR;
}

// The character's animation table: frame folder, the sounds it names, and
// the least number of frames the special animations' frame numbers need
// (the knockout is uninterruptible through frame 70, the drink sends its
// toy cue at frame 50, the cymbals loop 9 -> 10 -> 2, ...).
struct TableRow {
    std::string folder;
    std::vector<std::string> sounds;
    int minFrames;
};
// The folders and sounds listed here are compared as whole sets with what was generated. A new row
// therefore needs its folder in both archives and its sounds in the sounds folder, and a generated
// extra without a row fails too.
const std::vector<TableRow> kTable = {
    {"yawn", {"p_yawn2_11a", "p_yawn3_11a"}, 2},
    {"sneeze", {"p_sneeze"}, 2},
    {"blink", {}, 2},
    {"talk", {}, 16},
    {"listen", {}, 1},
    {"knockout", {"slap1", "slap2", "slap3", "slap4", "slap5", "slap6"}, 72},
    {"stomach", {"p_belly1", "p_belly2"}, 2},
    {"foot-right", {"p_foot3", "p_foot4"}, 2},
    {"foot-left", {"p_foot3", "p_foot4"}, 2},
    {"drink", {"p_drink_milk"}, 52},
    {"happy-simple", {"purr"}, 2},
    {"angry-tail", {"p_noo", "p_meuu"}, 9},
    {"happy", {"purr"}, 2},
    {"pie", {"splat_01", "splat_05"}, 14},
    {"eat", {"p_eat"}, 16},
    {"cymbal", {"cymbal"}, 11},
    {"fart", {"fart001_11025", "fart002_11025", "fart003_11025"}, 7},
    {"scratch", {"scratch_kratzen"}, 21},
    {"video_ending", {}, 1},
};
// Sounds the special animations start themselves.
const std::vector<std::string> kOwnSounds = {"fall", "p_stars2s", "pour_milk"};

// Both families are cut from the same scene. A scene x coordinate becomes a frame coordinate by
// subtracting left; y needs no change.
struct Family {
    const char* archive;
    int width, height;
    int left;  // where the frame starts in the scene
};
const Family kPhone{"AnimationsZibbo.7z", 640, 1024, kPhoneFrameLeft};
const Family kTablet{"AnimationsZibboIpad.7z", 768, 1024, 0};

class ZibboResources : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so a build without
        // resources gives this one message per test instead of a string of follow-up errors.
        if (!fs::exists(resources() / kPhone.archive))
            FAIL() << "no generated resources in " << resources() << " (build the zibbo_resources target)";
    }
};

double regionDiff(const RgbImage& a, const RgbImage& b, Rect r) {
    double sum = 0;
    long n = 0;
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x)
            for (int c = 0; c < 3; ++c, ++n) {
                // Pixels are packed as three bytes with no row padding: in an image 640 wide,
                // channel 1 of pixel (10, 2) is at (2 * 640 + 10) * 3 + 1 = 3871. The index uses
                // the width of a for both images, so their sizes must match.
                size_t i = (size_t(y) * a.width + x) * 3 + c;
                sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
            }
    return n ? sum / n : 0;
}

}  // namespace

TEST_F(ZibboResources, EachArchiveHoldsEveryFolderOfTheTableWithNumberedFrames) {
    for (const Family& fam : {kPhone, kTablet}) {
        auto entries = listArchive(resources() / fam.archive);
        std::map<std::string, std::set<std::string>> files;
        std::set<std::string> folders;
        for (const auto& e : entries) {
            if (e.folder) {
                // Folder entries end in a slash, which is cut off so that the names compare with
                // those of the table.
                folders.insert(e.name.substr(0, e.name.size() - 1));
                continue;
            }
            auto slash = e.name.find('/');
            ASSERT_NE(slash, std::string::npos) << e.name;
            // Frames lie directly in their animation's folder; a second slash would mean a deeper
            // level.
            EXPECT_EQ(e.name.find('/', slash + 1), std::string::npos) << e.name;
            EXPECT_GT(e.size, 1000) << e.name;
            files[e.name.substr(0, slash)].insert(e.name.substr(slash + 1));
        }
        std::set<std::string> expected;
        for (const auto& row : kTable) {
            expected.insert(row.folder);
            // Indexing the map creates an empty set for a folder without files, so missing frames
            // are caught by the minimum count on the next line.
            const auto& names = files[row.folder];
            EXPECT_GE(int(names.size()), row.minFrames) << fam.archive << " " << row.folder;
            // 0000.jpg, 0001.jpg, ... without gaps.
            int i = 0;
            // The set iterates in sorted order, so the name at position i must be the one for
            // frame i. With 0000.jpg and 0002.jpg alone, the check fails at i = 1.
            for (const auto& n : names) EXPECT_EQ(n, frameFileName(i++)) << fam.archive << " " << row.folder;
        }
        // Equality works both ways: a missing folder fails, and so does one the table does not
        // know.
        EXPECT_EQ(folders, expected) << fam.archive;
        std::set<std::string> withFiles;
        for (const auto& [folder, names] : files) withFiles.insert(folder);
        EXPECT_EQ(withFiles, expected) << fam.archive;
    }
}

TEST_F(ZibboResources, BothFamiliesHaveTheSameFrameCounts) {
    // Counts the files per folder, taking the part of the name before the slash as the key.
    // Comparing the two maps checks folder names and counts together, so a frame number valid for
    // one family is valid for the other.
    auto count = [](const char* archive) {
        std::map<std::string, int> n;
        for (const auto& e : listArchive(resources() / archive))
            if (!e.folder) ++n[e.name.substr(0, e.name.find('/'))];
        return n;
    };
    EXPECT_EQ(count(kPhone.archive), count(kTablet.archive));
}

TEST_F(ZibboResources, FramesAreJpegsOfTheFamilySizeAndTheMouthMovesWithTheLevel) {
    const Rect mouth = restingBodyZones().mouth;
    for (const Family& fam : {kPhone, kTablet}) {
        // The results keep this order, and the indexes below rely on it: 0 to 3 are talk levels 0,
        // 3, 9 and 15, 4 is the blink and 5 is listening.
        auto data = readArchiveEntries(resources() / fam.archive,
                                       {"talk/0000.jpg", "talk/0003.jpg", "talk/0009.jpg", "talk/0015.jpg",
                                        "blink/0001.jpg", "listen/0000.jpg"});
        std::vector<RgbImage> img;
        for (const auto& d : data) {
            img.push_back(decodeJpeg(d));
            // The size checks are fatal because regionDiff indexes both images without bounds
            // checks.
            ASSERT_EQ(img.back().width, fam.width) << fam.archive;
            ASSERT_EQ(img.back().height, fam.height) << fam.archive;
        }
        // The zones are given in scene coordinates, so each rectangle is moved left by the
        // family's offset to cover the same part of the picture in both.
        Rect m{mouth.x - fam.left, mouth.y, mouth.w, mouth.h};
        Rect wall{100.0 - fam.left + 80, 40, 120, 60};
        Rect eyes{restingBodyZones().head.x - fam.left + 60, 230, 260, 110};
        // Each open mouth is measured against the closed frame, not against its neighbour, so the
        // differences must grow from level 3 through 9 to 15.
        double d3 = regionDiff(img[0], img[1], m), d9 = regionDiff(img[0], img[2], m), d15 = regionDiff(img[0], img[3], m);
        EXPECT_GT(d3, 2.0) << fam.archive;
        EXPECT_GT(d9, d3) << fam.archive;
        EXPECT_GT(d15, d9) << fam.archive;
        // Only the mouth moves: the room stays (up to JPEG noise).
        EXPECT_LT(regionDiff(img[0], img[3], wall), 0.5) << fam.archive;
        // The blink closes the eyes; listening is a different pose.
        EXPECT_GT(regionDiff(img[0], img[4], eyes), 10.0) << fam.archive;
        EXPECT_GT(regionDiff(img[0], img[5], Rect{0, 0, double(fam.width), double(fam.height)}), 1.0) << fam.archive;
    }
}

TEST_F(ZibboResources, SoundsFolderHoldsEveryNamedSoundAsAac) {
    // A set, because rows share sounds: "purr" and "p_foot3" are each named by two of them but
    // exist as one file.
    std::set<std::string> names(kOwnSounds.begin(), kOwnSounds.end());
    for (const auto& row : kTable) names.insert(row.sounds.begin(), row.sounds.end());
    std::set<std::string> present;
    for (const auto& e : fs::directory_iterator(resources() / "SoundsM4A")) {
        EXPECT_EQ(e.path().extension(), ".m4a") << e.path();
        present.insert(e.path().stem().string());
    }
    // A sound that is named but not generated fails here, and so does a file that no row and no
    // special animation names.
    EXPECT_EQ(present, names);
    for (const auto& name : names) {
        AudioFileInfo info = probeAudioFile(resources() / "SoundsM4A" / (name + ".m4a"));
        ASSERT_TRUE(info.ok) << name;
        EXPECT_EQ(info.codec, "aac") << name;
        EXPECT_EQ(info.channels, 1) << name;
        EXPECT_EQ(44100 % info.sampleRate, 0) << name;
        // Samples divided by the rate give seconds; at 11025 Hz a sound needs more than 2756
        // samples to pass.
        EXPECT_GT(double(info.decodedSamples) / info.sampleRate, 0.25) << name;
        EXPECT_GT(info.peak, 0.3) << name;
        // Names that contain 11025 promise that sample rate, as in "fart001_11025", so the file
        // has to keep it.
        if (name.find("11025") != std::string::npos) {
            EXPECT_EQ(info.sampleRate, 11025) << name;
        }
    }
}

TEST_F(ZibboResources, ScreenImagesExistPerFamilyAtTheirSizes) {
    struct Img {
        std::string name;
        int w, h;
    };
    std::vector<Img> images = {
        {"extractfigure1_zibbo.png", 440, 540},   {"extractfigure2_zibbo.png", 440, 540},
        {"extractfigure2_zibbo2.png", 220, 270},  {"extractfigure2_zibbo2@2x.png", 440, 540},
        {"buybtn_background.png", 50, 50},         {"buybtn_background_ipad.png", 100, 100},
        {"info.png", 40, 40},                      {"info@2x.png", 80, 80},
        {"info_ipad.png", 80, 80},                 {"video.png", 60, 60},
        {"video@2x.png", 120, 120},                {"video_ipad.png", 120, 120},
        {"vg_badge.png", 22, 22},                  {"vg_badge_ipad.png", 44, 44},
        {"record_tray.png", 60, 80},               {"record_tray_ipad.png", 120, 160},
    };
    for (const char* b : {"milk", "pawn", "fart", "dunmore", "cynbals", "pie", "switch"}) {
        images.push_back({std::string(b) + ".png", 60, 60});
        images.push_back({std::string(b) + "@2x.png", 120, 120});
        // The tablet suffix here has a capital P, unlike the "_ipad" of the other images. On a
        // case-sensitive file system these are different names, so the spelling must be kept.
        images.push_back({std::string(b) + "_iPad.png", 120, 120});
    }
    for (const char* b : {"NewSeriesButton", "playvideo", "store_ad_button"}) {
        images.push_back({std::string(b) + ".png", 60, 60});
        images.push_back({std::string(b) + "@2x.png", 120, 120});
        images.push_back({std::string(b) + "_ipad.png", 120, 120});
    }
    for (int i = 0; i < 3; ++i) {
        std::string n = "RecButton" + std::to_string(i);
        images.push_back({n + ".png", 60, 60});
        images.push_back({n + "@2x.png", 120, 120});
        images.push_back({n + "-120.png", 120, 120});
    }
    for (const auto& img : images) {
        cairo_surface_t* s = cairo_image_surface_create_from_png((resources() / img.name).c_str());
        // Cairo returns an error surface rather than null when the file is missing or no PNG, so
        // the status has to be checked before the size means anything.
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << img.name;
        EXPECT_EQ(cairo_image_surface_get_width(s), img.w) << img.name;
        EXPECT_EQ(cairo_image_surface_get_height(s), img.h) << img.name;
        cairo_surface_destroy(s);
    }
    std::string bg = zbtest::readFile(resources() / "extractbackground_zibbo.jpg");
    RgbImage back = decodeJpeg(Bytes(bg.begin(), bg.end()));
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 1136);
}

TEST_F(ZibboResources, TouchZonesLieOnTheScreenAndTheLegsDoNotOverlap) {
    auto zones = nlohmann::json::parse(zbtest::readFile(resources() / "ZibboTouchZones.json"));
    // The sizes are the coordinate spaces of the zones. The phone's zones are in a space of 320 by
    // 480, not in the 640 by 1024 pixels of its frames.
    for (const auto& [family, size] : std::map<std::string, std::pair<double, double>>{
             {"phone", {320, 480}}, {"tablet", {768, 1024}}}) {
        for (const char* part : {"head", "stomach", "leftLeg", "rightLeg", "tail"}) {
            // Looking up with at makes a missing family or body part throw and fail the test
            // instead of passing unnoticed.
            auto r = zones.at(family).at(part);
            double x = r[0], y = r[1], w = r[2], h = r[3];
            EXPECT_GE(x, 0) << family << " " << part;
            EXPECT_GE(y, 0) << family << " " << part;
            EXPECT_LE(x + w, size.first) << family << " " << part;
            EXPECT_LE(y + h, size.second) << family << " " << part;
            EXPECT_GT(w * h, 0) << family << " " << part;
        }
        auto left = zones[family]["leftLeg"], right = zones[family]["rightLeg"];
        // The left leg must end at or before the x where the right one starts. Touching edges are
        // allowed, and a touch inside either zone then belongs to one leg.
        EXPECT_LE(double(left[0]) + double(left[2]), double(right[0])) << family;
    }
}

TEST_F(ZibboResources, VoiceSampleIsAWaveFileAtTheRecorderRate) {
    std::string wav = zbtest::readFile(resources() / "voice_sample.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    auto u32 = [&](size_t at) {
        // A plain char may be signed, so each byte goes through uint8_t first. Otherwise a byte
        // from 128 up would be sign-extended and set all the higher bits of the result.
        return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 |
               uint32_t(uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(u32(24), 11025u);
    // The data size at byte 40 is divided by two bytes per sample and then by the rate: 176400
    // bytes would be 88200 samples, or 8 seconds.
    double seconds = u32(40) / 2.0 / 11025.0;
    EXPECT_GT(seconds, 7.0);
    EXPECT_LT(seconds, 10.0);
}

// The promo video as the player meets it: H.264 Baseline and AAC in a small
// MPEG-4 file of a few seconds, the flat field in the middle of the picture.
TEST_F(ZibboResources, PromoMovieIsASmallBaselineH264WithAacAndTheFieldInTheMiddle) {
    const auto path = resources() / zibboart::kPromoMovieName;
    const std::string bytes = zbtest::readFile(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_LT(bytes.size(), 300u * 1024) << "small";
    const auto sound = zibboart::probeAudioFile(path);
    EXPECT_TRUE(sound.ok);
    EXPECT_EQ(sound.codec, "aac");
    EXPECT_GT(sound.peak, 0.05) << "the tune is heard";

    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    // Reads some of the packets to fill in stream details that the container header may lack,
    // before the parameters and the duration are used.
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    const AVCodec* codec = nullptr;
    // Picks the video stream and also hands back a decoder for it through codec. A negative result
    // means there is no such stream or no decoder.
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    ASSERT_GE(index, 0);
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
    // The constrained flag is masked out, so both Baseline and Constrained Baseline pass.
    EXPECT_EQ(par->profile & ~FF_PROFILE_H264_CONSTRAINED, FF_PROFILE_H264_BASELINE);
    const zibboart::PromoMovieSpec spec;
    EXPECT_EQ(par->width, spec.width);
    EXPECT_EQ(par->height, spec.height);
    // The container's duration is counted in units of AV_TIME_BASE, so dividing by it gives
    // seconds.
    EXPECT_NEAR(fmt->duration / double(AV_TIME_BASE), spec.seconds, 0.3);

    AVCodecContext* c = avcodec_alloc_context3(codec);
    // The parameters have to be copied before the decoder is opened: an MP4 file normally keeps
    // the H.264 setup data there and not in the packets.
    avcodec_parameters_to_context(c, par);
    ASSERT_GE(avcodec_open2(c, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    // One packet may yield no frame or several, so this takes frames until the decoder has none
    // ready. It runs after each accepted packet and once more after the flush.
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // BT.601 limited range of the field colour (40, 170, 200): Y 132, U 160, V 70.
            const int x = frame->width / 2, y = frame->height / 2;
            EXPECT_NEAR(frame->data[0][y * frame->linesize[0] + x], 132, 12) << "frame " << frames;
            // The colour planes have half the width and height of the brightness plane, so both
            // coordinates are halved. Each plane also has its own line size, which may include
            // padding.
            EXPECT_NEAR(frame->data[1][y / 2 * frame->linesize[1] + x / 2], 160, 12) << "frame " << frames;
            EXPECT_NEAR(frame->data[2][y / 2 * frame->linesize[2] + x / 2], 70, 12) << "frame " << frames;
            ++frames;
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        // The file also holds sound, and those packets must not reach the video decoder. Each
        // packet is released whether it was used or not, since the next read reuses the structure.
        if (packet->stream_index == index && avcodec_send_packet(c, packet) >= 0) take();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so that it gives out the frames it
    // still holds back. Without this step the count below could come out short.
    avcodec_send_packet(c, nullptr);
    take();
    EXPECT_EQ(frames, static_cast<int>(spec.seconds * spec.fps));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&fmt);
}
