// The older gallery's screens: the list screen with its tabs and close
// rules, the cells' texts, thumbnails (against a loopback server), rating
// and report buttons, the small widgets, and the frame-rendering operation.
// Pictures of the screen on a phone and a tablet go to $ZB_UI_SNAPSHOT_DIR
// when it is set, for checking by eye.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <mutex>
#include <set>

#include "Classes/recording/AnimLayeredImageOperation.h"
#include "Classes/recording/gallery/KxMediaSegmentedControl.h"
#include "Classes/recording/gallery/KxYouTubeController.h"
#include "Classes/recording/gallery/MediaButton.h"
#include "Classes/recording/gallery/MediaGalleryAlertView.h"
#include "Classes/recording/gallery/MediaInfoTableViewCell.h"
#include "Classes/recording/gallery/MediaList.h"
#include "Classes/recording/gallery/MediaListTableView.h"
#include "Classes/recording/gallery/MediaPreviewViewController.h"
#include "Classes/recording/gallery/MyMediaList.h"
#include "Classes/recording/gallery/VerticallyAlignedLabel.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "support/NetFixture.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/ExternalURL.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/ScopedAppContext.h"
#include "support/Snapshots.h"

using namespace zbtest;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Counts the calls that reach the delegate, which shows whether close() went through or was held
// back.
struct GalleryCloser : MediaPreviewViewControllerDelegate {
    int closed = 0;
    void closeMediaView() override { ++closed; }
};

class LegacyGalleryScreensTest : public KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        server.server.Get(R"(/thumb/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the answer is chosen, so a thumbnail that ends in a 404 counts as
            // asked for too.
            thumbsAsked.push_back(req.matches[1]);
            if (req.matches[1] == "gone") {
                res.status = 404;
                return;
            }
            res.set_content(pngBytes, "image/png");
        });
        server.server.Get(R"(/imp/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            impressions.push_back(req.matches[1]);
            res.set_content("", "text/plain");
        });
        startServer();
        // A real PNG, so that the cell can decode it. The server is already running here, but
        // thumbnails are not requested until a gallery is opened.
        auto image = ui::Image::blank(8, 6);
        pngBytes = image->pngData();
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        // A new sink for each test, so events of an earlier test are not counted.
        services::AnalyticsService::shared().setSink(sink);
        // Keeps the address instead of leaving the app, and answers true as if it had been opened.
        foundation::Context::current().provide(net::ExternalURL::handler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        }));
    }
    void TearDown() override {
        // Thumbnails and impressions still on their way finish first.
        runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
        // An alert left open by a test would be counted by the next one, which checks the number
        // of open alerts.
        for (const auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        nav.reset();
        gallery.reset();
        window.reset();
        // Gives work that is still queued a second to run while the fixture's members and handlers
        // exist.
        foundation::RunLoop::main().runFor(1);
        KxNetTest::TearDown();
    }

    std::string url(const std::string& path) const { return "http://" + server.authority() + path; }
    // The defaults come out as 01:15 for 75 seconds and as 75% for 3 up against 1 down. Each
    // address is built from the id, so the server's records can be matched to a video.
    json entry(const std::string& id, int views = 1200, int duration = 75, int up = 3, int down = 1) const {
        return {{"title", "Video " + id},  {"description", "About " + id},       {"thumbnailUrl", url("/thumb/" + id + ".png")},
                {"videoUrl", url("/v/" + id)}, {"author", "Maker"},              {"videoId", id},
                {"viewCount", views},        {"duration", duration},             {"thumbsUpCount", up},
                {"thumbsDownCount", down},   {"impUrl", url("/imp/" + id)}};
    }
    void fillLists() {
        MediaList::sharedMediaList().updateListWithJson(
            {{"topList", {entry("a"), entry("b"), entry("c")}}, {"newList", {entry("n1")}}});
    }
    // The gallery as the root of a navigation controller in a window.
    void openGallery(bool animated = true) {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        gallery = MediaPreviewViewController::initWithDelegate(closer);
        nav = std::make_shared<ui::NavigationController>(gallery);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        gallery->view();
        gallery->viewDidAppear(animated);
        window->layoutIfNeeded();
    }
    // Lays out first, so the table has cells for its current rows. Answers null when the row has
    // no cell or one of another class. The pointer does not keep the cell alive, so ask again
    // after the table has changed.
    MediaInfoTableViewCell* cell(int row) {
        window->layoutIfNeeded();
        return dynamic_cast<MediaInfoTableViewCell*>(
            gallery->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}).get());
    }
    void snapshot(const std::string& name) {
        // Half a second for transitions and arriving thumbnails to settle before the picture is
        // taken.
        foundation::RunLoop::main().runFor(0.5);
        zbtest::saveSnapshot(*window, name + ".png", zbtest::SnapshotLayout::LayOutFirst);
    }
    // Compares names alone, so a timed event gives two entries once it has ended: its start and
    // its end.
    std::vector<json> eventsNamed(const std::string& name) const {
        std::vector<json> out;
        for (const auto& e : sink->events())
            if (e.name == name) out.push_back(e.parameters);
        return out;
    }

    // Guards thumbsAsked and impressions, which the server's handlers fill. `opened` is filled
    // without it, by the link handler.
    std::mutex mutex;
    std::vector<std::string> thumbsAsked, impressions, opened;
    std::string pngBytes;
    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MediaPreviewViewController> gallery;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<GalleryCloser> closer = std::make_shared<GalleryCloser>();
};

