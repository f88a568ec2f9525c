/*
 * Feeds items to the news manager, directly or inside grid documents, and checks what it stores,
 * preloads, refuses and shows. An accepted item goes into two files, one for the last item seen
 * and one for the item waiting to be shown, and its page loads into a screen that becomes ready
 * only while the main loop runs. The tests read the outcome from the files, the delegate's
 * counters and the reports sent for each refusal. Several steps call launch() to begin a new run,
 * after which the files of the earlier run still count. Order matters throughout: an earlier
 * refusal hides the later ones.
 */
#include <filesystem>

#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "support/NewsFixture.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Clock.h"
#include "platform/services/ui/MessageComposer.h"

using nlohmann::json;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class KxNewsTest : public zbtest::NewsTest {
protected:
    // "/held/index.html": the n-th request answers once the gate "page<n>" opens.
    void addRoutes() override {
        server.server.Get("/held/index.html", [this](const httplib::Request&, httplib::Response& res) {
            // The counter gives 1 to the first request and 2 to the second, so "page1" and "page2"
            // can be opened separately and a test decides when each load may finish.
            int n = ++heldRequests;
            server.gate.wait("page" + std::to_string(n));
            res.set_content("<html>news</html>", "text/html");
        });
    }
    // Atomic because the server's handler changes it on its own thread while a test polls it from
    // the main loop.
    std::atomic<int> heldRequests{0};

    // Goes through KxNewsItem so that a stamp stored as the text "400" compares as the number 400.
    // When no property list can be read, -1 keeps a missing file apart from every stamp used here.
    static std::int64_t fileTimestamp(const std::string& path) {
        auto dict = readPlist(path);
        return dict ? KxNewsItem(dict).newsTimestamp() : -1;
    }
    // One refusal, its report out before the next.
    void refuse() {
        // The tests compare reports as an ordered list, so two queries must not have their reports
        // under way at the same time.
        EXPECT_FALSE(news().hasPendingNewsToShow());
        drain();
    }
    // A failed ASSERT leaves only this helper and the calling test goes on. The null check has to
    // come first because the lambda dereferences the screen.
    void waitUntilReady(const std::shared_ptr<KxHTMLNewsViewController>& screen) {
        ASSERT_TRUE(screen);
        ASSERT_TRUE(runUntil([&] { return screen->isReadyToDisplay(); })) << "the page loads from the loopback server";
    }
};

TEST_F(KxNewsTest, EachOutcomeOfAFreshGridAnswer) {
    // No news object: nothing is written, the check ends.
    KxNews::setNewsCheckStarted();
    news().processNewsData(std::nullopt);
    // The check was marked as started just before, so false here means that the empty answer ended
    // it, not that it never began.
    EXPECT_FALSE(news().isNewsCheckInProgress());
    EXPECT_FALSE(fs::exists(KxNews::dataFilePath()));

    // A usable item: both files, the page preloads. A null in the object
    // would keep a property list from being written: it is left out.
    json first = pageItem("100");
    first["title"] = nullptr;
    news().processNewsData(first);
    EXPECT_EQ(fileTimestamp(KxNews::dataFilePath()), 100);
    EXPECT_EQ(fileTimestamp(KxNews::dataSplashFilePath()), 100);
    EXPECT_FALSE(readPlist(KxNews::dataFilePath())->contains("title"));
    EXPECT_TRUE(news().splashScreenUpdated());
    // Kept for the last step, where an item that cannot be stored must leave this very screen in
    // place.
    auto screen = news().newsHTMLView();
    ASSERT_TRUE(screen);
    EXPECT_EQ(news().newsLoadStep(), "cdn-load");

    // The same time stamp again: refused, the files stay as they are.
    KxFileLib::setFileModificationDate(KxNews::dataFilePath(), 1500000000.0);
    news().processNewsData(pageItem("100"));
    // The file's date was put back to a fixed past value before the call. Any rewrite would have
    // moved it, even one with the same contents, which comparing time stamps alone could not show.
    EXPECT_EQ(*KxFileLib::getFileModificationDate(KxNews::dataFilePath()), 1500000000.0);

    // A dialog page is refused, but its time stamp becomes the last one.
    json dialog = pageItem("200");
    dialog["dialogNewsHtmlUrl"] = base() + "/news/dialog.html";
    news().processNewsData(dialog);
    EXPECT_EQ(fileTimestamp(KxNews::dataFilePath()), 200);
    // The two files part here: the last item seen is now 200, the waiting one is still 100. Since
    // an equal stamp is refused, recording 200 keeps this item from being judged again with the
    // next answer.
    EXPECT_EQ(fileTimestamp(KxNews::dataSplashFilePath()), 100);

    // Two reasons for one item, both reported.
    net::InstalledApps::install("kxpromoted");
    json twice = pageItem("300");
    // With the promoted app installed and an SMS link as its action, the item fails two checks.
    // The report list below holds both already-installed-1 and sms-not-supported after a single
    // got-news, so the first failure does not end the checking.
    twice["url"] = "kxmsg://Hello";
    news().processNewsData(twice);
    net::InstalledApps::uninstall("kxpromoted");
    EXPECT_EQ(fileTimestamp(KxNews::dataFilePath()), 300);

    // Neither page nor video.
    news().processNewsData(json{{"timestamp", "400"}, {"newsId", "n-400"}});
    EXPECT_EQ(fileTimestamp(KxNews::dataFilePath()), 400);

    // A news file that cannot be written: the item is not loaded, or it
    // would come back as new with every answer.
    fs::remove(KxNews::dataFilePath());
    // A directory at the file's path makes the write fail.
    fs::create_directories(KxNews::dataFilePath());
    news().processNewsData(pageItem("500"));
    // Both the screen and the waiting file still belong to item 100, so the failed write stops the
    // work before the second file and before the load.
    EXPECT_EQ(news().newsHTMLView(), screen);
    EXPECT_EQ(fileTimestamp(KxNews::dataSplashFilePath()), 100);

    // Six items went in and each gives one got-news ahead of its refusals; the answer without news
    // gives none. Items 100 (the first time) and 500 have no refusal after them: one was accepted,
    // the other failed on its file, which is not reported as no-imp.
    EXPECT_EQ(reports({"got-news", "no-imp"}),
              (Strings{"got-news", "got-news", "no-imp older-than-last", "got-news", "no-imp dialog-news-not-supported",
                       "got-news", "no-imp already-installed-1", "no-imp sms-not-supported", "got-news",
                       "no-imp old-news-not-supported", "got-news"}));
}

