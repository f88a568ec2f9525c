/*
 * Runs house ads and the offline default banner through the house-ad view alone and through the
 * banner view around it. A test puts the image, the answer or the default names in place, creates
 * a view and advances the clock, during which exchanges are served and delays run out. Only then
 * does it read the delegate's counts, the image shown or the URLs opened. The snapshot test also
 * writes PNG files at chosen moments of that sequence.
 */
#include "HouseAdFixture.h"

#include <filesystem>
#include <memory>
#include <set>

#include "KxAds/BannerAds/KxAdAdapterVandrel.h"
#include "KxAds/BannerAds/KxAdView.h"
#include "KxAds/BannerAds/KxAdViewDelegate.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"
#include "tools/ad-sandbox/AdCreative.h"

using nlohmann::json;
using zbtest::HouseAdTest;

namespace {

// Phone and tablet banners, each in single and double pixel size; a 640x100 file is shown as an
// image of size 320x50.
const std::vector<std::string> kOfflineNames = {"zibbo_offline_320x50.jpg", "zibbo_offline_640x100.jpg",
                                                "zibbo_offline_728x90.jpg", "zibbo_offline_1456x180.jpg"};

// Records what the banner view passes on to its owner. While names is empty, the owner offers no
// default images.
class BannerDelegate : public KxAdViewDelegate {
public:
    int loads = 0, defaultActions = 0;
    std::vector<std::string> appLinks;
    std::optional<json> names;
    void KxAdDidLoad(KxAdView&) override { ++loads; }
    std::optional<json> KxAdDefaultImageNames(KxAdView&) override { return names; }
    void KxAdDefaultAction(KxAdView&) override { ++defaultActions; }
    void KxAdClickWithAppLink(const std::string& url, KxAdView&) override { appLinks.push_back(url); }
};

// The house-ad view the banner shows, if any.
VandrelAdView* houseAdOf(const KxAdView& banner) {
    // Null as well when the adapter's view is of another type. The pointer does not own the view,
    // so it is good only while the banner keeps that ad.
    if (!banner.displayedAd() || !banner.displayedAd()->adAdapter()) return nullptr;
    return dynamic_cast<VandrelAdView*>(banner.displayedAd()->adAdapter()->getAdView().get());
}

}  // namespace

// The offline default banner takes its names in shuffled rounds, each
// name once per round; without names (or files) it fails.
TEST_F(HouseAdTest, DefaultBannerRoundsThroughItsNames) {
    // Set before the view is made, because making it already starts the first load.
    delegate->names = json(kOfflineNames);
    makeView("kxdefault");
    // The images themselves are kept, so that no later one can take the
    // address of one gone.
    std::set<std::shared_ptr<const ui::Image>> firstRound;
    for (size_t i = 0; i < kOfflineNames.size(); ++i) {
        // The first pass uses the load begun by makeView; later ones have to ask for theirs.
        if (i > 0) view->refreshAd();
        // The load takes 0.1 s of the manual clock: at 0.09 s the count is still i, and at 0.11 s
        // it is i + 1.
        advance(0.09);
        EXPECT_EQ(delegate->succeeded, static_cast<int>(i)) << "0.1 s later";
        advance(0.02);
        ASSERT_EQ(delegate->succeeded, static_cast<int>(i) + 1) << failureText();
        EXPECT_FALSE(view->adActionUrl());
        EXPECT_FALSE(view->adImageUrl());
        firstRound.insert(view->adImage());
    }
    EXPECT_EQ(firstRound.size(), kOfflineNames.size()) << "each name once in a round";
    EXPECT_EQ(net::URLConnection::activeCount(), 0) << "nothing goes to the network";
    // The default banner has no action URL, so a touch is reported to the delegate as a click on
    // the default ad.
    view->touchesBegan({}, ui::Event{});
    EXPECT_EQ(delegate->defaultClicks, 1);

    // Three ways to have no image: no list, an empty list, and a name without a file.
    for (auto names : {std::optional<json>(), std::optional<json>(json::array()),
                       std::optional<json>(json::array({"no_such_banner.jpg"}))}) {
        // A new delegate starts its failure count at 0, so each case expects exactly 1.
        delegate = std::make_shared<zbtest::RecordingHouseAdDelegate>();
        delegate->names = names;
        makeView("kxdefault");
        advance(0.2);
        EXPECT_EQ(delegate->failed, 1);
        EXPECT_EQ(failureText(), VandrelAdView::kNoDefaultImage);
    }
}

