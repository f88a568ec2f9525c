// The grid without a display installed: what a run without a screen sees.
#include <filesystem>

#include "GridFixture.h"
#include "platform/foundation/AppHome.h"
#include "platform/ui/Image.h"

namespace {

using zbtest::item;
using zbtest::json;

// Runs on the shared grid fixture, whose SetUp installs a display, so a test of the state without
// one has to take it out of the context itself.
class GridDisplayTest : public zbtest::GridTest {};

TEST_F(GridDisplayTest, WithoutADisplayTheScreenIsPortraitAndNoIconIsRead) {
    foundation::Context::current().remove<KxAppsGridDisplay>();
    useDevice("iphone-retina");
    ui::Application::shared().setStatusBarOrientation(ui::InterfaceOrientation::LandscapeLeft);  // not asked

    auto params = grid->gridUrlParameters("kxzibbo", false);
    EXPECT_EQ(params.value("w", ""), "320");
    EXPECT_EQ(params.value("h", ""), "480");
    EXPECT_EQ(params.value("ssc", ""), "2.0");

    // Nine items fill exactly one portrait page. Landscape pages of 8 would split them into 8 and
    // 1, so a count of 1 shows that the landscape orientation set above was not used.
    json list = json::array();
    for (int i = 0; i < 9; ++i)
        list.push_back(item("kx" + std::to_string(i), {{"iconUrl", "http://h/i" + std::to_string(i) + ".png"}}));
    parse({{"appGroups", json::array({{{"appGroupItems", list}}})}});
    EXPECT_EQ(grid->getGroupCount(), 1) << "portrait pages of 9";

    // A cached icon file stays unread; the file itself is still there.
    auto first = grid->allGridItems()[0];
    auto path = KxAppsGrid::imageCachePathForUrl(*first->iconURL());
    ASSERT_TRUE(path);
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
    // A real PNG is written, so the missing icon after the load can't be put down to a damaged
    // file.
    zbtest::writeFile(*path, ui::Image::blank(10, 10)->pngData());
    first->loadIconImageForIconUrl(false);
    EXPECT_FALSE(first->iconImage());
    EXPECT_EQ(first->cachedIconImageExists(), path);
    EXPECT_FALSE(KxAppsGrid::getGridImage(*first->iconURL(), nullptr));
    EXPECT_TRUE(grid->gridImageExistsOnDisk());
}

}  // namespace
