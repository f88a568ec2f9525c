// The WebKit page as the user sees and moves it, under a private Xvfb: what
// the page changes after its load shows, a clear page lets what lies beneath
// it show, the wheel and a drag scroll it (a drag is no tap), and a page
// loaded from a file reads the files of its own folder and no others, and
// nothing a page offers as a download is saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "support/LoopbackServer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/GeneratedClip.h"
#include "support/TestSupport.h"
#include "RecordingDelegate.h"
#include "XvfbDisplay.h"

using foundation::RunLoop;
using web::WebView;

namespace {

namespace fs = std::filesystem;

// Generous: a WebKit process takes seconds to start on a busy machine.
constexpr double kWait = 30;

// The program's WebKit runs with a home of its own: GLib reads the home, the
// user's folders and the temporary folder once per process, so they are set
// before any test. A download WebKit saves by itself lands in this home's
// Downloads folder, never in the user's; a temporary file WebKit leaves (the
// source of a rule list it failed to compile) and the runtime folder the
// sound client makes for a page's media go with the home.
class PrivateHome : public testing::Environment {
public:
    static const fs::path& home() { return home_; }
    static fs::path downloads() { return home_ / "Downloads"; }

    void SetUp() override {
        dir_ = std::make_unique<zbtest::TempDir>();
        home_ = dir_->path() / "home";
        fs::create_directories(downloads());
        fs::create_directories(home_ / ".config");
        std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads().string() << "\"\n";
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / ".local" / "share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
        ::setenv("XDG_DOWNLOAD_DIR", downloads().c_str(), 1);
        fs::create_directories(home_ / "tmp");
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        fs::create_directories(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    static inline fs::path home_;
    std::unique_ptr<zbtest::TempDir> dir_;
};

[[maybe_unused]] testing::Environment* const kPrivateHome = testing::AddGlobalTestEnvironment(new PrivateHome);

class WebKitPageTest : public testing::Test {
protected:
    void SetUp() override {
        if (!webtest::startXvfb()) GTEST_SKIP() << "Xvfb cannot start here";
        if (!WebView::isWebKitAvailable()) GTEST_SKIP() << "WebKit cannot start here";
        window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {320, 480}});
        view = std::make_shared<WebView>(ui::Rect{{0, 0}, {320, 480}}, WebView::Backend::WebKit);
        window->addSubview(view);
        window->setHidden(false);
        view->layoutIfNeeded();
        delegate = std::make_shared<webtest::RecordingDelegate>();
        view->setDelegate(delegate);
    }

    // WebKit's processes write what they keep of the test's pages into its
    // home as they end: they end before the home goes, or they would make
    // it again.
    void TearDown() override {
        view.reset();
        window.reset();
        EXPECT_TRUE(WebView::endWebProcesses(kWait)) << "a web view outlived the test";
    }

    void loadAndWait(const std::string& html) {
        view->loadHTMLString(html, "http://zibbo.invalid/page");
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait));
        ASSERT_EQ(delegate->finishes, 1) << (delegate->error ? delegate->error->message : "");
    }

    // The colour of the page's picture at (x, y) points, as 0-255 channels.
    std::tuple<int, int, int> colourAt(int x, int y) const {
        auto shot = view->snapshot();
        if (!shot) return {-1, -1, -1};
        auto c = shot->pixelAt(x, y);
        return {int(c.r * 255 + 0.5), int(c.g * 255 + 0.5), int(c.b * 255 + 0.5)};
    }

    bool waitForColour(int x, int y, std::tuple<int, int, int> colour) {
        return RunLoop::main().runUntil([&] { return colourAt(x, y) == colour; }, kWait);
    }

    std::string evaluate(const std::string& script) {
        std::optional<std::string> answer;
        view->evaluateJavaScript(script, [&](std::optional<std::string> result, foundation::OptError error) {
            answer = error ? "error: " + error->message : result.value_or("");
        });
        RunLoop::main().runUntil([&] { return answer.has_value(); }, kWait);
        return answer.value_or("(no answer)");
    }

    // Whether the page's video (id 'v') gets past its start within the wait.
    bool videoPlays() {
        return RunLoop::main().runUntil(
            [&] { return std::atof(evaluate("String(document.getElementById('v').currentTime)").c_str()) > 0; }, kWait);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebView> view;
    std::shared_ptr<webtest::RecordingDelegate> delegate;
};

