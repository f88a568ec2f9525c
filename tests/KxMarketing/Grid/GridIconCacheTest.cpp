// The icon cache "GridCache": downloads from a loopback server, the names of
// the cache files, background loads of icons and the grid button image.
#include <filesystem>
#include <regex>

#include "GridFixture.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Digest.h"
#include "platform/ui/Image.h"

namespace {

using zbtest::item;
using zbtest::json;
namespace fs = std::filesystem;

// A loopback server plays the icon host and logs the requests, so a test can tell a download from
// a read of the cache by counting log lines. Results arrive through the main run loop, which the
// tests drive with waitFor instead of sleeping. The usual path is: parse a document with URLs of
// this server, ask an item or the grid for its image, wait, then compare the cache file, the
// notifications and the number of hits.
class GridIconCacheTest : public zbtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        // Both images are encoded before the server starts, because its handler reads them.
        png228 = ui::Image::blank(228, 228)->pngData();
        png80 = ui::Image::blank(80, 40)->pngData();
        // The handler knows the names after the retina rewrite, app114.png and gridbutton120.png.
        // The documents below say app57.png and gridbutton60.png, so a request sent without the
        // rewrite would get a 404.
        server.server.Get(R"(/icons/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::string name = req.matches[1];
            if (name == "app114.png" || name == "gridbutton120.png")
                res.set_content(png228, "image/png");
            else if (name == "small.png")
                res.set_content(png80, "image/png");
            else
                res.status = 404;
        });
        server.start();
    }
    // The order matters: requests and icon loads finish first, then the main loop runs what they
    // left behind, and only after that do the server and the fixture go away.
    void TearDown() override {
        // Nothing may be left running for the next test.
        waitFor([] { return KxAsyncHttpRequest::inFlightCount() == 0 && KxAppsGridItem::iconQueue().operationCount() == 0; });
        foundation::RunLoop::main().runUntilIdle();
        server.stop();
        GridTest::TearDown();
    }
    // Runs the main loop until the condition holds or 10 seconds have passed. The result says
    // which, so callers whose next lines depend on it wrap it in ASSERT_TRUE.
    static bool waitFor(const std::function<bool()>& done) { return foundation::RunLoop::main().runUntil(done, 10.0); }
    // Counts log lines that match the method and path exactly.
    int hitsOf(const std::string& path) {
        int n = 0;
        for (const auto& line : server.log())
            if (line == "GET " + path) ++n;
        return n;
    }

    std::string png228;
    std::string png80;
    zbtest::LoopbackServer server;
};

TEST_F(GridIconCacheTest, IconIsDownloadedCachedAndLoadedInTheBackground) {
    // The three items share one icon URL, so the first fills the cache and the other two must
    // manage with its file.
    parse({{"appGroups", json::array({{{"appGroupItems",
                                        json::array({item("kxa", {{"iconUrl", server.url("/icons/app57.png")}}),
                                                     item("kxb", {{"iconUrl", server.url("/icons/app57.png")}}),
                                                     item("kxc", {{"iconUrl", server.url("/icons/app57.png")}})})}}})}});
    auto a = grid->allGridItems()[0];
    const std::string url = server.url("/icons/app114.png");  // rewritten for the retina phone
    ASSERT_EQ(a->iconURL(), url);
    EXPECT_FALSE(a->cachedIconImageExists());

    // Keeps the sender of each notification as a bare address, which is enough to compare it with
    // the item.
    std::vector<const void*> changed;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGridItem::kIconChangedNotification, nullptr,
        [&](const foundation::Notification& n) { changed.push_back(n.object); });
    a->loadIconImageForIconUrl();
    ASSERT_TRUE(waitFor([&] { return a->iconImage() != nullptr; }));
    EXPECT_EQ(changed, std::vector<const void*>{a.get()});
    EXPECT_FALSE(a->loadingIconFromDisk());
    EXPECT_DOUBLE_EQ(a->iconImage()->size().width, 114.0);  // 228 pixels at scale 2
    EXPECT_EQ(hitsOf("/icons/app114.png"), 1);

    auto path = KxAppsGrid::imageCachePathForUrl(url);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(KxAppsGrid::imageCacheFilePath()));
    // The digest is taken over the rewritten URL, not over the app57.png of the document.
    EXPECT_EQ(fs::path(*path).filename(), security::sha1Hex(url) + ".png");
    EXPECT_EQ(zbtest::readFile(*path), png228);
    EXPECT_EQ(a->cachedIconImageExists(), path);

    // Another item of the same icon: read from the cache, at once or in the
    // background; no second download.
    auto b = grid->allGridItems()[1];
    // With false the icon is read before the call returns, so the next line checks it without
    // running the loop.
    b->loadIconImageForIconUrl(false);
    ASSERT_TRUE(b->iconImage());
    auto c = grid->allGridItems()[2];
    c->preloadIconImageFromDisk();
    ASSERT_TRUE(waitFor([&] { return c->iconImage() != nullptr; }));
    EXPECT_EQ(hitsOf("/icons/app114.png"), 1);
    // Three items now have their icon but two notices came: one from the first item, so just one
    // of the two cache reads posted.
    EXPECT_EQ(changed.size(), 2u);

    // A loaded icon is not loaded again.
    a->loadIconImageForIconUrl();
    a->preloadIconImageFromDisk();
    // The flag would be set if either call above had started another read from disk.
    EXPECT_FALSE(a->loadingIconFromDisk());
}