TEST_F(LegacyGalleryScreensTest, TheCellTextsFollowTheirFormats) {
    // Hours appear from 3600 on, and below that there are just minutes and seconds. 3725 is 1 x
    // 3600 + 2 x 60 + 5, hence 01:02:05.
    const std::pair<int, const char*> durations[] = {{0, "00:00"},    {9, "00:09"},    {59, "00:59"},
                                                     {60, "01:00"},   {3599, "59:59"}, {3600, "01:00:00"},
                                                     {3725, "01:02:05"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(MediaInfoTableViewCell::durationText(seconds), text);

    struct Ratio {
        int up, down;
        std::optional<std::string> text;
    };
    // Without votes there is no text at all, as opposed to 0% for five votes that are all down.
    // The share is cut off and not rounded: 2 of 3 is 66.67 and gives 66%.
    const Ratio ratios[] = {{0, 0, std::nullopt}, {1, 0, "100%"}, {1, 2, "33%"}, {2, 1, "66%"}, {0, 5, "0%"}};
    for (const auto& r : ratios) EXPECT_EQ(MediaInfoTableViewCell::likeRatioText(r.up, r.down), r.text);

    const std::string views = MediaInfoTableViewCell::viewsText(1234567);
    EXPECT_NE(views.find("views"), std::string::npos) << views;
    EXPECT_NE(views.find("1,234,567"), std::string::npos) << views;

    // The labels share their end points, and a shared number belongs to the higher bucket: 5 is in
    // 5-15, 15 in 15-50 and 50 in >50.
    const std::pair<int, const char*> buckets[] = {{0, "0"},     {1, "1-5"},    {4, "1-5"},   {5, "5-15"},
                                                   {14, "5-15"}, {15, "15-50"}, {49, "15-50"}, {50, ">50"}};
    for (const auto& [n, bucket] : buckets) EXPECT_EQ(MediaPreviewViewController::viewsBucket(n), bucket) << n;
}

TEST_F(LegacyGalleryScreensTest, TheViewCountIsGroupedAsTheUsersLocaleGroupsNumbers) {
    // The number stands first in the text in every language; a locale the
    // system does not have groups threes with a comma, the C locale does not
    // group at all.
    struct Count {
        const char* language;
        int views;
        const char* number;
    };
    // The limits of int are here for the sign: INT_MIN has no positive counterpart in an int, so
    // grouping must not rely on negating the number first. 999 and 1000 are the two sides of the
    // first comma.
    const Count counts[] = {{"en", 0, "0"},
                            {"en", 999, "999"},
                            {"en", 1000, "1,000"},
                            {"en", 1234567, "1,234,567"},
                            {"en", -1234, "-1,234"},
                            {"en", INT_MAX, "2,147,483,647"},
                            {"en", INT_MIN, "-2,147,483,648"},
                            {"", 123456, "123,456"},
                            {"de", 12345, "12,345"},
                            {"zh-Hans", 1234, "1,234"},
                            {"../../no such locale", 100000, "100,000"},
                            {"C", 1234567, "1234567"},
                            {"C", -1000, "-1000"}};
    // Kept so that the user's languages can be put back after the loop. The checks inside are
    // EXPECT, so a mismatch does not leave the test before that.
    const foundation::DeviceProfile previous = foundation::DeviceProfile::current();
    for (const auto& c : counts) {
        auto profile = previous;
        profile.preferredLanguages = {c.language};
        foundation::DeviceProfile::select(profile);
        const std::string text = MediaInfoTableViewCell::viewsText(c.views);
        // Takes the text up to its first space, such as "1,234" from "1,234 views". The rest may
        // be in another language and is not compared.
        EXPECT_EQ(text.substr(0, text.find(' ')), c.number) << c.language << " " << c.views << ": " << text;
    }
    foundation::DeviceProfile::select(previous);
    EXPECT_EQ(MediaInfoTableViewCell::viewsText(1234567), "1,234,567 views");
}

TEST_F(LegacyGalleryScreensTest, ThumbnailFilesAreNamedByTheDigestOfTheirUrl) {
    const std::string folder = KxUtils::cachesPath(MediaInfoTableViewCell::kThumbFolder);
    // Each of these is awkward as a plain file name: ".." would lead out of the folder, 5000
    // characters are longer than file systems commonly allow, and the second and third become
    // equal once '/' and ':' are stripped.
    const std::string urls[] = {"..", "http://t/a:b", "http://t/ab/", std::string(5000, 'x'), ""};
    std::set<std::string> names;
    for (const auto& u : urls) {
        const fs::path path = MediaInfoTableViewCell::thumbnailPath(u);
        EXPECT_EQ(path.parent_path(), fs::path(folder)) << u;
        EXPECT_EQ(path.filename().string(), KxURLUtils::sha1StringWithString(u));
        // A SHA-1 digest written in hex has 40 digits whatever the length of the address.
        EXPECT_EQ(path.filename().string().size(), 40u);
        names.insert(path.filename().string());
    }
    EXPECT_EQ(names.size(), std::size(urls)) << "addresses that only differ in '/' and ':' get their own files";
}

TEST_F(LegacyGalleryScreensTest, ThumbnailsAreFetchedOnceAndAnUnreachableVideoLeavesTheList) {
    // The server answers 404 for the id "gone", so the middle video is the one that cannot be
    // reached.
    MediaList::sharedMediaList().updateListWithJson({{"topList", {entry("a"), entry("gone"), entry("c")}}});
    openGallery();
    // The answers have not been handled yet, so the row for "gone" is still there.
    ASSERT_EQ(gallery->tableView()->tableData().size(), 3u);
    // The condition locks on each poll and lets go between polls, so the handlers can get the
    // mutex. The third impression belongs to "gone", which was shown before its thumbnail failed.
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return thumbsAsked.size() >= 3 && impressions.size() >= 3;
    }));
    ASSERT_TRUE(runUntil([&] { return gallery->tableView()->tableData().size() == 2; })) << "the 404 removed it";
    // The removal reaches the shared list too, so the video does not come back when the tab is
    // shown again.
    EXPECT_EQ(MediaList::sharedMediaList().mediaArray()[0].size(), 2u);
    // The cell is fetched anew on each poll, because the removal may have given row 0 another
    // cell. The result is not checked here, as the assertions below report a missing image.
    runUntil([&] { return cell(0) && cell(0)->thumbnailView()->image(); });
    ASSERT_NE(cell(0), nullptr);
    EXPECT_NE(cell(0)->thumbnailView()->image(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(MediaInfoTableViewCell::thumbnailPath(url("/thumb/a.png"))));
    // The answer to a failed request must not be stored, or it would later be read as a cached
    // picture.
    EXPECT_FALSE(fs::exists(MediaInfoTableViewCell::thumbnailPath(url("/thumb/gone.png"))));

    // Showing the list again reads the cache and sends no impression twice.
    gallery->selectTab(MediaPreviewViewController::kTabTop);
    // Leaves time for a repeated request to reach the server, so that the counts below would show
    // it.
    foundation::RunLoop::main().runFor(0.5);
    // Held until the test body ends. Waiting for the server after this line would block, since its
    // handlers need the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::count(thumbsAsked.begin(), thumbsAsked.end(), "a"), 1);
    EXPECT_EQ(std::count(impressions.begin(), impressions.end(), "a"), 1);
}