const std::tuple<int, int, int> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

TEST_F(WebKitPageTest, WhatThePageChangesAfterItsLoadIsShown) {
    // The page turns blue by itself, a moment after its load: no script of
    // ours runs, nothing is resized.
    loadAndWait("<html><body style='margin:0;background:#ff0000'>"
                "<script>window.onload=function(){setTimeout(function(){"
                "document.body.style.background='#0000ff';},300);};</script></body></html>");
    EXPECT_TRUE(waitForColour(160, 240, kBlue)) << "the picture stays as it was at the load's end";
}

// A web view that is not opaque and has a clear background shows the page
// over what lies beneath it, as the info screen's pages lie over its panel:
// white text over a blue view, where the page draws no background of its
// own. Every kind of picture of the page counts: the first one, the picture
// WebKit takes after a script, and the copy of what WebKit draws later by
// itself (the marker turning green).
TEST_F(WebKitPageTest, AClearPageShowsWhatLiesBeneathIt) {
    auto under = std::make_shared<ui::View>(ui::Rect{{0, 0}, {320, 480}});
    under->setBackgroundColor(ui::Color::rgb255(20, 60, 160));
    window->insertSubviewBelow(under, view.get());
    view->setOpaque(false);
    view->setBackgroundColor(ui::Color::clear());
    // Every picture the view shows, from the first, is clear where the page
    // draws nothing.
    bool everOpaque = false;
    auto watchPictures = [&] {
        if (auto shot = view->snapshot(); shot && shot->pixelAt(300, 460).a > 0) everOpaque = true;
    };
    delegate->onStart = watchPictures;
    delegate->onFinish = watchPictures;
    loadAndWait("<html><body style='margin:0;color:#fff;font:bold 48px sans-serif'>"
                "<div style='height:100px'>MMMMMM</div>"
                "<div id='m' style='position:absolute;left:0;top:400px;width:40px;height:40px;background:#f00'></div>"
                "<script>function later(){setTimeout(function(){"
                "document.getElementById('m').style.background='#0f0';},300);}</script></body></html>");

    auto channels = [](ui::Color c) {
        return std::tuple<int, int, int>{int(c.r * 255 + 0.5), int(c.g * 255 + 0.5), int(c.b * 255 + 0.5)};
    };
    auto windowColour = [&](int x, int y) { return channels(ui::Renderer::snapshot(*window, 1.0, true)->pixelAt(x, y)); };
    const std::tuple<int, int, int> blue{20, 60, 160};
    auto expectClear = [&] {
        EXPECT_EQ(windowColour(160, 300), blue) << "below the text the page is clear";
        EXPECT_EQ(windowColour(300, 460), blue);
        // The text's band: white letters on the blue.
        auto shot = ui::Renderer::snapshot(*window, 1.0, true);
        int white = 0, blueThere = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) {
                const auto [r, g, b] = channels(shot->pixelAt(x, y));
                if (r > 230 && g > 230 && b > 230) ++white;
                else if (std::tuple{r, g, b} == blue) ++blueThere;
            }
        EXPECT_GT(white, 500) << "the letters show";
        EXPECT_GT(blueThere, 10000) << "between the letters lies the blue view";
    };
    {
        SCOPED_TRACE("the first picture");
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] {
                watchPictures();
                return windowColour(20, 420) == kRed;
            },
            kWait));
        expectClear();
        EXPECT_FALSE(everOpaque) << "a picture on the way was opaque";
    }
    {
        SCOPED_TRACE("the picture WebKit takes after a script");
        const ui::ImagePtr before = view->snapshot();
        EXPECT_EQ(evaluate("document.title"), "");
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->snapshot() != before; }, kWait));
        expectClear();
    }
    {
        SCOPED_TRACE("the picture WebKit drew later");
        evaluate("later()");
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return windowColour(20, 420) == kGreen; }, kWait));
        expectClear();
    }
}

