/*
 * Checks how the converter picks a frame size from export preset names and fills in the writer
 * settings, both with fixed inputs. The last test asks the machine itself, so its expectations
 * branch on softwareAvailable().
 */
#include <gtest/gtest.h>

#include "Classes/recording/KxVideoConverter.h"

namespace {

TEST(KxVideoConverter, TheLargestSizedPresetIsTheWidestFirst) {
    struct Case {
        std::vector<std::string> names;
        KxVideoConverter::FrameSize expected;
    };
    // A name counts when the preset prefix is followed by exactly width, "x" and height. In the
    // fourth case a trailing "x", a leading "x" and a missing height rule out the three 1920
    // names, which leaves 640x480. On equal widths the earlier name wins and height is not
    // compared, so 1280x720 beats 1280x1024. A width too large for an int is held at 2147483647.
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
    EXPECT_EQ(KxVideoConverter::videoSettings({320, 480}, 500000).averageBitRate, 500000);
    EXPECT_EQ(KxVideoConverter::audioSettings(22050).bitRate, 32000);
    EXPECT_EQ(KxVideoConverter::audioSettings(44100).bitRate, 128000);
    EXPECT_EQ(KxVideoConverter::audioSettings(44100).channels, 1);
}

TEST(KxVideoConverter, EncodingIsSupportedWhereTheWriterHasASizedPreset) {
    const auto largest = KxVideoConverter::maximumFrameSize();
    // A size of 0x0 means that no sized preset was found, so having the software is not enough for
    // support.
    EXPECT_EQ(KxVideoConverter::KxdeviceSupportsVideoEncoding(),
              KxVideoConverter::softwareAvailable() && (largest.width != 0 || largest.height != 0));
    if (KxVideoConverter::softwareAvailable()) {
        EXPECT_GE(largest.width, 640);
    } else {
        EXPECT_EQ(largest, (KxVideoConverter::FrameSize{0, 0}));
    }
}

}  // namespace