TEST_F(LegacyGalleryScreensTest, RatingsMoveVideosInAndOutOfTheUsersTab) {
    fillLists();
    openGallery();
    // Row 1 is video b. Selecting it gives its cell the rating buttons and also opens the preview.
    gallery->tableView()->selectRow(1);
    ASSERT_NE(cell(1), nullptr);
    ASSERT_NE(cell(1)->likeButton(), nullptr);
    EXPECT_EQ(cell(1)->likeButton()->tag(), MediaInfoTableViewCell::kTagUp);
    EXPECT_EQ(cell(1)->unlikeButton()->tag(), MediaInfoTableViewCell::kTagDown);
    EXPECT_EQ(cell(1)->flagButton()->tag(), MediaInfoTableViewCell::kTagReport);
    EXPECT_EQ(cell(0)->likeButton(), nullptr) << "only the selected cell";
    cell(1)->likeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(cell(1)->likeButton(), nullptr) << "the ratio takes the buttons' place";
    EXPECT_EQ(eventsNamed(MediaInfoTableViewCell::kFlagsEvent), (std::vector<json>{json{{"flags", "up"}}}));
    ASSERT_EQ(MyMediaList::sharedMyMediaList().myList().size(), 1u);
    // Closes the preview that the selection opened before the test moves on to another tab.
    gallery->tableView()->closeYoutubePreveiew();

    // Goes through the tab control, whose ValueChanged event makes the gallery switch lists.
    gallery->tabs()->setSelectedSegmentIndex(MediaPreviewViewController::kTabMine);
    ASSERT_EQ(gallery->tableView()->tableData().size(), 1u);
    EXPECT_EQ(gallery->tableView()->tableData()[0]->videoId, "b");
    gallery->tableView()->selectRow(0);
    // The preview screen was pushed; back returns to the list.
    ASSERT_NE(gallery->tableView()->ytc(), nullptr);
    // The push is animated, so the top controller is compared after the transition has had time to
    // finish.
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(nav->topViewController(), gallery->tableView()->ytc());
    gallery->tableView()->ytc()->closeYoutubePreveiew();
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(nav->topViewController(), gallery.get());

    // Row 0 is still selected after the return from the preview, so its buttons are there to
    // press.
    cell(0)->unlikeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(gallery->tableView()->tableData().empty()) << "down on the user's tab removes the row";
    EXPECT_TRUE(MyMediaList::sharedMyMediaList().myList().empty());
    // The selected row was the one removed, so the selection is cleared instead of pointing past
    // the end of an empty table.
    EXPECT_EQ(gallery->tableView()->selectedRow(), -1);
}