// Three bands of 1000 px: red, green, blue.
const char* kLongPage =
    "<html><body style='margin:0'>"
    "<a href='http://zibbo.invalid/red' style='display:block;height:1000px;background:#ff0000'></a>"
    "<a href='http://zibbo.invalid/green' style='display:block;height:1000px;background:#00ff00'></a>"
    "<a href='http://zibbo.invalid/blue' style='display:block;height:1000px;background:#0000ff'></a>"
    "</body></html>";

TEST_F(WebKitPageTest, TheWheelAndADragScrollTheLongPage) {
    loadAndWait(kLongPage);
    ASSERT_TRUE(waitForColour(160, 240, kRed));

    SCOPED_TRACE("the wheel over the page");
    ASSERT_TRUE(window->sendWheel({160, 240}, 0, 1500));
    EXPECT_TRUE(waitForColour(160, 240, kGreen)) << evaluate("window.scrollY");
    EXPECT_EQ(evaluate("window.scrollY"), "1500");

    SCOPED_TRACE("a drag up shows what lies below, and clicks nothing");
    delegate->events.clear();
    window->touchDown({160, 400});
    for (double y = 380; y >= 0; y -= 20) window->touchMove({160, y});
    window->touchUp({160, 0});
    EXPECT_TRUE(waitForColour(160, 200, kBlue)) << evaluate("window.scrollY");
    EXPECT_EQ(colourAt(160, 50), kGreen);
    EXPECT_EQ(evaluate("window.scrollY"), "1900");
    EXPECT_TRUE(delegate->events.empty()) << testing::PrintToString(delegate->events);

    SCOPED_TRACE("a tap is still a click");
    window->tap({160, 200});
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
            for (const auto& e : delegate->events)
                if (e == "offer link clicked http://zibbo.invalid/blue") return true;
            return false;
        },
        kWait))
        << testing::PrintToString(delegate->events);
}