TEST_F(KxNewsTest, TheSharedManagerTakesTheNewsOfEachFreshGridDocument) {
    // The delegate and the notification observer append to the same list, which makes their
    // relative order visible.
    std::vector<std::string> order;
    delegate->onUpdate = [&] { order.push_back("news"); };
    auto updates = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridJsonUpdateNotification, nullptr,
        [&](const foundation::Notification&) { order.push_back("json update"); });
    const std::int64_t session = KxSessionCounter::getCount();
    // The item n1 carries an appSession of 99. The loop below expects this counter's value in
    // every item, so what the server sends there must not win.
    ASSERT_GT(session, 0);
    // A manager that is not the shared one takes nothing.
    auto bystander = std::make_shared<KxNews>();
    // It has the same delegate as the shared manager. If it took items as well, each would arrive
    // twice and the count of three below would fail.
    bystander->setDelegate(delegate);

    grid->setSendRewardedPushParam(true);
    grid->updateAppsGridWithJSONDict(
        json{{"newsReportingId", "nr-1"}, {"news", {{"newsId", "n1"}, {"timestamp", "1"}, {"appSession", 99}}}}, false);
    // This item brings its own reportingId and rp, and both must survive: the document's nr-1 and
    // the grid's push parameter only fill in what an item lacks.
    grid->updateAppsGridWithJSONDict(
        json{{"newsReportingId", "nr-1"}, {"news", {{"newsId", "n2"}, {"reportingId", "own"}, {"rp", "keep"}}}}, false);
    grid->updateAppsGridWithJSONDict(json{{"news", {{"newsId", "cached"}}}}, true);
    grid->setSendRewardedPushParam(false);
    grid->updateAppsGridWithJSONDict(json{{"news", {{"newsId", "n3"}}}}, false);
    // Four documents with an item went in, one of them marked as cached by the second argument,
    // which leaves n1, n2 and n3.
    ASSERT_EQ(delegate->updates.size(), 3u) << "the cached document's item is not taken, nor taken twice";
    struct Expected {
        std::string newsId;
        std::string reportingId;
        std::string rewardedPush;
    };
    const Expected expected[] = {{"n1", "nr-1", "true"}, {"n2", "own", "keep"}, {"n3", "", "false"}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& item = *delegate->updates[i];
        EXPECT_EQ(item.newsId(), expected[i].newsId);
        // The document of n3 has no newsReportingId, so its item has no id either, which is
        // compared as an empty text.
        EXPECT_EQ(item.newsReportingId().value_or(""), expected[i].reportingId) << expected[i].newsId;
        EXPECT_EQ(item.newsRewardedPush(), expected[i].rewardedPush) << expected[i].newsId;
        EXPECT_EQ(item.newsReportingSession(), session) << expected[i].newsId;
    }

    // The manager is told of a document without news too: the check ends.
    KxNews::setNewsCheckStarted();
    grid->updateAppsGridWithJSONDict(json{{"news", "not an object"}}, false);
    EXPECT_FALSE(news().isNewsCheckInProgress());
    EXPECT_EQ(delegate->updates.size(), 3u);

    // Through the parse entry the item arrives before the document's update notice.
    order.clear();
    // The list was emptied just before, because the documents above have already left entries in
    // it.
    ASSERT_TRUE(grid->updateAppsGridWithJSONStr(json{{"news", {{"newsId", "n4"}}}}.dump(), false));
    EXPECT_EQ(order, (std::vector<std::string>{"news", "json update"}));
}