TEST_F(LegacyGalleryScreensTest, RemovingARowKeepsTheSelectionOnItsVideo) {
    fillLists();
    openGallery();
    auto* table = gallery->tableView();
    // The rows are a, b, c with c selected at 2. Taking out a leaves b, c, and the selection has
    // to become 1 to stay on c.
    table->selectRow(2);
    table->removeCellById("a");
    EXPECT_EQ(table->selectedRow(), 1) << "a row above moved it up";
    EXPECT_EQ(table->tableData()[1]->videoId, "c");
    // An id that no row has leaves both rows in place.
    table->removeCellById("zzz");
    EXPECT_EQ(table->tableData().size(), 2u);
    table->removeCellById("c");
    EXPECT_EQ(table->selectedRow(), -1) << "the selected row itself";
    EXPECT_EQ(table->tableData().size(), 1u);
}

TEST_F(LegacyGalleryScreensTest, TheReportButtonMustBeHeldThreeSeconds) {
    fillLists();
    openGallery();
    gallery->tableView()->selectRow(0);
    auto* c = cell(0);
    ASSERT_NE(c, nullptr);
    c->flagButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    // Just short of the hold, so the release brings up the hint about holding and not the
    // question.
    foundation::RunLoop::main().runFor(2.9);
    c->flagButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_EQ(ui::AlertView::openAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), MediaInfoTableViewCell::kHoldText);
    // The hint is closed and given time to go, so the count of one alert further down means the
    // question alone.
    ui::AlertView::topAlert()->pressButton(0);
    foundation::RunLoop::main().runFor(0.5);

    c->flagButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    // The question comes from the timer while the button is still down. The extra 0.01 takes the
    // clock past the hold.
    foundation::RunLoop::main().runFor(MediaInfoTableViewCell::kReportHold + 0.01);
    ASSERT_EQ(ui::AlertView::openAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::topAlert()->message(), MediaInfoTableViewCell::kReportQuestion);
    c->flagButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u) << "a release after the hold shows nothing more";
    // The video is reported on this answer, not when the hold ends.
    ASSERT_TRUE(ui::AlertView::pressButtonTitled("YES"));
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_EQ(eventsNamed(MediaInfoTableViewCell::kFlagsEvent), (std::vector<json>{json{{"flags", "offensive"}}}));
    EXPECT_EQ(gallery->tableView()->tableData().size(), 2u) << "the reported video leaves every list";
    EXPECT_EQ(MediaList::sharedMediaList().mediaArray()[0].size(), 2u);
    // The id is remembered as flagged, which is what keeps the video out of lists that are loaded
    // later.
    EXPECT_EQ(MyMediaList::sharedMyMediaList().mediaReport().flaggedMedia().count("a"), 1u);

    // Changing the tab cancels a pending press.
    gallery->tableView()->selectRow(0);
    // Row 0 is now b, as a has just been removed. The press is left without a release, so its
    // timer is still running when the tab changes.
    cell(0)->flagButton()->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_TRUE(cell(0)->isReportPressPending());
    gallery->tabs()->setSelectedSegmentIndex(MediaPreviewViewController::kTabNew);
    // Runs well past the hold, so a timer that was not cancelled would have brought up its
    // question by now.
    foundation::RunLoop::main().runFor(MediaInfoTableViewCell::kReportHold + 1);
    EXPECT_TRUE(ui::AlertView::openAlerts().empty());
}