TEST_F(WebKitPageTest, AFilePageReadsTheFilesOfItsOwnFolderOnly) {
    zbtest::TempDir dir;
    // A folder name with characters that URLs and patterns treat specially.
    const fs::path page = dir.path() / "the gallery.v2 (x+y)";
    fs::create_directories(page / "videos");
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    write(page / "data.json", "{\"videos\":2}");
    write(page / "videos" / "list.json", "[1,2]");
    write(dir.path() / "secret.txt", "secret");
    write(page / "index.html",
          "<html><body><script>"
          "function read(u){try{var x=new XMLHttpRequest();x.open('GET',u,false);x.send();"
          "return x.responseText||'(nothing)';}catch(e){return 'refused';}}"
          "</script></body></html>");

    net::URLRequest request;
    request.url = "file://" + (page / "index.html").string() + "?lc=en";
    view->loadRequest(request);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait));
    ASSERT_EQ(delegate->finishes, 1) << (delegate->error ? delegate->error->message : "");

    struct Case {
        std::string url;
        std::string answer;
    };
    const Case cases[] = {
        {"data.json", "{\"videos\":2}"},
        {"videos/list.json", "[1,2]"},
        {"../secret.txt", "refused"},
        {"file://" + (dir.path() / "secret.txt").string(), "refused"},
        {"videos/../../secret.txt", "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string answer = evaluate("read(" + nlohmann::json(c.url).dump() + ")");
        if (c.answer == "refused")
            EXPECT_TRUE(answer == "refused" || answer == "(nothing)") << answer;
        else
            EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(WebKitPageTest, APageOfOneFolderNeverRunsWithoutItsRuleWhenTheViewMovesToAnother) {
    // The old page tries, as often as it can, to show a picture from outside
    // every folder and to read a file of the next folder, and tells a
    // loopback server each time it got one (by a beacon, which goes out even
    // when the page goes right after).
    zbtest::LoopbackServer server;
    auto note = [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        res.set_content("", "text/plain");
    };
    server.server.Get(R"(/.*)", note);
    server.server.Post(R"(/.*)", note);
    server.start();
    zbtest::TempDir dir;
    const fs::path first = dir.path() / "first", second = dir.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // A 1 x 1 GIF.
    write(dir.path() / "secret.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04"
                                                 "\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                                                 "D\x01\x00;",
                                                 43));
    write(second / "data.json", "{\"second\":1}");
    write(first / "index.html",
          "<html><body><script>"
          "var n=0;"
          "function tell(what){navigator.sendBeacon(" + nlohmann::json(server.url("/leak/")).dump() + "+what+'?'+(n++));}"
          "function probe(){for(var k=0;k<10;k++){n++;"
          "var i=new Image();i.onload=function(){tell('picture');};"
          "i.src=" + nlohmann::json("file://" + (dir.path() / "secret.gif").string()).dump() + "+'?'+n;}"
          "try{var x=new XMLHttpRequest();x.open('GET'," +
              nlohmann::json("file://" + (second / "data.json").string()).dump() +
              ",false);x.send();if(x.responseText)tell('file');}catch(e){}}"
          "setInterval(probe,1);"
          "</script></body></html>");
    write(second / "index.html",
          "<html><body><script>new Image().src=" + nlohmann::json(server.url("/second")).dump() +
              ";</script></body></html>");

    net::URLRequest request;
    request.url = "file://" + (first / "index.html").string();
    view->loadRequest(request);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait));
    ASSERT_EQ(delegate->finishes, 1) << (delegate->error ? delegate->error->message : "");
    // The page has tried many times under its own rule.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return std::atoi(evaluate("String(n)").c_str()) >= 40; }, kWait));

    delegate->events.clear();
    request.url = "file://" + (second / "index.html").string();
    view->loadRequest(request);
    // And once more right after the move began, in whatever page is there.
    view->evaluateJavaScript("probe()", {});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 1; }, kWait));
    ASSERT_EQ(delegate->finishes, 2) << (delegate->error ? delegate->error->message : "");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            const auto log = server.log();
            return std::find(log.begin(), log.end(), "GET /second") != log.end();
        },
        kWait));
    for (const auto& line : server.log()) EXPECT_EQ(line.find(" /leak/"), std::string::npos) << line;
    EXPECT_EQ(view->url(), request.url);
    for (const auto& e : delegate->events) EXPECT_EQ(e.find("about:blank"), std::string::npos) << e;
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "start"), 1)
        << "the owner hears of its own load only: " << testing::PrintToString(delegate->events);
}

TEST_F(WebKitPageTest, AFilePageWhoseFolderRuleCannotBeMadeIsNotLoaded) {
    zbtest::TempDir home;
    const fs::path before = foundation::AppHome::home();
    ASSERT_TRUE(foundation::AppHome::setHome(home.path()).hasValue());
    // The rules are kept under the home's tmp folder, here a file (put
    // there once the home is made: a start keeps one aside).
    fs::remove_all(home.path() / "tmp");
    std::ofstream(home.path() / "tmp") << "not a folder";
    fs::create_directories(home.path() / "page");
    std::ofstream(home.path() / "page" / "index.html") << "<html><body>page</body></html>";
    net::URLRequest request;
    request.url = "file://" + (home.path() / "page" / "index.html").string();
    view->loadRequest(request);
    const bool ended = RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait);
    fs::remove(home.path() / "tmp");
    EXPECT_TRUE(foundation::AppHome::setHome(before).hasValue());
    ASSERT_TRUE(ended);
    EXPECT_EQ(delegate->finishes, 0);
    EXPECT_EQ(delegate->fails, 1);
}