TEST_F(GridIconCacheTest, FailedDownloadsAndDamagedFilesLeaveNoIcon) {
    parse({{"appGroups", json::array({{{"appGroupItems",
                                        json::array({item("kxa", {{"iconUrl", server.url("/icons/missing.png")}}),
                                                     item("kxb", {{"iconUrl", server.url("/icons/damaged.png")}}),
                                                     item("kxc", {{"iconUrl", "x"}})})}}})}});
    auto missing = grid->allGridItems()[0];
    missing->loadIconImageForIconUrl();
    // The server logs a request before it answers, so the hit alone does not show that the answer
    // was dealt with; the in-flight count of 0 adds that.
    ASSERT_TRUE(waitFor([&] { return hitsOf("/icons/missing.png") == 1 && KxAsyncHttpRequest::inFlightCount() == 0; }));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(missing->iconImage());
    EXPECT_FALSE(missing->cachedIconImageExists());  // an error answer never lands in the cache

    auto damaged = grid->allGridItems()[1];
    auto path = KxAppsGrid::imageCachePathForUrl(*damaged->iconURL());
    // The file lies under the name the item looks for, so the load finds it and fails at decoding,
    // not at a missing file.
    zbtest::writeFile(*path, "not an image");
    damaged->preloadIconImageFromDisk();
    EXPECT_TRUE(damaged->loadingIconFromDisk());
    ASSERT_TRUE(waitFor([] { return KxAppsGridItem::iconQueue().operationCount() == 0; }));
    // An empty queue means the reading is done, but its result may still wait on the main loop; it
    // has to run before the missing icon proves anything.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(damaged->iconImage());
    // The load stays pending: no further load of it in this run.
    EXPECT_TRUE(damaged->loadingIconFromDisk());
    damaged->loadIconImageForIconUrl();
    // The pending flag makes the call above return without queueing an operation.
    EXPECT_EQ(KxAppsGridItem::iconQueue().operationCount(), 0u);

    // A URL too short to load.
    grid->allGridItems()[2]->loadIconImageForIconUrl();
    EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
}

TEST_F(GridIconCacheTest, IconQueueRunsFourAtATime) {
    EXPECT_EQ(KxAppsGridItem::iconQueue().maxConcurrentOperationCount(), 4);
    // Twelve items at once all end up with their icons.
    json items = json::array();
    // The name small.png holds no number for the retina rewrite to change, so the request goes out
    // under the name the handler knows.
    for (int i = 0; i < 12; ++i) items.push_back(item("kx" + std::to_string(i), {{"iconUrl", server.url("/icons/small.png")}}));
    parse({{"appGroups", json::array({{{"appGroupItems", items}}})}});
    grid->allGridItems()[0]->loadIconImageForIconUrl(false);
    // The first item's download must be in the cache before the preloads start, since they read
    // from disk. With twelve items and a limit of four, some loads have to wait their turn.
    ASSERT_TRUE(waitFor([&] { return grid->allGridItems()[0]->cachedIconImageExists().has_value(); }));
    for (const auto& it : grid->allGridItems()) it->preloadIconImageFromDisk();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& it : grid->allGridItems())
            if (!it->iconImage()) return false;
        return true;
    }));
    EXPECT_DOUBLE_EQ(grid->allGridItems()[5]->iconImage()->size().width, 80.0);  // not above 100 points
}