TEST_F(LegacyGalleryScreensTest, ClosingEndsTheVisitAfterTheGuardOfAnUnanimatedOpening) {
    fillLists();
    openGallery(false);
    EXPECT_EQ(eventsNamed(MediaPreviewViewController::kTimedEvent).size(), 1u) << "started on creation";
    // This call is ignored: the delegate hears nothing and the visit goes on.
    gallery->close();
    EXPECT_EQ(closer->closed, 0) << "within 3 s of an unanimated first appearance";
    // Time that passed since the opening counts as well, so running the whole guard from here is
    // enough to get beyond it.
    foundation::RunLoop::main().runFor(MediaPreviewViewController::kCloseGuard);
    // Each notification counts as one viewed item. Seven lies between 5 and 14, so the visit ends
    // with the bucket 5-15.
    for (int i = 0; i < 7; ++i) foundation::NotificationCenter::defaultCenter().post(MediaPreviewViewController::kItemViewedNotification);
    gallery->close();
    EXPECT_EQ(closer->closed, 1);
    bool ended = false;
    // The start of the visit is recorded under the same name, so the end is picked out by its
    // kind.
    for (const auto& e : sink->events())
        if (e.kind == services::AnalyticsEvent::Kind::TimedEnd && e.name == MediaPreviewViewController::kTimedEvent) {
            EXPECT_EQ(e.parameters, (json{{"views", "5-15"}}));
            ended = true;
        }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(fs::is_regular_file(MyMediaList::filePath())) << "the user's data is saved";

    // An animated opening has no guard.
    gallery->viewDidAppear(true);
    // No time has run since the appearance, so the count going from 1 to 2 shows that this close()
    // was not held back.
    gallery->close();
    EXPECT_EQ(closer->closed, 2);
}