// The owner asks for a local page while a web page still loads, and the
// loop, busy elsewhere, serves the web page's time-out before the local one
// began (it waits for the rule of its folder): the web page ends as
// replaced, and the local page loads.
TEST_F(WebKitPageTest, ATimeOutOfThePageBeforeALocalPageBeganLeavesTheLocalPageGoing) {
    zbtest::LoopbackServer server;
    server.server.Get("/slow", [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        server.gate.wait("slow");
        res.set_content("<html><body>late</body></html>", "text/html");
    });
    server.start();
    zbtest::TempDir dir;
    std::ofstream(dir.path() / "index.html") << "<html><head><title>Local</title></head><body>local</body></html>";
    net::URLRequest slow;
    slow.url = server.url("/slow");
    slow.timeoutInterval = 5;
    view->loadRequest(slow);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.gate.waiting() == 1; }, kWait));
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"offer other " + slow.url, "start"}));

    net::URLRequest local;
    local.url = "file://" + (dir.path() / "index.html").string();
    view->loadRequest(local);
    RunLoop::main().skipManualTime(6);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 1; }, kWait))
        << testing::PrintToString(delegate->events);
    server.gate.openAll();
    // The local page is offered when WebKit takes it up, which may come
    // before or after the time-out was served.
    auto events = delegate->events;
    const auto offer = std::find(events.begin(), events.end(), "offer other " + local.url);
    ASSERT_NE(offer, events.end()) << testing::PrintToString(delegate->events);
    events.erase(offer);
    const std::vector<std::string> heard{"offer other " + slow.url, "start",
                                         "fail " + std::to_string(net::kURLErrorCancelled), "start", "finish"};
    EXPECT_EQ(events, heard) << testing::PrintToString(delegate->events);
    EXPECT_EQ(view->url(), local.url);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return view->title() == "Local"; }, kWait)) << view->title();
}

// A page on a port WebKit refuses to use (IRC's 6665, on loopback: WebKit
// refuses before it connects) fails for the owner, as a page whose server
// cannot be reached does.
TEST_F(WebKitPageTest, APageOnAPortWebKitRefusesFails) {
    net::URLRequest request;
    request.url = "http://127.0.0.1:6665/grid/index.html";
    view->loadRequest(request);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait))
        << testing::PrintToString(delegate->events);
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->fails, 1) << testing::PrintToString(delegate->events);
    EXPECT_EQ(delegate->finishes, 0);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->url(), request.url) << "the page keeps the address it failed at";
}

// A page of the view's folder with a video that has sound, and a button
// that plays it, loaded by its file URL.
void loadVideoPage(WebView& view, const std::filesystem::path& dir) {
    zbtest::writeClip(dir / "clip.mp4", 30, 10);
    std::ofstream(dir / "index.html")
        << "<html><body style='margin:0;background:#ff0000'>"
           "<video id='v' src='clip.mp4' autoplay playsinline width='320' height='240'></video>"
           "<button id='play' style='display:block;width:320px;height:100px' "
           "onclick=\"window.trusted=event.isTrusted;document.getElementById('v').play()\">play</button></body></html>";
    net::URLRequest request;
    request.url = "file://" + (dir / "index.html").string();
    view.loadRequest(request);
}

const char* const kVideoState = "(function(v){return [v.currentTime,v.readyState,v.paused,v.error?v.error.code:0]"
                                ".join(' ');})(document.getElementById('v'))";

