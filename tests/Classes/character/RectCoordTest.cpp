/*
 * Checks how rectangle lines are read and fitted to the device, and how an overlay sequence is put
 * together from a folder of images and a rectangle file. RectCoord parses one line and converts
 * the result by the device selected at the time of the call; SubAnimation pairs the images, sorted
 * by name, with the lines of the file meant for a phone or a tablet. The selected device is shared
 * state, so it has to be set before the call that depends on it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/character/RectCoord.h"
#include "Classes/character/SubAnimation.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "platform/foundation/DeviceProfile.h"
#include "support/TestSupport.h"

namespace {

void useDevice(const char* preset) { foundation::DeviceProfile::select(foundation::DeviceProfile::preset(preset)); }

}  // namespace

TEST(RectCoord, ReadsRectangleLines) {
    // A line needs four or five fields; with three or six the whole rectangle stays zero. Each
    // field is read as far as it is a number, so "2.25abc" gives 2.25 and "x" gives 0. A negative
    // width becomes 0 while a negative z is kept, and "def" must match exactly, without a trailing
    // space.
    struct Case {
        const char* line;
        ui::Rect rect;
        int z;
        bool def;
    } cases[] = {
        {"10,20,30,40", {10, 20, 30, 40}, 0, false},
        {"10,20,-30,40,3", {10, 20, 0, 40}, 3, false},
        {"def", {}, 0, true},
        {"10,20,30", {}, 0, false},
        {"1,2,3,4,5,6", {}, 0, false},
        {" 1.5,x,2.25abc, 4", {1.5, 0, 2.25, 4}, 0, false},
        {"1,2,3,4,-7", {1, 2, 3, 4}, -7, false},
        {"", {}, 0, false},
        {"def ", {}, 0, false},
    };
    for (const auto& c : cases) {
        RectCoord r(c.line);
        EXPECT_EQ(r.getRect(), c.rect) << c.line;
        EXPECT_EQ(r.zIndex(), c.z) << c.line;
        EXPECT_EQ(r.useDefault(), c.def) << c.line;
    }
}

TEST(RectCoord, UpscalesFromThe35InchLayoutOnlyOnThe4InchPhone) {
    const ui::Rect r{0, 0, 320, 480};
    useDevice("iphone5");
    // Both sides grow by 1.109375 (320 to 355, 480 to 532.5). The origin was 0, so -16 and 16 are
    // the pure shift.
    EXPECT_EQ(RectCoord::getUpscaledRect(r), (ui::Rect{-16, 16, 355, 532.5}));
    for (const char* other : {"iphone-retina", "iphone-low", "ipad", "ipad-retina"}) {
        useDevice(other);
        EXPECT_EQ(RectCoord::getUpscaledRect(r), r) << other;
    }
}

// On the iphone5 the preview of x = 128 is 71 - 53 = 18. The iphone-retina halves and then moves
// by -32 both ways: 128, 64 becomes 32, 0. Recording on these two just halves.
TEST(RectCoord, PreviewAndRecordingRectangles) {
    const RectCoord r("128,64,256,512");
    struct Case {
        const char* device;
        ui::Rect preview, rec;
    } cases[] = {
        {"ipad", {128, 64, 256, 512}, {128, 64, 256, 512}},
        {"iphone5", {128 * 0.5546875 - 53, 64 * 0.5546875, 256 * 0.5546875, 512 * 0.5546875}, {64, 32, 128, 256}},
        {"iphone-retina", {32, 0, 128, 256}, {64, 32, 128, 256}},
        {"iphone-low", {128, 64, 256, 512}, {128, 64, 256, 512}},
    };
    for (const auto& c : cases) {
        useDevice(c.device);
        EXPECT_EQ(r.getRect4Preview(), c.preview) << c.device;
        EXPECT_EQ(r.getRect4Rec(), c.rec) << c.device;
    }
}

TEST(SubAnimation, ReadsOverlayFramesAndTheirRectangles) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(KxStorageUtil::storegePath("Addons")) / "hat";
    fs::create_directories(folder);
    // Written out of order, with a "._" file and a text file among them, to show that frames are
    // sorted by name and that both strays are left out. The contents are no real images, so
    // listing frames must not depend on decoding them.
    for (const char* name : {"hat02.png", "hat00.png", "hat01.png", "._hat03.png", "notes.txt"})
        zbtest::writeFile(folder / name, "png");
    zbtest::writeFile(folder / "a-phone.csv", "1,2,3,4\n5,6,7,8\n");
    zbtest::writeFile(folder / "b-tablet.csv", "10,20,30,40\n");
    zbtest::writeFile(folder / "._c.csv", "9,9,9,9\n");

    SubAnimation phone("hat");
    // Asserted because the lines below dereference the frames.
    ASSERT_EQ(phone.subAnimationFrames().size(), 3u);
    EXPECT_EQ(phone.getFrameForIndex(0)->subAnimImgPath(), (folder / "hat00.png").string());
    EXPECT_EQ(phone.getFrameForIndex(2)->subAnimImgPath(), (folder / "hat02.png").string());
    EXPECT_EQ(phone.getFrameForIndex(0)->frame(), (ui::Rect{1, 2, 3, 4}));
    EXPECT_EQ(phone.getFrameForIndex(1)->frame(), (ui::Rect{5, 6, 7, 8}));
    EXPECT_EQ(phone.getFrameForIndex(2)->frame(), ui::Rect{});  // fewer lines than frames
    EXPECT_EQ(phone.getFrameForIndex(3), nullptr);
    EXPECT_EQ(phone.getFrameForIndex(-1), nullptr);

    useDevice("ipad");
    SubAnimation tablet("hat");
    ASSERT_EQ(tablet.subAnimationFrames().size(), 3u);
    EXPECT_EQ(tablet.getFrameForIndex(0)->frame(), (ui::Rect{10, 20, 30, 40}));
    EXPECT_EQ(tablet.getFrameForIndex(1)->frame(), ui::Rect{});

    // A tablet without its rectangle file, and a missing sequence.
    fs::remove(folder / "b-tablet.csv");
    // The phone's rectangle file is still in the folder, yet a tablet does not fall back on it:
    // the frames stay, with empty rectangles.
    EXPECT_EQ(SubAnimation("hat").getFrameForIndex(0)->frame(), ui::Rect{});
    EXPECT_TRUE(SubAnimation("none").subAnimationFrames().empty());
    EXPECT_EQ(SubAnimation().getFrameForIndex(0), nullptr);
}
