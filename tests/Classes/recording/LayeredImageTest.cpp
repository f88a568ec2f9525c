// The picture helpers of one recorded frame: a blank image of a colour, and
// one image drawn over another at a point with an alpha.
#include <gtest/gtest.h>

#include "Classes/recording/AnimLayeredImage.h"

namespace {

TEST(LayeredImageTest, ABlankImageIsItsColourAllOverAndAnEmptySizeIsNone) {
    const auto blank = AnimLayeredImage::makeBlankImage(ui::Color::rgb(1, 0, 0), ui::Size{8, 4});
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->size(), (ui::Size{8, 4}));
    // The first and last pixels and one in the middle; (7, 3) is the far corner of 8 x 4.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{7, 3}, std::pair{4, 2}}) {
        const ui::Color c = blank->pixelAt(x, y);
        EXPECT_NEAR(c.r, 1.0, 0.01);
        EXPECT_NEAR(c.g, 0.0, 0.01);
        EXPECT_NEAR(c.a, 1.0, 0.01);
    }
    // One bad side is enough: the height is valid in both calls, and a negative width is refused
    // like a zero one.
    EXPECT_FALSE(AnimLayeredImage::makeBlankImage(ui::Color::rgb(1, 0, 0), ui::Size{0, 4}));
    EXPECT_FALSE(AnimLayeredImage::makeBlankImage(ui::Color::rgb(1, 0, 0), ui::Size{-3, 4}));
}

TEST(LayeredImageTest, TheSecondImageIsBlendedAtItsPointWithItsAlpha) {
    const auto base = AnimLayeredImage::makeBlankImage(ui::Color::rgb(0, 0, 1), ui::Size{10, 10});
    const auto over = AnimLayeredImage::makeBlankImage(ui::Color::rgb(1, 1, 1), ui::Size{8, 8});
    // The 8 x 8 image placed at 5 would reach pixel 12, but the base ends at 9, so only pixels 5
    // to 9 each way are blended.
    const auto merged = AnimLayeredImage::mergeImage(base, over, ui::Point{5, 5}, 0.5);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->size(), base->size()) << "the first image's size";
    const ui::Color outside = merged->pixelAt(2, 2);
    EXPECT_NEAR(outside.r, 0.0, 0.01);
    EXPECT_NEAR(outside.b, 1.0, 0.01);
    const ui::Color inside = merged->pixelAt(6, 6);
    // Red is 0.5 * 1 + 0.5 * 0 = 0.5, while blue stays 0.5 * 1 + 0.5 * 1 = 1, since both images
    // have it in full.
    EXPECT_NEAR(inside.r, 0.5, 0.02) << "half white over blue";
    EXPECT_NEAR(inside.b, 1.0, 0.02);
    const ui::Color clipped = merged->pixelAt(9, 9);
    EXPECT_NEAR(clipped.r, 0.5, 0.02) << "the part inside the first image";

    // The first image is required, as the result takes its size from it; the second may be null.
    EXPECT_FALSE(AnimLayeredImage::mergeImage(nullptr, over, ui::Point{0, 0}, 1.0));
    const auto alone = AnimLayeredImage::mergeImage(base, nullptr, ui::Point{0, 0}, 1.0);
    ASSERT_TRUE(alone);
    EXPECT_NEAR(alone->pixelAt(6, 6).b, 1.0, 0.01) << "no second image draws nothing";
}

}  // namespace