// The gallery's case: the owner lets media start by themselves, and the
// video plays, sound and all, in the picture of the page as well.
TEST_F(WebKitPageTest, AVideoPlaysByItselfWhereTheOwnerLetsItAndThePictureFollowsItsFrames) {
    zbtest::TempDir dir;
    view->setMediaPlaybackRequiresUserAction(false);
    loadVideoPage(*view, dir.path());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait));
    ASSERT_EQ(delegate->finishes, 1) << (delegate->error ? delegate->error->message : "");
    ASSERT_TRUE(videoPlays())
        << "time, ready state, paused, error: " << evaluate(kVideoState);
    // The frames are grey, a lighter one each tenth of a second.
    auto grey = [&] {
        auto [r, g, b] = colourAt(160, 120);
        const bool isGrey = std::abs(r - g) <= 4 && std::abs(g - b) <= 4 && std::abs(r - b) <= 4;
        return isGrey && r > 8 && r < 247 ? r : -1;
    };
    int first = -1;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return (first = grey()) >= 0; }, kWait)) << evaluate(kVideoState);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return grey() >= 0 && grey() != first; }, kWait))
        << "the picture stays at the frame of grey " << first;
}

// By default a page's video waits for the user. A tap is the user's own
// click, as the video's own controls need: the page's button starts it.
TEST_F(WebKitPageTest, AVideoWaitsForTheUsersTapByDefault) {
    zbtest::TempDir dir;
    loadVideoPage(*view, dir.path());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait));
    // Ready to play through: where it may, autoplay starts here.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return evaluate("String(document.getElementById('v').readyState)") == "4"; },
                                         kWait)) << evaluate(kVideoState);
    EXPECT_EQ(evaluate("String(document.getElementById('v').paused)"), "true") << evaluate(kVideoState);
    window->tap({160, 290});
    EXPECT_TRUE(videoPlays())
        << "time, ready state, paused, error: " << evaluate(kVideoState);
    EXPECT_EQ(evaluate("String(window.trusted)"), "true") << "the page saw a click made by a script";
}

// Counts the downloads WebKit starts, and those that have ended (saved,
// failed or cancelled), whoever else handles them and however soon.
class DownloadWatch {
public:
    DownloadWatch() {
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
        g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_DOWNLOAD));
        startedSignal_ = g_signal_lookup("download-started", WEBKIT_TYPE_WEB_CONTEXT);
        finishedSignal_ = g_signal_lookup("finished", WEBKIT_TYPE_DOWNLOAD);
        startedHook_ = g_signal_add_emission_hook(startedSignal_, 0, &DownloadWatch::count, &started_, nullptr);
        finishedHook_ = g_signal_add_emission_hook(finishedSignal_, 0, &DownloadWatch::count, &ended_, nullptr);
    }
    ~DownloadWatch() {
        g_signal_remove_emission_hook(startedSignal_, startedHook_);
        g_signal_remove_emission_hook(finishedSignal_, finishedHook_);
    }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    bool settled() const { return started_ == ended_; }
    int started() const { return started_; }

private:
    static gboolean count(GSignalInvocationHint*, guint, const GValue*, gpointer counter) {
        ++*static_cast<int*>(counter);
        return TRUE;
    }

    guint startedSignal_ = 0, finishedSignal_ = 0;
    gulong startedHook_ = 0, finishedHook_ = 0;
    int started_ = 0;
    int ended_ = 0;
};

// The files under the home whose names say they came from the pages below,
// whole or in part, and everything in the Downloads folder.
std::vector<std::string> droppedFiles() {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(PrivateHome::home(), ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find("dropped") != std::string::npos || it->path().parent_path() == PrivateHome::downloads())
            found.push_back(it->path().string());
    }
    return found;
}