TEST_F(LegacyGalleryScreensTest, AFullThumbnailCacheIsEmptiedWhenTheGalleryOpens) {
    const fs::path folder = KxUtils::cachesPath(MediaInfoTableViewCell::kThumbFolder);
    fs::create_directories(folder);
    writeFile(folder / "small", std::string(1000, 'x'));
    // 1000 bytes are below the limit, so the file stays.
    MediaPreviewViewController::trimThumbnailCache();
    EXPECT_TRUE(fs::exists(folder / "small"));
    // This file alone is as large as the limit, and together with the small one the folder is 1000
    // bytes over it.
    writeFile(folder / "big", std::string(MediaPreviewViewController::kThumbCacheLimit, 'x'));
    MediaPreviewViewController::trimThumbnailCache();
    EXPECT_FALSE(fs::exists(folder / "big"));
}

TEST_F(LegacyGalleryScreensTest, TheWidgetsFollowTheirRules) {
    // Tabs: 0-2 select a button; any index sends the event.
    auto tabs = KxMediaSegmentedControl::create({0, 0}, false);
    int changed = 0;
    tabs->addTarget(ui::ControlEvent::ValueChanged, [&](ui::Control&) { ++changed; });
    // Indexes start at 0 and the button names at 1, so index 1 selects btn2.
    tabs->setSelectedSegmentIndex(1);
    EXPECT_TRUE(tabs->btn2()->isSelected());
    EXPECT_FALSE(tabs->btn1()->isSelected());
    tabs->setSelectedSegmentIndex(7);
    EXPECT_TRUE(tabs->btn2()->isSelected()) << "an index out of range only sends the event";
    EXPECT_EQ(changed, 2);

    // The label's text at the top, middle or bottom of its bounds.
    VerticallyAlignedLabel label(ui::Rect(0, 0, 200, 100));
    label.setText("Zibbo");
    // The height is measured instead of written down, so the expected positions hold for whatever
    // font is in use. With a height of 20, for example, the middle would start at (100 - 20) / 2 =
    // 40 and the bottom at 80.
    const double h = label.textRectForBounds(label.bounds(), 1).height();
    const std::pair<int, double> rows[] = {{VerticallyAlignedLabel::kTop, 0},
                                           {VerticallyAlignedLabel::kMiddle, (100 - h) / 2},
                                           {VerticallyAlignedLabel::kBottom, 100 - h}};
    for (const auto& [alignment, y] : rows) {
        label.setVerticalAlignment(alignment);
        EXPECT_NEAR(label.textRectForBounds(label.bounds(), 1).y(), y, 0.01) << alignment;
    }

    // The small question: YES opens its URL, NO goes to the delegate.
    struct Closer : MediaGalleryAlertViewDelegate {
        int closes = 0;
        void closeMediaGalleryAlertView() override { ++closes; }
    };
    auto closer = std::make_shared<Closer>();
    auto alert = MediaGalleryAlertView::initWithTitle("More?", "http://maker.example/more", closer);
    EXPECT_EQ(alert->frame(), ui::Rect(150, 10, 200, 80));
    alert->yesButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    alert->noButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(opened, std::vector<std::string>{"http://maker.example/more"});
    // Both buttons were pressed, so a count of one shows that YES does not call the delegate as
    // well.
    EXPECT_EQ(closer->closes, 1);

    auto button = MediaButton::customMediaButtonAtPosition({12, 34});
    EXPECT_EQ(button->frame().origin, (ui::Point{12, 34}));

    // A cancelled frame operation renders nothing and still finishes.
    auto op = std::make_shared<AnimLayeredImageOperation>(nullptr, AnimLayeredImage{}, AnimRecordingFrames::PixelSize{},
                                                          0);
    op->cancel();
    // Started after the cancel, with a null first argument and an empty image, so it has nothing
    // to draw from. It must still report that it is finished, or whatever waits for it would wait
    // for ever.
    op->start();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->imgPath());
}