// Every step clears one obstacle and so uncovers the next, which turns the list of reports at the
// end into the order in which hasPendingNewsToShow() makes its checks. Moving a check inside the
// manager changes this list.
TEST_F(KxNewsTest, EachRefusalInOrderThenTheNewsShows) {
    json item = pageItem("100");
    item["requiredConnectivity"] = "wifi";
    // Writing the waiting file directly goes around processNewsData(), so the item is waiting but
    // no screen has begun to load it.
    ASSERT_TRUE(foundation::PropertyList::writeFile(item, KxNews::dataSplashFilePath()).hasValue());
    ASSERT_EQ(KxSessionCounter::getCount(), 1);

    // Both flags are set, yet only reward-bubble-pending is reported: it is checked before the
    // sign-on flag, and a query stops at its first refusal.
    delegate->push = delegate->sso = true;
    refuse();
    delegate->push = false;
    refuse();
    delegate->sso = false;
    refuse();
    KxSessionCounter::increaseCountDidEnterForeground();
    // A request that has started but not ended counts as a grid still refreshing; setting the end
    // flag below lifts that refusal.
    news().setDidStartNewNewsRequest(true);
    refuse();
    news().setDidEndNewNewsRequest(true);
    EXPECT_EQ(reports({"no-imp"}).size(), 4u);
    // No screen yet: it starts loading the waiting item, without a report;
    // asked again before the page is in, it is still loading.
    EXPECT_FALSE(news().hasPendingNewsToShow());
    auto screen = news().newsHTMLView();
    ASSERT_TRUE(screen);
    refuse();
    waitUntilReady(screen);
    EXPECT_EQ(delegate->ready, 1);

    // The age is six days (6 x 86400 = 518400 s) plus one second, which makes the waiting item too
    // old.
    KxFileLib::setFileModificationDate(KxNews::dataSplashFilePath(), foundation::Clock::now() - 518401);
    refuse();
    EXPECT_FALSE(KxNews::hasNewsSplashDict()) << "an old waiting item is deleted";
    // The file is gone, but the loaded screen still has its item, so the remaining checks run
    // against that one. Its requiredConnectivity of "wifi" is what refuses the cellular
    // connection.
    setReachability(net::Reachability::Status::ReachableViaWWAN);
    refuse();
    setReachability(net::Reachability::Status::ReachableViaWiFi);
    delegate->canOpen = false;
    refuse();
    // Emptied rather than set to true: a delegate without an opinion must not block the news
    // either.
    delegate->canOpen.reset();
    net::InstalledApps::install("kxpromoted");
    refuse();
    net::InstalledApps::uninstall("kxpromoted");

    ASSERT_TRUE(news().hasPendingNewsToShow());
    news().showPendingNews(mainScreen);
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(mainScreen->presentedViewController(), screen.get());
    EXPECT_TRUE(screen->isShown());
    EXPECT_EQ(news().newsLoadStep(), "news-show");
    EXPECT_FALSE(news().hasPendingNewsToShow());

    EXPECT_EQ(reports({"no-imp"}),
              (Strings{"no-imp reward-bubble-pending", "no-imp fb-sso", "no-imp first-start-s1",
                       "no-imp grid-refreshing-1", "no-imp news-still-loading-1", "no-imp too-old",
                       "no-imp connectivity-mismatch", "no-imp canOpenKxNewsItem-fail", "no-imp already-installed-2"}))
        << "the last refusal (already shown) has no waiting item to report for: the old one was deleted";
}