// Through the banner view: "vandrel:" gives a house ad shown as the banner
// (event "ok" of "vandrel"), its own-scheme link reaches the banner's
// delegate; without internet only the offline default banner is shown.
TEST_F(HouseAdTest, BannerViewShowsHouseAdsAndTheOfflineBanner) {
    auto grid = std::make_shared<KxAppsGrid>();
    KxAppsGrid::setSharedAppsGrid(grid);
    auto owner = std::make_shared<BannerDelegate>();
    owner->names = json::array({"zibbo_offline_640x100.jpg"});
    // A link with the app's own scheme is to stay inside the app instead of being opened as an
    // external URL.
    const std::string own = KxAppsGridItem::getAppURLScheme();
    // The inner area covers the whole picture, so this is a plain red image of 640x100 pixels.
    setImage("a.png", zbtest::twoColourPng(640, 100, 640, 100, ui::Color{1, 0, 0, 1}, ui::Color{1, 0, 0, 1}));
    setAnswer(ad(own + "://info", "a.png"));

    // The last argument allows the offline default banner as a fallback, which the second half
    // needs.
    auto banner = KxAdView::initWithDelegate(owner, {}, json::array({"vandrel:" + url("/house")}), true);
    banner->setAdAnimationEnabled(false);
    banner->loadNewAd();
    advance(0.2);
    ASSERT_EQ(owner->loads, 1);
    auto* house = houseAdOf(*banner);
    ASSERT_TRUE(house);
    EXPECT_EQ(banner->displayedAd()->providerId(), 5);
    EXPECT_EQ(banner->frame().size, (ui::Size{320, 50}));
    house->touchesBegan({}, ui::Event{});
    EXPECT_EQ(owner->appLinks, std::vector<std::string>{own + "://info"});
    // The link went to the delegate alone; nothing was opened outside the app.
    EXPECT_TRUE(opened->empty());
    // house points into this banner and must not be used after the reset. The owner lives on, so
    // its load count continues from 1.
    banner.reset();

    // Set before the load starts. The provider list still names the house ad and the server still
    // runs, so reachability alone decides for the default banner.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    auto offline = KxAdView::initWithDelegate(owner, {}, json::array({"vandrel:" + url("/house")}), true);
    offline->loadNewAd();
    advance(0.3);
    ASSERT_EQ(owner->loads, 2);
    EXPECT_EQ(offline->displayedAd()->providerId(), KxAdProvider::kDefaultBannerId);
    ASSERT_TRUE(houseAdOf(*offline) && houseAdOf(*offline)->adImage());
    EXPECT_EQ(houseAdOf(*offline)->adImage()->size(), (ui::Size{320, 50}));
    houseAdOf(*offline)->touchesBegan({}, ui::Event{});
    EXPECT_EQ(owner->defaultActions, 1);
}

// Phone and tablet snapshots into <build>/out/ad-snapshots/ (looked at by
// eye): a house ad drawn at the banner's pixel size, the same ad under the
// spinner while its tracking link is followed, and the offline banner.
TEST_F(HouseAdTest, SnapshotsOfHouseAdSpinnerAndOfflineBanner) {
    struct Case {
        const char* device;
        double width, height;
    } cases[] = {{"iphone-retina", 320, 50}, {"ipad-retina", 728, 90}};
    const auto dir = zbtest::binaryDir() / "out" / "ad-snapshots";
    std::filesystem::create_directories(dir);
    // Draws at scale 2 and takes a file above 1000 bytes as a rough sign that something was drawn.
    // The error is read only if the check fails, since gtest evaluates the streamed message only
    // then.
    auto write = [&](ui::View& v, const std::string& name) {
        auto path = dir / name;
        auto written = ui::Renderer::writePNG(v, path, 2);
        EXPECT_TRUE(written.hasValue()) << written.error().message;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << name;
    };
    for (const auto& c : cases) {
        // The device is chosen before the view is made, so that the view is built for that screen.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        const int format = c.width > 320 ? VandrelAdView::kFormatTablet : VandrelAdView::kFormatPhone;
        setImage("house.png", adsandbox::adCreativePng("Zibbo's friends", c.width, c.height, 2));
        // The fixture holds both "/t/1" and "/t/11" at a gate. Each pass has its own, so the gate
        // opened for the phone does not affect the tablet.
        const std::string held = format == VandrelAdView::kFormatTablet ? "11" : "1";
        setAnswer(ad(url("/t/" + held), "house.png"));
        redirects = {{held, "http://store.example/app"}};
        makeView("vandrel:" + url("/house"), format);
        advance(0.1);
        ASSERT_TRUE(view->adImage()) << c.device << " " << failureText();
        EXPECT_EQ(view->adImage()->size(), (ui::Size{c.width, c.height})) << "a native image fills the banner";
        EXPECT_EQ(view->frame(), ui::Rect(0, 0, c.width, c.height));
        write(*view, std::string("house-ad-") + c.device + ".png");
        // The tap follows the tracking link, whose handler waits at the gate. The spinner
        // therefore stays up long enough to be drawn.
        tap();
        advance(0.3);
        ASSERT_TRUE(view->activityView()) << c.device;
        write(*view, std::string("house-ad-spinner-") + c.device + ".png");
        // Lets the redirect go; the following advance serves it, and its target, which is not a
        // tracking link, is opened outside.
        release("t" + held);
        advance(0.3);
        EXPECT_EQ(*opened, std::vector<std::string>{"http://store.example/app"});
        // The list is shared by both passes, and the check above expects exactly one URL in each.
        opened->clear();

        delegate->names = json::array({format == VandrelAdView::kFormatTablet ? "zibbo_offline_1456x180.jpg"
                                                                               : "zibbo_offline_640x100.jpg"});
        makeView("kxdefault", format);
        advance(0.2);
        ASSERT_TRUE(view->adImage()) << c.device << " " << failureText();
        EXPECT_EQ(view->adImage()->size(), (ui::Size{c.width, c.height}));
        write(*view, std::string("offline-banner-") + c.device + ".png");
    }
}