// Whatever the server names, the cache file is a digest-named file directly
// inside "GridCache", or there is none.
TEST_F(GridIconCacheTest, CacheNamesNeverLeaveGridCache) {
    // Forty hex digits of a SHA-1, an optional "@2x", then an optional extension of one to five
    // letters or digits. No slash can match, and a dot can only start the extension.
    const std::regex name("^[0-9a-f]{40}(@2x)?(\\.[A-Za-z0-9]{1,5})?$");
    const fs::path folder = KxAppsGrid::imageCacheFilePath();
    struct Case {
        std::string url;
        std::optional<std::string> suffix;  // after the digest; none: no cache file
    };
    std::vector<Case> cases = {
        {"http://h.example/icons/a.png", ".png"},
        {"http://h.example/icons/icon@2x.png", "@2x.png"},
        {"http://h.example/icons/icon.PNG?v=1", ".PNG"},
        {"http://h.example/a/../../../etc/passwd", ""},
        {"http://h.example/..", ""},
        {"http://h.example/../..", ""},
        {"http://h.example/%2e%2e%2f%2e%2e%2fescape.png", ".png"},
        {"http://h.example/..%2F..%2Fescape", ""},
        {"http://h.example/icons/.hidden", ""},
        {"http://h.example/icons/x.verylongext", ""},
        {"http://h.example/icons/x.p/g", ""},
        {"http://h.example/icons/", ""},
        {"http://h.example/a.png?name=/../../y.png", ".png"},
        {"../../outside.png", ".png"},
        {"/etc/passwd", ""},
        {"http://h.example/", std::nullopt},
        {"http://h.example", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) {
        auto path = KxAppsGrid::imageCachePathForUrl(c.url);
        if (!c.suffix) {
            EXPECT_FALSE(path) << c.url;
            continue;
        }
        ASSERT_TRUE(path) << c.url;
        fs::path p(*path);
        EXPECT_EQ(p.parent_path(), folder) << c.url;
        EXPECT_TRUE(std::regex_match(p.filename().string(), name)) << c.url << " -> " << *path;
        // The digest covers the whole URL as given, query included, so two URLs that differ in
        // "?v=1" get separate files.
        EXPECT_EQ(p.filename().string(), security::sha1Hex(c.url) + *c.suffix) << c.url;
        // Resolves dots and links on both sides, since the cache folder may itself be reached
        // through a link; weakly_canonical also accepts a file that does not exist yet.
        EXPECT_EQ(fs::weakly_canonical(p).parent_path(), fs::weakly_canonical(folder)) << c.url;
    }
}

// Answers yes when asked whether it takes the callback, and counts the calls.
class ButtonDelegate : public KxAppsGridDelegate {
public:
    bool respondsToGridIconIsAvailable() const override { return true; }
    void gridIconIsAvailable() override { ++calls; }
    int calls = 0;
};

TEST_F(GridIconCacheTest, GridButtonImageIsDownloadedOnceAndTheDelegateTold) {
    // The web grid URL is needed here: without one the grid button counts as disabled and there is
    // nothing to fetch.
    parse({{"gridHtmlUrl", "http://grid.example/"},
           {"appGroups", json::array({{{"appGroupItems", json::array({item("kxzibbo", {{"gridButtonUrl",
                                                                                         server.url("/icons/gridbutton60.png")}})})}}})}});
    auto delegate = std::make_shared<ButtonDelegate>();
    grid->setDelegate(delegate);
    int changed = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridButtonIconChangedNotification, nullptr, [&](const foundation::Notification&) { ++changed; });

    EXPECT_FALSE(grid->getGridButtonCachedPath() && fs::exists(*grid->getGridButtonCachedPath()));
    // Nothing is cached yet, so the call returns no image and starts the download that the next
    // line waits for.
    EXPECT_EQ(grid->getGridItemButtonImage(), nullptr);
    ASSERT_TRUE(waitFor([&] { return changed == 1; }));
    EXPECT_EQ(delegate->calls, 0);  // 0.01 s later on the main loop
    foundation::RunLoop::main().runFor(0.01);
    EXPECT_EQ(delegate->calls, 1);

    const std::string url = server.url("/icons/gridbutton120.png");
    EXPECT_EQ(grid->getGridButtonCachedPath(), KxAppsGrid::imageCachePathForUrl(url));
    EXPECT_EQ(zbtest::readFile(*grid->getGridButtonCachedPath()), png228);
    // The finished download does not set this flag. Asking for the image again finds the file, and
    // that sets it.
    EXPECT_FALSE(grid->gridImageExistsOnDisk());
    auto image = grid->getGridItemButtonImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 228);
    EXPECT_TRUE(grid->gridImageExistsOnDisk());
    // Clears the flag so that the next call has to set it again. Called with false, it returns no
    // image but still notes that the file exists.
    grid->setGridImageExistsOnDisk(false);
    EXPECT_EQ(grid->getGridItemButtonImage(grid->allGridItems(), false), nullptr);  // not read, but there
    EXPECT_TRUE(grid->gridImageExistsOnDisk());
    EXPECT_EQ(hitsOf("/icons/gridbutton120.png"), 1);

    // A delegate gone before its turn is not called.
    grid->notifyGridButtonChanged();
    delegate.reset();
    foundation::RunLoop::main().runFor(0.01);
    EXPECT_EQ(changed, 2);
}

TEST_F(GridIconCacheTest, FailedGridButtonDownloadNotifiesNothing) {
    parse({{"gridHtmlUrl", "http://grid.example/"},
           {"appGroups", json::array({{{"appGroupItems",
                                        json::array({item("kxzibbo", {{"gridButtonUrl", server.url("/icons/none.png")}})})}}})}});
    int changed = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridButtonIconChangedNotification, nullptr, [&](const foundation::Notification&) { ++changed; });
    // The returned image doesn't matter here; the call is made to start the download.
    grid->getGridItemButtonImage();
    ASSERT_TRUE(waitFor([&] { return hitsOf("/icons/none.png") == 1 && KxAsyncHttpRequest::inFlightCount() == 0; }));
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(changed, 0);
    // The path follows from the URL and exists as a name even after a failed download, so it can
    // be dereferenced; the file must be absent.
    EXPECT_FALSE(fs::exists(*grid->getGridButtonCachedPath()));
}

}  // namespace