TEST_F(KxNewsTest, OneNewsPerRunAndClosingKeepsAFresherWaitingItem) {
    // A session count of 1 is refused as a first start, so it has to go up before any news can
    // show.
    KxSessionCounter::increaseCountDidEnterForeground();
    news().processNewsData(pageItem("100"));
    auto screen = news().newsHTMLView();
    waitUntilReady(screen);
    ASSERT_TRUE(news().hasPendingNewsToShow());
    news().showPendingNews(mainScreen);
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);

    // A fresher item arrives while the news shows: it waits for a later run.
    news().processNewsData(pageItem("200"));
    EXPECT_EQ(news().newsHTMLView(), screen) << "no new screen while one shows";
    // These two seconds come back as dtClose "2000" in the close request. The transition has
    // already run before them, so the time on screen counts from its end.
    foundation::RunLoop::main().runFor(2.0);
    screen->userClickedCloseButton();
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(mainScreen->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_EQ(news().newsLoadStep(), "news-closed");
    EXPECT_FALSE(news().newsHTMLView());
    EXPECT_EQ(fileTimestamp(KxNews::dataSplashFilePath()), 200) << "the fresher item is kept";
    ASSERT_FALSE(gridAnalytics->events.empty());
    EXPECT_EQ(gridAnalytics->events.back(), (std::pair<std::string, json>{"NewsScreen", {{"selected", "close kxpromoted"}}}));

    // The close tracker carries the screen's timings.
    drain();
    auto closes = seen();
    auto close = std::find_if(closes.begin(), closes.end(), [](const zbtest::SeenRequest& r) { return r.path == "/close"; });
    ASSERT_NE(close, closes.end());
    EXPECT_EQ(close->param("dtClose"), "2000");
    EXPECT_NE(close->param("dtLoad"), "<none>");

    // One news per run: a screen that finishes later is reported, not offered.
    EXPECT_FALSE(news().hasPendingNewsToShow());
    news().loadCachedNewsIfAny();
    waitUntilReady(news().newsHTMLView());
    // The count was already 1 from the first screen. It stays there although a second page has
    // finished loading.
    EXPECT_EQ(delegate->ready, 1);
    drain();
    auto all = seen();
    bool gotDesc = std::any_of(all.begin(), all.end(), [](const zbtest::SeenRequest& r) {
        return r.param("desc") == "gotNewSplashScreenData" && r.param("reason") == "already-shown";
    });
    EXPECT_TRUE(gotDesc);
}

TEST_F(KxNewsTest, TheInAppAlertNeverRepeatsAnAddressAcrossRestarts) {
    grid->setInAppNewsAlertText(std::string("New game!"));
    grid->setInAppNewsAlertURL(std::string("http://promo.example/game"));
    grid->setInAppNewsAlertClickURL(std::string("http://promo.example/click"));
    // This address points to the loopback server so that its requests can be counted; the click
    // address is only seen by the handler that fills `opened`.
    grid->setInAppNewsAlertImpressionURL(base() + "/imp");

    ASSERT_TRUE(news().checkIfInAppNewsAlertToShow());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), KxNews::kNewsAlertTag);
    EXPECT_EQ(alert->message(), "New game!");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "NO");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "YES");
    alert->pressButton(1);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(*opened, Strings{"http://promo.example/click"});
    EXPECT_EQ(delegate->alertsClosed, 1);
    EXPECT_EQ(gridAnalytics->events.back().first, "PromoUrl");
    EXPECT_EQ(gridAnalytics->events.back().second["accepted"], "yes");
    drain();
    EXPECT_EQ(paths("/imp").size(), 1u);

    // The address is asked for twice more: here the same run must remember it, and after launch()
    // the saved list must.
    EXPECT_FALSE(news().checkIfInAppNewsAlertToShow());
    launch();
    EXPECT_FALSE(news().checkIfInAppNewsAlertToShow()) << "shown in an earlier run";

    // Text and click link stay the same and only this address changes, which is enough for a new
    // alert: the address is what marks an alert as shown.
    grid->setInAppNewsAlertURL(std::string("http://promo.example/other"));
    ASSERT_TRUE(news().checkIfInAppNewsAlertToShow());
    ui::AlertView::topAlert()->pressButton(0);
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(gridAnalytics->events.back().second, (json{{"accepted", "no"}}));
    launch();
    EXPECT_FALSE(news().checkIfInAppNewsAlertToShow());
    auto saved = readPlist(KxNews::shownUrlsFilePath());
    ASSERT_TRUE(saved);
    // One entry is the address answered with YES, the other the one answered with NO. Declining
    // counts as shown too.
    EXPECT_EQ(saved->size(), 2u);
}

}  // namespace

