/*
 * Checks how the largest frame size is picked from preset names, which settings the writer gets,
 * and how a frame is redrawn into a bitmap of another size. The drawing cases share one banded
 * picture, whose colours show which source rows ended up where, and one colour comparison with a
 * tolerance. The preset and settings cases work on fixed values, while the support case asks the
 * running system and branches on its answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Classes/recording/KxVideoConverter.h"
#include "platform/ui/GraphicsContext.h"

namespace {

TEST(KxVideoConverter, TheLargestSizedPresetIsTheWidestFirst) {
    struct Case {
        std::vector<std::string> names;
        KxVideoConverter::FrameSize expected;
    };
    // Width alone decides, and on equal widths the first listed stays: 1280x720 is kept over the
    // taller 1280x1024. A name counts only if it matches whole, so a stray x at either end or a
    // missing height drops it. A width too large for an int is held at 2147483647 instead of
    // wrapping, and a list without sized names gives 0 x 0.
    const Case cases[] = {
        {{"AVAssetExportPreset640x480", "AVAssetExportPreset1280x720"}, {1280, 720}},
        {{"AVAssetExportPresetLowQuality", "AVAssetExportPresetMediumQuality", "AVAssetExportPresetHighestQuality"},
         {0, 0}},
        {{"AVAssetExportPreset1280x720", "AVAssetExportPreset1280x1024", "AVAssetExportPreset960x540"}, {1280, 720}},
        {{"AVAssetExportPreset1920x1080x", "xAVAssetExportPreset1920x1080", "AVAssetExportPreset1920", "AVAssetExportPreset640x480"},
         {640, 480}},
        {{"AVAssetExportPreset99999999999x5"}, {2147483647, 5}},
        {{}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(KxVideoConverter::maximumFrameSizeOfPresets(c.names), c.expected);
}

TEST(KxVideoConverter, WriterSettings) {
    const auto v = KxVideoConverter::videoSettings({320, 512}, 0);
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 512);
    EXPECT_EQ(v.averageBitRate, 1024000) << "bit rate 0 is the default";
    EXPECT_EQ(v.framesPerSecond, 10);
    EXPECT_EQ(v.profile, "baseline");
    EXPECT_EQ(v.level, 30);
    // A bit rate other than 0 is passed through unchanged.
    EXPECT_EQ(KxVideoConverter::videoSettings({320, 480}, 500000).averageBitRate, 500000);
    EXPECT_EQ(KxVideoConverter::audioSettings(22050).bitRate, 32000);
    EXPECT_EQ(KxVideoConverter::audioSettings(44100).bitRate, 128000);
    EXPECT_EQ(KxVideoConverter::audioSettings(44100).channels, 1);
}

TEST(KxVideoConverter, EncodingIsSupportedWhereTheWriterHasASizedPreset) {
    const auto largest = KxVideoConverter::maximumFrameSize();
    EXPECT_EQ(KxVideoConverter::KxdeviceSupportsVideoEncoding(),
              KxVideoConverter::softwareAvailable() && (largest.width != 0 || largest.height != 0));
    if (KxVideoConverter::softwareAvailable()) {
        EXPECT_GE(largest.width, 640);
    } else {
        EXPECT_EQ(largest, (KxVideoConverter::FrameSize{0, 0}));
    }
}

// 320 x 512 pixels in three bands: red rows 0-31, green rows 32-479, blue
// rows 480-511.
ui::ImagePtr bandedFrame() {
    // At scale 1.0 a point is a pixel, so the fill coordinates are also the pixel rows the tests
    // read.
    return ui::drawImage({320, 512}, true, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb255(255, 0, 0));
        ctx.fillRect({0, 0, 320, 32});
        ctx.setFillColor(ui::Color::rgb255(0, 255, 0));
        ctx.fillRect({0, 32, 320, 448});
        ctx.setFillColor(ui::Color::rgb255(0, 0, 255));
        ctx.fillRect({0, 480, 320, 32});
    });
}

bool near(ui::Color c, int r, int g, int b) {
    // Components run from 0 to 1 and may be off by 8 steps of 255: 0.97 passes for 255 (247.35),
    // 0.96 does not (244.8). Alpha is not compared.
    auto d = [](double v, int want) { return std::abs(v * 255 - want) <= 8; };
    return d(c.r, r) && d(c.g, g) && d(c.b, b);
}

TEST(KxVideoConverter, RectangleInBottomLeftCoordinatesCutsTheTopThatFallsOutside) {
    auto out = KxVideoConverter::resizedImage(*bandedFrame(), {320, 480}, {0, 0, 320, 512},
                                              ui::Transform::identity(), KxInterpolationQuality::Medium);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 320);
    EXPECT_EQ(out->pixelHeight(), 480);
    EXPECT_EQ(out->scale(), 1.0);
    // The frame is upright and its top 32 rows are gone: green at the top,
    // the blue band at the bottom.
    EXPECT_TRUE(near(out->pixelAt(160, 0), 0, 255, 0));
    // Output row y shows source row y + 32, so row 440 is source row 472, still green, and row 470
    // is source row 502, in the blue band.
    EXPECT_TRUE(near(out->pixelAt(160, 440), 0, 255, 0));
    EXPECT_TRUE(near(out->pixelAt(160, 470), 0, 0, 255));
    EXPECT_TRUE(near(out->pixelAt(160, 479), 0, 0, 255));
}

TEST(KxVideoConverter, HalfSizeIntoAnExactBitmap) {
    auto out = KxVideoConverter::resizedImage(*bandedFrame(), {160, 256}, {0, 0, 160, 256},
                                              ui::Transform::identity(), KxInterpolationQuality::Medium);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 160);
    EXPECT_EQ(out->pixelHeight(), 256);
    // The bands are halved to rows 0-15, 16-239 and 240-255. The rows read lie well inside them,
    // away from the edges where interpolation may mix colours.
    EXPECT_TRUE(near(out->pixelAt(80, 4), 255, 0, 0));
    EXPECT_TRUE(near(out->pixelAt(80, 128), 0, 255, 0));
    EXPECT_TRUE(near(out->pixelAt(80, 252), 0, 0, 255));
}

TEST(KxVideoConverter, EmptySizesGiveNothing) {
    auto frame = bandedFrame();
    EXPECT_FALSE(KxVideoConverter::resizedImage(*frame, {0, 480}, {0, 0, 1, 1}, ui::Transform::identity(),
                                                KxInterpolationQuality::Default));
    // Here the bitmap has a size but the rectangle has no width; either one being empty gives no
    // image.
    EXPECT_FALSE(KxVideoConverter::resizedImage(*frame, {10, 10}, {0, 0, 0, 10}, ui::Transform::identity(),
                                                KxInterpolationQuality::Default));
}

}  // namespace