TEST_F(LegacyGalleryScreensTest, PicturesOnPhoneAndTablet) {
    const foundation::DeviceProfile saved = foundation::DeviceProfile::current();
    for (const char* device : {"iphone-retina", "ipad"}) {
        const std::string family = std::string(device) == "ipad" ? "tablet" : "phone";
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        // Cleared after the device is chosen, so that artwork loaded for the previous device is
        // not used for this one.
        ui::Image::clearNamedCache();
        // Declared inside the loop, so each device gets its own context and the previous one's
        // lists do not carry over.
        zbtest::ScopedAppContext process(zbtest::ScopedAppContext::Over::CurrentContext);
        // The three rows show different texts: a has a grouped count and 75%, b runs for 01:02:05
        // and has no votes and so no ratio, and c has a duration of 00:00 and 50%.
        MediaList::sharedMediaList().updateListWithJson(
            {{"topList",
              {entry("a", 1234567, 75, 30, 10), entry("b", 42, 3725, 0, 0), entry("c", 7, 0, 1, 1)}},
             {"newList", {entry("n1")}}});
        openGallery();
        runUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return thumbsAsked.size() >= 3;
        });
        snapshot("legacy-gallery-" + family);
        auto promo = entry("p");
        promo["promoText"] = "Watch the full film?";
        promo["promoUrl"] = "http://maker.example/film";
        MediaList::sharedMediaList().updateListWithJson({{"topList", {promo, entry("b")}}});
        // Selecting the tab again comes after the update, so that the open table takes up the list
        // with the promo entry.
        gallery->selectTab(MediaPreviewViewController::kTabTop);
        gallery->tableView()->selectRow(0);
        foundation::RunLoop::main().runFor(1);
        // Selecting a row pushed the preview. Going back without animation puts the list, with its
        // row still selected, in the picture.
        nav->popViewController(false);
        snapshot("legacy-gallery-selected-" + family);
        ASSERT_NE(cell(0)->promoView(), nullptr);
        nav.reset();
        gallery.reset();
        window.reset();
        {
            // The next device waits for three requests, and the old entries would satisfy that at
            // once. The inner block frees the mutex before the run loop below turns.
            std::lock_guard<std::mutex> lock(mutex);
            thumbsAsked.clear();
        }
        std::error_code ec;
        // Cached thumbnails would not be asked for again, so the next device's wait would not see
        // its three requests. With the error code, a folder that is missing or cannot be removed
        // does not throw.
        fs::remove_all(KxUtils::cachesPath(MediaInfoTableViewCell::kThumbFolder), ec);
        foundation::RunLoop::main().runFor(1);
    }
    foundation::DeviceProfile::select(saved);
    ui::Image::clearNamedCache();
}

}  // namespace