namespace {

// Two runs: the first receives the item from the grid; the second finds it
// waiting and preloads its page before anything else asks.
TEST_F(KxNewsTest, TheNextRunPreloadsTheWaitingPage) {
    json item = pageItem("100");
    item["fullScreenNewsHtmlUrl"] = base() + "/held/index.html";
    // Opened before the item arrives, so the first run loads its page without being held.
    server.gate.open("page1");
    news().processNewsData(item);
    waitUntilReady(news().newsHTMLView());
    EXPECT_EQ(news().newsLoadStep(), "news-cached");

    launch();
    grid->updateAppsGridWithJSONDict(json{{"news", item}}, false);  // the same item again: nothing new
    // Together the two waits bracket the delay of 0.1 s: nothing may have loaded after 0.099 s,
    // and the screen must exist after 0.101 s.
    foundation::RunLoop::main().runFor(KxNews::kLoadCachedNewsDelay - 0.001);
    EXPECT_FALSE(news().newsHTMLView()) << "the waiting item loads 0.1 s after the grid answer";
    foundation::RunLoop::main().runFor(0.002);
    auto screen = news().newsHTMLView();
    ASSERT_TRUE(screen);
    // Once the second request has arrived it stays held behind "page2", so the cdn-load step can
    // be checked without racing the end of the load.
    ASSERT_TRUE(runUntil([&] { return heldRequests == 2; }));
    EXPECT_EQ(news().newsLoadStep(), "cdn-load");
    server.gate.open("page2");
    waitUntilReady(screen);
    EXPECT_EQ(news().newsLoadStep(), "news-cached");
    // One call from each run: a page preloaded from the waiting file is offered to the delegate
    // just like a new one.
    EXPECT_EQ(delegate->ready, 2);
}

}  // namespace

namespace {

// An action link with an SMS text opens the composer (where texts can be
// sent) and counts the click of a click link with one request whose redirect
// is not followed.
TEST_F(KxNewsTest, SmsActionsOpenTheComposerAndCountTheClick) {
    json item = pageItem("100");
    item["url"] = base() + "/click?redirectUrl=kxmsg%3A%2F%2FPlay%2520with%2520me";
    // This local hides the fixture's news() method, hence the this-> in the calls below.
    auto news = KxNewsItem::newsItemWithDictionary(item);
    EXPECT_FALSE(this->news().openNewsUrl(news, *mainScreen));
    EXPECT_EQ(mainScreen->presentedViewController(), nullptr) << "no texts on this device: no composer";
    EXPECT_TRUE(opened->empty());

    foundation::Config::shared().setValue(services::MessageComposer::kCanSendSetting, true);
    ASSERT_TRUE(KxNews::canUseSmsView());
    // The result is false with and without a composer, so it does not tell whether one was opened;
    // the presented controller does.
    EXPECT_FALSE(this->news().openNewsUrl(news, *mainScreen));
    auto composer = std::dynamic_pointer_cast<services::MessageComposer>(
        mainScreen->presentedViewController() ? mainScreen->presentedViewController()->shared_from_this() : nullptr);
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "Play with me");
    EXPECT_EQ(gridAnalytics->events.back(), (std::pair<std::string, json>{"smsOpened", {{"source", "news"}}}));
    drain();
    // The two openNewsUrl() calls together cause a single click request.
    EXPECT_EQ(paths("/click").size(), 1u);
}

}  // namespace

TEST_F(KxNewsTest, NoNewsWhileTheRateDialogIsOnScreen) {
    KxSessionCounter::increaseCountDidEnterForeground();
    news().processNewsData(pageItem("100"));
    waitUntilReady(news().newsHTMLView());
    auto& rate = KxRateThisApp::sharedRateApp();
    // The empty weak pointer means that nobody listens to the dialog's outcome.
    rate.showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate>(), "1");
    foundation::RunLoop::main().runFor(0.5);
    ASSERT_TRUE(KxRateThisApp::isShown());
    EXPECT_FALSE(news().hasPendingNewsToShow());
    rate.dialog()->userClickedCloseButton();
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_FALSE(KxRateThisApp::isShown());
    // The same query succeeds once the dialog is closed: the refusal used up neither the loaded
    // screen nor the news of this run.
    EXPECT_TRUE(news().hasPendingNewsToShow());
    EXPECT_EQ(reports({"no-imp"}), (Strings{"no-imp rate-app-shown"}));
}