// No page saves a file: an answer WebKit would not show (an attachment, a
// type it cannot show) fails for the owner as a failed load does, and a
// download link the page's script clicks saves nothing either. Each case
// ends once a page loaded after it is in and every download WebKit began
// has ended.
TEST_F(WebKitPageTest, NothingAPageOffersAsADownloadIsSaved) {
    const char* saved = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    ASSERT_TRUE(saved && fs::path(saved) == PrivateHome::downloads())
        << "WebKit would save elsewhere: " << (saved ? saved : "(the home)");

    zbtest::LoopbackServer server;
    auto offered = [&](std::string type, std::string disposition, std::string body) {
        return [&server, type, disposition, body](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
            res.set_content(body, type);
        };
    };
    server.server.Get("/dropped-attachment", offered("text/html", "attachment; filename=\"dropped-attachment.html\"",
                                                     "<html><body>saved</body></html>"));
    server.server.Get("/dropped-binary.bin",
                      offered("application/x-zibbo-unknown", "", std::string("\x7f" "ZB\x00\x01\x02 binary", 13)));
    server.server.Get("/dropped-link.txt", offered("text/plain", "", "saved"));
    server.server.Get("/inline", offered("text/html", "Inline; filename=\"dropped-inline.html\"",
                                         "<html><body>shown</body></html>"));
    server.server.Get("/links", [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        res.set_content("<html><body><a id='a' download='dropped-link.txt' href='/dropped-link.txt'>get</a>"
                        "<script>document.getElementById('a').click();</script></body></html>",
                        "text/html");
    });
    server.server.Get("/after", [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        res.set_content("<html><body>after</body></html>", "text/html");
    });
    server.start();

    enum class Page { Fails, Loads, LoadsAndOffersItsLink };
    struct Case {
        std::string path;
        Page page;
    };
    const Case cases[] = {
        {"/dropped-attachment", Page::Fails},
        {"/dropped-binary.bin", Page::Fails},
        {"/inline", Page::Loads},  // a page to show, with a file name should the user keep it
        {"/links", Page::LoadsAndOffersItsLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DownloadWatch downloads;
        delegate->events.clear();
        delegate->finishes = delegate->fails = 0;
        net::URLRequest request;
        request.url = server.url(c.path);
        view->loadRequest(request);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->ended() > 0; }, kWait))
            << testing::PrintToString(delegate->events);
        if (c.page == Page::Loads) {
            EXPECT_EQ(delegate->finishes, 1) << testing::PrintToString(delegate->events);
        } else if (c.page == Page::LoadsAndOffersItsLink) {
            EXPECT_EQ(delegate->finishes, 1) << testing::PrintToString(delegate->events);
            // The page's script clicked its link, and WebKit began the download.
            const std::string linkOffer = "offer link clicked " + server.url("/dropped-link.txt");
            ASSERT_TRUE(RunLoop::main().runUntil(
                [&] {
                    return downloads.started() > 0 && std::find(delegate->events.begin(), delegate->events.end(),
                                                                linkOffer) != delegate->events.end();
                },
                kWait))
                << testing::PrintToString(delegate->events);
        } else {
            EXPECT_EQ(delegate->finishes, 0) << testing::PrintToString(delegate->events);
            EXPECT_EQ(delegate->fails, 1) << testing::PrintToString(delegate->events);
            EXPECT_FALSE(view->isLoading());
        }

        // WebKit has begun whatever download it begins for the answer by
        // the time a page loaded after it is in.
        const int finishesBefore = delegate->finishes;
        request.url = server.url("/after");
        view->loadRequest(request);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->finishes > finishesBefore; }, kWait))
            << testing::PrintToString(delegate->events);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return downloads.settled(); }, kWait));
        // A refused answer never reaches the download machinery at all.
        if (c.page != Page::LoadsAndOffersItsLink) EXPECT_EQ(downloads.started(), 0);

        const auto dropped = droppedFiles();
        EXPECT_EQ(dropped, std::vector<std::string>{}) << downloads.started() << " downloads began";
        // The next case is judged by its own files.
        for (const auto& file : dropped) fs::remove(file);
    }
}

}  // namespace
