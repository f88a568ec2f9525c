#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/shell/WindowSnapshots.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A window whose colour changes on every frame for a second, then stays,
// then changes once more just before the run ends.
TEST(WindowSnapshotsTest, ChangedFramesAreWrittenAtMostTenAnAppSecond) {
    zbtest::TempDir dir;
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 40, 30));
    window->makeKeyAndVisible();
    auto& loop = foundation::RunLoop::main();
    WindowSnapshots snapshots(dir.path(), [&] { return window.get(); });
    snapshots.start();
    int frame = 0;
    auto timer = loop.scheduleTimer(1.0 / 60, true, [&] {
        ++frame;
        if (frame <= 60) window->setBackgroundColor(ui::Color::rgb255(frame * 4, 0, 0));
    });
    loop.runFor(3);
    loop.invalidate(timer);
    // 1 s of changes: the first frame and one every 0.1 s, never closer.
    auto names = zbtest::namesIn(dir.path());
    EXPECT_GE(names.size(), 11u);
    EXPECT_LE(names.size(), 12u);
    EXPECT_EQ(names.front(), "shot-0001-t0000.00.png");
    for (size_t i = 1; i < names.size(); ++i) {
        const double gap = std::stod(names[i].substr(11, 7)) - std::stod(names[i - 1].substr(11, 7));
        EXPECT_GE(gap, 0.0999) << names[i];
    }
    // Nothing changes for 2 s: nothing written.
    const size_t before = names.size();
    window->setBackgroundColor(ui::Color::rgb255(0, 0, 250));
    loop.runFor(0.01);
    window->setBackgroundColor(ui::Color::rgb255(0, 250, 0));
    // A change that came too soon is not lost: it is written at the end.
    snapshots.finish();
    names = zbtest::namesIn(dir.path());
    ASSERT_EQ(names.size(), before + 1);
    auto last = ui::Image::withContentsOfFile(dir.path() / names.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->pixelAt(5, 5), ui::Color::rgb255(0, 250, 0));
    EXPECT_EQ(snapshots.count(), static_cast<int>(names.size()));
}

}  // namespace
