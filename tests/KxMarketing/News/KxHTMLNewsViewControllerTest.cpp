/*
 * Drives the HTML news screen through the news object of the fixture while a local HTTP server
 * plays the container host, the page host, the store and a redirecting site. A test sets the
 * digest, the zip bytes and the hold flags first, because asking for a screen starts its load at
 * once, and then turns the run loop until the screen is ready, has failed or has closed. Results
 * are read from the loaded URL, the cache folder, the request counters, the opened links and the
 * error reports. A held route blocks at the server's gate until the test opens it, which lets a
 * test act while a request is under way.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "KxMarketing/Utils/KxURLUtils.h"
#include "support/NewsFixture.h"
#include "support/ArchiveFixtures.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Placing.h"
#include "platform/services/ui/StoreProductSheet.h"
#include "tools/skins/Skins.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Whether `path` names what the screen stages a container under beside the
// cache folder (its folder, its zip): the files module's staged names.
bool isStaging(const fs::path& path) {
    // A cache folder named "cache" gives the prefix ".cache.", then the staged tag, then "-";
    // whatever follows the dash is left open, so a staged folder and a staged zip both match.
    const std::string prefix = "." + fs::path(KxHTMLNewsViewController::cacheFolderPath()).filename().string() + "." +
                               foundation::kStagedTag + "-";
    // With start position 0, rfind can match at the very beginning and nowhere else, so this is a
    // plain "starts with" test.
    return path.filename().string().rfind(prefix, 0) == 0;
}

class KxHTMLNewsViewControllerTest : public zbtest::NewsTest {
protected:
    // The handlers run on the server's threads, not on the test's, which is why the counters and
    // flags they share with the tests are atomic and the zip bytes have a mutex.
    void addRoutes() override {
        server.server.Get(R"(/news/([0-9a-f]+)\.zip)", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the gate, so a test that sees the count reach 1 knows the request has
            // arrived and, with holdZip set, that no answer can go out yet.
            ++zipRequests;
            if (holdZip) server.gate.wait("zip");
            // The lock is taken after the gate, so a held request does not keep serveZip from
            // swapping the bytes.
            std::lock_guard<std::mutex> lock(zipMutex);
            res.set_content(zipBytes, "application/zip");
        });
        server.server.Get("/slow/index.html", [this](const httplib::Request&, httplib::Response& res) {
            server.gate.wait("slow");
            res.set_content("<html>late</html>", "text/html");
        });
        server.server.Get("/store/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            storeIds.push_back(req.get_param_value("id"));
            if (holdStore) server.gate.wait("store");
            res.set_content(R"({"resultCount":1,"results":[{"trackName":"Cat Game","trackId":12345}]})",
                            "application/json");
        });
        // Step n points to step n + 1, so /r/1 leads to /r/2 and so on without end; the client's
        // own limit is what has to stop the chain.
        server.server.Get(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            ++redirectRequests;
            int n = std::stoi(req.matches[1].str());
            res.status = 302;
            res.set_header("Location", "/r/" + std::to_string(n + 1));
        });
    }
    void SetUp() override {
        NewsTest::SetUp();
        KxSessionCounter::increaseCountDidEnterForeground();
    }

    // A container whose index.html holds `index`.
    void serveZip(const std::string& index) {
        // The process id keeps test processes that run side by side from writing over each other's
        // zip.
        fs::path tmp = fs::temp_directory_path() / ("news-zip-" + std::to_string(::getpid()) + ".zip");
        fixtures::writeZip(tmp, {{"index.html", index}, {"img/a.txt", "asset"}});
        std::ifstream in(tmp, std::ios::binary);
        // A request from an earlier screen may still be reading the bytes on a server thread, so
        // they are replaced under the lock.
        std::lock_guard<std::mutex> lock(zipMutex);
        zipBytes.assign(std::istreambuf_iterator<char>(in), {});
        fs::remove(tmp);
    }
    static std::string cacheIndex() { return (fs::path(KxHTMLNewsViewController::cacheFolderPath()) / "index.html").string(); }
    // A file that cannot be opened reads as an empty string, so a missing page shows up as a
    // failed comparison and not as an exception.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The news object keeps its own reference to the screen returned here, and a later call
    // replaces it; a test that wants the screen destroyed must deal with both references.
    std::shared_ptr<KxHTMLNewsViewController> newScreen() {
        news().loadHTMLNewsWithNewsItem(KxNewsItem::newsItemWithDictionary(pageItem("100")));
        return news().newsHTMLView();
    }
    std::shared_ptr<KxHTMLNewsViewController> readyScreen() {
        auto screen = newScreen();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; after a timeout the caller still gets the screen, though not ready.
        EXPECT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); }));
        return screen;
    }
    // Needs a ready screen, since the news object must report pending news before it can show it.
    // Running for the transition's length makes the caller's timings start from the end of the
    // presentation.
    void present(const std::shared_ptr<KxHTMLNewsViewController>& screen) {
        ASSERT_TRUE(news().hasPendingNewsToShow());
        news().showPendingNews(mainScreen);
        foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
        ASSERT_EQ(mainScreen->presentedViewController(), screen.get());
    }

    std::atomic<int> zipRequests{0};
    std::atomic<int> redirectRequests{0};
    std::atomic<bool> holdZip{false};
    std::atomic<bool> holdStore{false};
    std::vector<std::string> storeIds;
    std::mutex zipMutex;
    std::string zipBytes;
};

TEST_F(KxHTMLNewsViewControllerTest, ACachedContainerLoadsTheLocalPageWithTheNetworkQuery) {
    fs::create_directories(KxHTMLNewsViewController::cacheFolderPath());
    std::ofstream(cacheIndex()) << "<html>cached page</html>";
    // The digest is that of the unpacked index.html, not of the zip, so it can be taken from the
    // file just written.
    grid->setNewsZIPIndexSHA1(*KxURLUtils::sha1StringForFile(cacheIndex()));
    auto screen = newScreen();
    // The expected query comes from the screen's own parameters for the network page, so the next
    // check proves that the local page gets the same ones.
    auto query = KxURLUtils::getUrlParamsString(*screen->getIndexUrlWithParams(pageUrl()));
    ASSERT_TRUE(query);
    // Checked before the run loop turns: with a valid cached page, the local URL is chosen during
    // the call that creates the screen.
    EXPECT_EQ(screen->loadedUrl(), "file://" + cacheIndex() + "?" + *query);
    EXPECT_NE(query->find("landscape=false"), std::string::npos);
    EXPECT_NE(query->find("&sessions=3&cacheDuration="), std::string::npos) << "reporting is on; the item came in session 0";
    ASSERT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); }));
    // Neither the container nor the network page was requested, so the ready state came from the
    // cache alone.
    EXPECT_EQ(zipRequests, 0);
    EXPECT_TRUE(paths("/news/index.html").empty());
}

TEST_F(KxHTMLNewsViewControllerTest, OnlyAContainerWhosePageMatchesTheDigestIsUsed) {
    // The digest belongs to the "right" page, so the first container served below unpacks properly
    // but fails the comparison.
    grid->setNewsZIPIndexSHA1(KxURLUtils::sha1StringWithString("<html>right</html>"));
    fs::create_directories(KxHTMLNewsViewController::cacheFolderPath());
    // The folder holds a file but no index.html, so it does not count as a cached container and a
    // download is needed.
    std::ofstream(fs::path(KxHTMLNewsViewController::cacheFolderPath()) / "stale.txt") << "old";

    // A wrong page: reported, nothing reaches the cache, the page comes from
    // the network.
    serveZip("<html>wrong</html>");
    auto screen = newScreen();
    ASSERT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); }));
    EXPECT_EQ(zipRequests, 1);
    // Finding the prefix at position 0 ties down the page's address while leaving the query after
    // the "?" free.
    EXPECT_EQ(screen->loadedUrl()->rfind(pageUrl() + "?", 0), 0u);
    EXPECT_FALSE(fs::exists(cacheIndex()));
    EXPECT_FALSE(fs::exists(fs::path(KxHTMLNewsViewController::cacheFolderPath()) / "stale.txt"))
        << "a folder without a valid page is emptied";
    EXPECT_EQ(reports({"error"}), Strings{"error zip-extract-error"});

    // The right page moves into the cache and is what loads.
    serveZip("<html>right</html>");
    // A new screen is needed for the second try; the first one has already settled on the network
    // page.
    screen = newScreen();
    ASSERT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); }));
    EXPECT_EQ(readFile(cacheIndex()), "<html>right</html>");
    EXPECT_EQ(screen->loadedUrl()->rfind("file://" + cacheIndex() + "?", 0), 0u);
    auto leftovers = 0;
    // The parent is searched because staged names lie beside the cache folder, not in it.
    for (auto& e : fs::directory_iterator(fs::path(KxHTMLNewsViewController::cacheFolderPath()).parent_path()))
        if (isStaging(e.path())) ++leftovers;
    EXPECT_EQ(leftovers, 0);
}

// A checked container that cannot take the cache folder's place (its rename
// fails) leaves what the folder held: here the same page, which another
// download put there meanwhile, and which then loads.
TEST_F(KxHTMLNewsViewControllerTest, AContainerThatCannotMoveInLeavesTheCacheFolderAsItWas) {
    grid->setNewsZIPIndexSHA1(KxURLUtils::sha1StringWithString("<html>right</html>"));
    serveZip("<html>right</html>");
    // Holding the answer gives the test time to put a page into the cache folder after the screen
    // has found it without one and asked for the zip.
    holdZip = true;
    const fs::path folder = KxHTMLNewsViewController::cacheFolderPath();
    int refused = 0;
    // Only the move from a staged name to the cache folder is refused, with EIO; other renames go
    // through and return 0 or errno, the result form this hook has to keep.
    foundation::setRenameFunctionForTesting([&](const fs::path& from, const fs::path& to) {
        if (to == folder && isStaging(from)) {
            ++refused;
            return EIO;
        }
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    auto screen = newScreen();
    // The page must be written after the request has arrived; written earlier, it would count as a
    // valid cache and no download would start.
    ASSERT_TRUE(runUntil([&] { return zipRequests == 1; }));
    // An ofstream creates no directories, so the cache folder has to exist by this point.
    std::ofstream(cacheIndex()) << "<html>right</html>";
    server.gate.open("zip");
    ASSERT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); }));
    // Exactly one refused move shows that the swap was really tried, and that it was not tried
    // again after the failure.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(readFile(cacheIndex()), "<html>right</html>");
    // The container failed, yet the local page loads: the folder is looked at again after the
    // failed move, and its page matches the digest.
    EXPECT_EQ(screen->loadedUrl()->rfind("file://" + cacheIndex() + "?", 0), 0u);
    EXPECT_EQ(reports({"error"}), Strings{"error zip-extract-error"});
    for (auto& e : fs::directory_iterator(folder.parent_path()))
        EXPECT_FALSE(isStaging(e.path())) << e.path();
    // The hook refers to local variables of this test, so it has to be gone before they are.
    foundation::setRenameFunctionForTesting(nullptr);
}

TEST_F(KxHTMLNewsViewControllerTest, ADigestThatIsNotFortyHexDigitsMeansNoContainer) {
    // One bad value looks like a path, one has 6 digits, one has the right length in letters
    // outside the hex range, and the last has 39 good digits and a slash. Length and alphabet must
    // both be right, for every character.
    for (std::string bad : Strings{"../../../../tmp/x", "ABCDEF", std::string(40, 'g'), std::string(39, 'a') + "/"}) {
        SCOPED_TRACE(bad);
        grid->setNewsZIPIndexSHA1(bad);
        auto screen = newScreen();
        EXPECT_EQ(screen->loadedUrl()->rfind(pageUrl() + "?", 0), 0u);
    }
    // Work still in the queue is finished first, so that a late container request would be counted
    // too.
    drain();
    EXPECT_EQ(zipRequests, 0);
}

TEST_F(KxHTMLNewsViewControllerTest, AReleasedScreenCancelsItsDownload) {
    grid->setNewsZIPIndexSHA1(KxURLUtils::sha1StringWithString("<html>right</html>"));
    serveZip("<html>right</html>");
    holdZip = true;
    auto screen = newScreen();
    ASSERT_TRUE(runUntil([&] { return zipRequests == 1; }));
    EXPECT_TRUE(screen->isDownloadingContainer());
    // An item with nothing but a timestamp has no page, so loading it makes the news object drop
    // the old screen.
    news().loadHTMLNewsWithNewsItem(KxNewsItem::newsItemWithDictionary(json{{"timestamp", "1"}}));  // replaces it
    std::weak_ptr<KxHTMLNewsViewController> weak = screen;
    screen.reset();
    // With the news object's reference and the local one gone, the screen must die at once; a
    // download holding a strong reference would keep it alive.
    EXPECT_TRUE(weak.expired());
    // The answer now released carries the right page, which a living screen would have moved into
    // the cache, so a missing index.html shows that the download was given up.
    server.gate.open("zip");
    drain();
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_FALSE(fs::exists(cacheIndex()));
}

TEST_F(KxHTMLNewsViewControllerTest, Links) {
    // Before the first load a click stays inside the page.
    auto early = newScreen();
    net::URLRequest click;
    click.url = "http://elsewhere.example/x";
    EXPECT_TRUE(early->shouldStartLoad(*early->htmlWebView(), click, web::NavigationType::LinkClicked));

    // A link without a target is ignored: nothing loads, opens or closes.
    auto blank = readyScreen();
    net::URLRequest empty;
    // Refused like an outgoing link, but without closing the screen, unlike the refused links in
    // the table below.
    EXPECT_FALSE(blank->shouldStartLoad(*blank->htmlWebView(), empty, web::NavigationType::LinkClicked));
    EXPECT_FALSE(blank->didCloseView());
    EXPECT_FALSE(blank->isRedirectUrl(std::nullopt));
    EXPECT_TRUE(opened->empty());

    struct LinkCase {
        std::string url;
        web::NavigationType type;
        bool loadsInside;
        Strings opened;
        Strings inApp;
    };
    using T = web::NavigationType;
    // The type matters as much as the URL: an ordinary address loads inside for Other but goes
    // outside on a click. The "kxurl" prefix sends an Other navigation outside with the prefix cut
    // off, while "kxurl" with nothing after it stays inside. Clicked ftp and file links open
    // nowhere, yet the screen still closes.
    const std::vector<LinkCase> cases = {
        {"kxurl", T::Other, true, {}, {}},
        {"http://elsewhere.example/page", T::Other, true, {}, {}},
        {"kxurlhttp://elsewhere.example/a", T::Other, false, {"http://elsewhere.example/a"}, {}},
        {"http://elsewhere.example/b", T::LinkClicked, false, {"http://elsewhere.example/b"}, {}},
        {"http://apps.storefront.example/app/id12345?KxInApp=0", T::LinkClicked, false,
         {"http://apps.storefront.example/app/id12345?KxInApp=0"}, {}},
        {"mailto:cat@example.com", T::LinkClicked, false, {"mailto:cat@example.com"}, {}},
        {"kxzibbo://info/page", T::LinkClicked, false, {}, {"kxzibbo://info/page"}},
        {"ftp://files.example/f", T::LinkClicked, false, {}, {}},
        {"file:///etc/passwd", T::LinkClicked, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Both lists outlive the single case, so they are emptied to keep one case's links out of
        // the next comparison.
        opened->clear();
        delegate->inAppLinks.clear();
        // A fresh screen for each case, because most of the links close the one they are tried on.
        auto screen = readyScreen();
        net::URLRequest request;
        request.url = c.url;
        EXPECT_EQ(screen->shouldStartLoad(*screen->htmlWebView(), request, c.type), c.loadsInside);
        foundation::RunLoop::main().runFor(0.5);
        EXPECT_EQ(*opened, c.opened);
        EXPECT_EQ(delegate->inAppLinks, c.inApp);
        EXPECT_EQ(screen->didCloseView(), !c.loadsInside);
    }
}

TEST_F(KxHTMLNewsViewControllerTest, AMakerRedirectChainStopsAtFiveRequests) {
    auto screen = readyScreen();
    screen->openUrlWithKxInAppRedirect(base() + "/r/1");
    // The activity view is up while the chain is being followed, before any answer has come in.
    EXPECT_TRUE(screen->activityView() && screen->activityView()->superview());
    ASSERT_TRUE(runUntil([&] { return !opened->empty(); }));
    // The requests are /r/1 to /r/5; the fifth answer names /r/6, which is opened outside without
    // being fetched.
    EXPECT_EQ(redirectRequests, 5);
    EXPECT_EQ(*opened, Strings{base() + "/r/6"});
    EXPECT_TRUE(screen->didCloseView());

    opened->clear();
    screen = readyScreen();
    screen->openUrlWithKxInAppRedirect(base() + "/r/1?KXNOREDIRECTINAPP=1");
    EXPECT_EQ(*opened, Strings{base() + "/r/1?KXNOREDIRECTINAPP=1"}) << "opened at once";
    // Still 5 from the first half: the marker in the query skips the chain, so the server sees no
    // further request.
    EXPECT_EQ(redirectRequests, 5);
}

TEST_F(KxHTMLNewsViewControllerTest, TheCloseButtonFadesInOneSecondAfterTheScreenAppeared) {
    auto screen = readyScreen();
    present(screen);
    EXPECT_EQ(screen->htmlWebView()->evaluatedScripts(), Strings{"iOSinit()"});
    ui::Button* close = screen->btnClose();
    ASSERT_TRUE(close);
    // The second runs from the end of the transition, which present has already waited out: hidden
    // at 0.99 s, shown at 1.01 s, fully opaque 0.25 s later.
    foundation::RunLoop::main().runFor(0.99);
    EXPECT_TRUE(close->isHidden());
    foundation::RunLoop::main().runFor(0.02);
    EXPECT_FALSE(close->isHidden());
    foundation::RunLoop::main().runFor(0.25);
    EXPECT_DOUBLE_EQ(close->alpha(), 1.0);
    // The right edge meets the page's right edge and the top is 0, so the button sits in the upper
    // right corner.
    EXPECT_EQ(close->frame().x() + close->frame().width(), screen->getWebViewFrame().width());
    EXPECT_EQ(close->frame().y(), 0);
}

TEST_F(KxHTMLNewsViewControllerTest, StoreLinksOpenInTheSheetOrOutsideAfter30Seconds) {
    // Sends the sheet's lookup to the local /store/lookup route; it has to be set before the first
    // store link is opened.
    foundation::Config::shared().setValue(services::StoreProductSheet::kBaseURLSetting, base() + "/store");
    const std::string link = "http://apps.storefront.example/app/id12345";
    auto screen = readyScreen();
    present(screen);
    EXPECT_TRUE(screen->openUrlInTheAppStoreView(link));
    ASSERT_TRUE(runUntil([&] { return screen->presentedViewController() != nullptr; }));
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(screen->presentedViewController(), screen->appStoreView().get());
    // The lookup id is the number in the path, so "id12345" is asked for as "12345".
    EXPECT_EQ(storeIds, Strings{"12345"});
    EXPECT_TRUE(opened->empty());
    EXPECT_FALSE(screen->didCloseView());
    screen->appStoreView()->finish();
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // Finishing the sheet also drops it, which leaves the screen free to open another one below.
    EXPECT_FALSE(screen->appStoreView());

    // A store that does not answer: after 30 s the link opens outside and
    // the screen closes.
    holdStore = true;
    EXPECT_TRUE(screen->openUrlInTheAppStoreView(link + "?at=aff1"));
    // The time is run on only once the lookup is held at the gate, so the limit is met by a
    // request truly waiting for its answer. The checks at 29.9 s and 30.1 s lie on either side of
    // it.
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    foundation::RunLoop::main().runFor(29.9);
    EXPECT_TRUE(opened->empty());
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(*opened, Strings{link + "?at=aff1"});
    EXPECT_TRUE(screen->didCloseView());
    EXPECT_FALSE(screen->appStoreView());
    // Frees the waiting server thread, and shows that an answer coming after the limit brings no
    // sheet back.
    server.gate.open("store");
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(mainScreen->presentedViewController(), nullptr);
}

TEST_F(KxHTMLNewsViewControllerTest, APageThatNeverAnswersFailsAfter120Seconds) {
    json item = pageItem("100");
    item["fullScreenNewsHtmlUrl"] = base() + "/slow/index.html";
    // Marks a check as running by hand, so that the failure has something to end; the flag is
    // checked before and after the limit.
    KxNews::setNewsCheckStarted();
    news().loadHTMLNewsWithNewsItem(KxNewsItem::newsItemWithDictionary(item));
    auto screen = news().newsHTMLView();
    ASSERT_TRUE(runUntil([&] { return server.gate.waiting() == 1; }));
    // 119.9 s is still within the limit, and the next 0.2 s pass it at 120.1 s.
    foundation::RunLoop::main().runFor(119.9);
    EXPECT_FALSE(screen->isLoadError());
    EXPECT_TRUE(news().isNewsCheckInProgress());
    foundation::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(screen->isLoadError());
    EXPECT_FALSE(screen->isReadyToDisplay());
    EXPECT_FALSE(news().isNewsCheckInProgress()) << "a failed page ends the news check";
    server.gate.open("slow");
    EXPECT_EQ(reports({"error"}), Strings{"error cdn-load"});
    EXPECT_FALSE(news().hasPendingNewsToShow());
}

// The news screen over the main screen on a phone and a tablet, close button
// shown; written to ZB_UI_SNAPSHOT_DIR when it names a folder.
TEST_F(KxHTMLNewsViewControllerTest, SnapshotsOnPhoneAndTablet) {
    zbtest::TempDir resources;
    if (auto drawn = zibboskins::writeSkins(resources.path()); drawn.isError()) FAIL() << drawn.error().message;
    // Copied before the resource folder is switched, because afterwards resources() would name the
    // new folder, which has no Info.plist of its own yet.
    fs::copy_file(foundation::AppHome::resources() / "Info.plist", resources.path() / "Info.plist");
    foundation::AppHome::setResources(resources.path());
    for (const char* device : {"iphone5", "ipad"}) {
        SCOPED_TRACE(device);
        // The device is chosen before the window is made, since the window takes its size from the
        // screen's bounds.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        // Images cached by name for the previous device would otherwise be used again on this one.
        ui::Image::clearNamedCache();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        mainScreen = std::make_shared<ui::ViewController>();
        mainScreen->view()->setBackgroundColor(ui::Color::rgb255(92, 160, 210));
        window->setRootViewController(mainScreen);
        // The phone's pass has already shown news; its display state is cleared so that the
        // tablet's pass can show it again.
        news().resetNewsDisplayState();
        auto screen = readyScreen();
        present(screen);
        // Past the one second delay and the 0.25 s fade, 1.25 s together, so the button is opaque
        // in the picture.
        foundation::RunLoop::main().runFor(1.3);
        auto shot = ui::Renderer::renderWindow(*window);
        ASSERT_TRUE(shot);
        const double s = shot->scale();
        const ui::Rect web = screen->getWebViewFrame();
        EXPECT_EQ(shot->size().width, web.width()) << "the page fills the screen";
        ui::Rect button = screen->btnClose()->frame();
        EXPECT_EQ(button.width(), std::string(device) == "ipad" ? 60 : 40);
        // The button's white cross at its centre.
        ui::Color centre = shot->pixelAt(int(button.midX() * s), int(button.midY() * s));
        // The main screen's red is 92 / 255, about 0.36, so a value above 0.8 cannot be that
        // background showing through.
        EXPECT_GT(centre.r, 0.8);
        if (const char* dir = std::getenv("ZB_UI_SNAPSHOT_DIR")) {
            fs::create_directories(dir);
            EXPECT_TRUE(shot->writePNG(fs::path(dir) / (std::string("news-") + device + ".png")).hasValue());
        }
        screen->clickCloseButton();
        foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    }
}

}  // namespace
