#include "HouseAdFixture.h"

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/ui/MessageComposer.h"
#include "platform/ui/Window.h"

using nlohmann::json;
using zbtest::HouseAdTest;
using zbtest::twoColourPng;

namespace {
const ui::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

class SmsAnalytics : public KxAppsGrid::AnalyticsHook {
public:
    std::vector<std::string> events;
    void analyticsEvent(const std::string& name, const json& args) override {
        events.push_back(name + " " + args.value("source", ""));
    }
};
}  // namespace

// The parameters follow the server URL after "?", or after "&" when it has
// a query already; id 5 sends the size only with GET, id 6 the full set
// plus the delegate's parameters with POST and the "ia=" body.
TEST_F(HouseAdTest, RequestFormsPerProviderKind) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    setAnswer(ad("http://store.example/a", "a.png"));
    delegate->params = json{{"cm", "1"}};
    struct Case {
        std::string name, joiner, method;
        bool full;
    } cases[] = {
        {"vandrel:" + url("/house"), "?", "GET", false},
        {"vandrel:" + url("/house?src=zb"), "&", "GET", false},
        {"vandrelp:" + url("/house"), "?", "POST", true},
    };
    for (const auto& c : cases) {
        queries.clear();
        bodies.clear();
        makeView(c.name);
        advance(0.1);
        ASSERT_EQ(queries.size(), 1u) << c.name;
        const std::string& q = queries[0];
        const std::string start = c.joiner == "&" ? "?src=zb&" : "?";
        EXPECT_EQ(q.rfind(start, 0), 0u) << q;
        EXPECT_NE(q.find("w=640"), std::string::npos) << q;
        EXPECT_NE(q.find("h=100"), std::string::npos) << q;
        EXPECT_EQ(q.find("adlv=1.24.3") != std::string::npos, c.full) << q;
        EXPECT_EQ(q.find("cm=1") != std::string::npos, c.full) << q;
        EXPECT_EQ(bodies[0], c.full ? "POST ia=" : "GET ") << c.name;
        EXPECT_TRUE(view->isAdLoaded()) << c.name;
    }
}

// Within 20 s of the last request a refresh sends nothing and, with an ad
// on show, reports success again 0.1 s later; after 20 s it asks again.
TEST_F(HouseAdTest, RefreshWithinTwentySecondsReportsTheAdOnShow) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    setAnswer(ad("http://store.example/a", "a.png"));
    makeView("vandrel:" + url("/house"));
    advance(0.1);
    ASSERT_EQ(delegate->succeeded, 1);
    advance(5);
    view->refreshAd();
    advance(0.09);
    EXPECT_EQ(delegate->succeeded, 1);
    advance(0.02);
    EXPECT_EQ(delegate->succeeded, 2) << "success again 0.1 s later";
    EXPECT_EQ(hitsOf("GET /house"), 1) << "no second request";
    advance(15);
    view->refreshAd();
    advance(0.1);
    EXPECT_EQ(hitsOf("GET /house"), 2);
}

// What the server answers, and what the banner makes of it.
TEST_F(HouseAdTest, ServerAnswersTable) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    setImage("text.png", "not an image at all");
    setImage("huge.png", twoColourPng(4100, 2, 10, 1, kRed, kBlue));
    const std::string image = url("/img/a.png");
    struct Case {
        std::string body;
        int status;
        bool loaded;
        std::string reason;
    } cases[] = {
        {json{{"ad", {{"actionURL", "http://s.example/1"}, {"imageURL", image}}}}.dump(), 200, true, ""},
        {json{{"ad", json::array()}}.dump(), 200, false, VandrelAdView::kMalformedJson},
        {"[1, 2]", 200, false, VandrelAdView::kMalformedJson},
        {"{broken", 200, false, VandrelAdView::kMalformedJson},
        {json{{"ad", {{"actionURL", "http://s.example/1"}}}}.dump(), 200, false, VandrelAdView::kMalformedJson},
        {json{{"ad", json::array({"x"})}}.dump(), 200, false, VandrelAdView::kMalformedJson},
        {json{{"ad", {{"actionURL", 5}, {"imageURL", image}}}}.dump(), 200, false, VandrelAdView::kMalformedJson},
        {ad("http://s.example/1", "text.png"), 200, false, VandrelAdView::kMalformedImage},
        {ad("http://s.example/1", "huge.png"), 200, false, VandrelAdView::kMalformedImage},
        {ad("http://s.example/1", "missing.png"), 200, false, "?"},
        {"{}", 500, false, "?"},
    };
    for (const auto& c : cases) {
        delegate = std::make_shared<zbtest::RecordingHouseAdDelegate>();
        setAnswer(c.body, c.status);
        makeView("vandrel:" + url("/house"));
        advance(0.1);
        EXPECT_EQ(view->isAdLoaded(), c.loaded) << c.body;
        EXPECT_EQ(delegate->succeeded, c.loaded ? 1 : 0) << c.body;
        EXPECT_EQ(delegate->failed, c.loaded ? 0 : 1) << c.body;
        if (c.loaded) {
            EXPECT_FALSE(view->lastFailure()) << c.body;
            continue;
        }
        ASSERT_TRUE(view->lastFailure()) << c.body;
        if (c.reason == "?") { EXPECT_FALSE(view->lastFailure()->message.empty()) << c.body; }
        else EXPECT_EQ(view->lastFailure()->message, c.reason) << c.body;
    }
}

// A 640 x 100 image fills the phone banner at scale 2 on a retina phone;
// on a low-resolution phone its top-left 320 x 50 pixels are shown.
TEST_F(HouseAdTest, NativeImageFillsTheBannerOrIsCutFromTheTopLeft) {
    setImage("a.png", twoColourPng(640, 100, 320, 50, kRed, kBlue));
    setAnswer(ad("http://s.example/1", "a.png"));
    struct Case {
        const char* device;
        double scale;
        bool wholeRed;
    } cases[] = {{"iphone-retina", 2, false}, {"iphone-low", 1, true}};
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        makeView("vandrel:" + url("/house"));
        advance(0.1);
        ASSERT_TRUE(view->adImage()) << c.device;
        EXPECT_EQ(view->adImage()->size(), (ui::Size{320, 50})) << c.device;
        EXPECT_EQ(view->adImage()->scale(), c.scale) << c.device;
        EXPECT_EQ(view->adView()->frame(), ui::Rect(0, 0, 320, 50)) << c.device;
        const auto* img = view->adImage().get();
        EXPECT_EQ(img->pixelAt(img->pixelWidth() - 1, img->pixelHeight() - 1) == kRed, c.wholeRed) << c.device;
        EXPECT_EQ(img->pixelAt(0, 0), kRed) << c.device;
    }
}

// An answer naming the image on show downloads nothing, but a tap follows
// the new ad's link.
TEST_F(HouseAdTest, SameImageTakesTheNewLink) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    setAnswer(ad("http://store.example/first", "a.png"));
    makeView("vandrel:" + url("/house"));
    advance(0.1);
    setAnswer(ad("http://store.example/second", "a.png"));
    advance(20);
    view->refreshAd();
    advance(0.1);
    EXPECT_EQ(hitsOf("GET /img/"), 1);
    EXPECT_EQ(delegate->succeeded, 2);
    EXPECT_EQ(view->adActionUrl(), "http://store.example/second");
    EXPECT_FALSE(view->pendingAd());
    tap();
    EXPECT_EQ(*opened, (std::vector<std::string>{"http://store.example/second"}));
}

// A request started in the same second as an earlier one makes the earlier
// answer stale.
TEST_F(HouseAdTest, StaleAnswersAreDropped) {
    setImage("slow.png", twoColourPng(640, 100, 640, 100, kBlue, kBlue));
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    slowAnswer = ad("http://store.example/slow", "slow.png");
    setAnswer(ad("http://store.example/a", "a.png"));
    makeView("vandrel:" + url("/house/slow"));
    advance(0.05);
    auto second = KxAdProvider::providerFromString("vandrel:" + url("/house"));
    view->setAdProvider(second);
    view->refreshAd();
    advance(0.05);
    ASSERT_EQ(delegate->succeeded, 1);
    release("slow");
    advance(0.5);
    EXPECT_EQ(delegate->succeeded, 1) << "the older answer is dropped";
    EXPECT_EQ(delegate->failed, 0);
    EXPECT_EQ(hitsOf("GET /img/slow.png"), 0);
    EXPECT_EQ(view->adActionUrl(), "http://store.example/a");
}

// House-ad requests go only to the maker's hosts.
TEST_F(HouseAdTest, NonMakerServerIsRefusedAtOnce) {
    for (const char* name : {"vandrelp:http://ads.example/house", "vandrel:http://127.0.0.9:1/house", "vandrel:"}) {
        delegate = std::make_shared<zbtest::RecordingHouseAdDelegate>();
        makeView(name);
        EXPECT_EQ(delegate->failed, 1) << name;
        ASSERT_TRUE(view->lastFailure()) << name;
        EXPECT_EQ(view->lastFailure()->message, VandrelAdView::kServerRefused) << name;
        EXPECT_EQ(net::URLConnection::activeCount(), 0) << name;
    }
}

// Tracking links are followed in the background: four further tracking
// links and then a store link open the store link outside; when the sixth
// request would again be a tracking link it is not sent and that link opens
// as it is. Taps under the spinner do nothing.
TEST_F(HouseAdTest, TrackingLinksAreFollowedUnderTheSpinner) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    // Each case starts at a link held at its own gate.
    struct Case {
        std::string first, last;
        int requests;
        std::string opened;
    } cases[] = {
        {"1", "http://store.example/app?id=7", 5, "http://store.example/app?id=7"},
        {"11", url("/t/6"), 5, url("/t/6")},
    };
    for (const auto& c : cases) {
        setAnswer(ad(url("/t/" + c.first), "a.png"));
        redirects = {{c.first, url("/t/2")}, {"2", url("/t/3")}, {"3", url("/t/4")}, {"4", url("/t/5")}, {"5", c.last}};
        opened->clear();
        const int before = hitsOf("GET /t/");
        makeView("vandrel:" + url("/house"));
        advance(0.1);
        tap();
        ASSERT_TRUE(view->activityView() && view->activityView()->superview()) << "the spinner overlay is up";
        EXPECT_EQ(view->activityView()->frame(), view->bounds());
        advance(0.05);
        tap();  // ignored: the first request is held at the gate
        release("t" + c.first);
        advance(0.5);
        EXPECT_EQ(hitsOf("GET /t/") - before, c.requests) << c.last;
        EXPECT_EQ(view->redirectCount(), 6) << c.last;
        EXPECT_EQ(*opened, std::vector<std::string>{c.opened}) << c.last;
        EXPECT_FALSE(view->activityView()) << "the overlay is gone after the opening";
    }
}

// Where a tapped link goes: the app's own scheme only to the delegate,
// http and https outside, anything else nowhere.
TEST_F(HouseAdTest, TappedLinksByScheme) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    const std::string own = KxAppsGridItem::getAppURLScheme();
    ASSERT_FALSE(own.empty());
    struct Case {
        std::string link;
        bool outside, inApp;
    } cases[] = {
        {own + "://info/about", false, true},
        {"https://store.example/x", true, false},
        {"ftp://files.example/x", false, false},
        {"javascript:alert(1)", false, false},
        {"tel://12345", false, false},
    };
    for (const auto& c : cases) {
        opened->clear();
        delegate->appLinks.clear();
        setAnswer(ad(c.link, "a.png"));
        makeView("vandrel:" + url("/house"));
        advance(0.1);
        tap();
        advance(0.1);
        EXPECT_EQ(opened->size(), c.outside ? 1u : 0u) << c.link;
        EXPECT_EQ(delegate->appLinks.size(), c.inApp ? 1u : 0u) << c.link;
    }
}

// An SMS ad opens the composer over the root screen; where texts cannot be
// sent the dismissal follows the will-present report at once, so that the
// banners do not stay paused.
TEST_F(HouseAdTest, SmsAdReportsTheDismissalEvenWithoutAComposer) {
    setImage("a.png", twoColourPng(640, 100, 640, 100, kRed, kRed));
    setAnswer(ad("kxmsg://Hello%20there", "a.png"));
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    delegate->root = root.get();
    makeView("vandrel:" + url("/house"));
    advance(0.1);

    tap();
    EXPECT_EQ(delegate->willPresent, 1);
    EXPECT_EQ(delegate->didDismiss, 1) << "texts cannot be sent here";
    EXPECT_FALSE(root->presentedViewController());

    foundation::Config::shared().setValue(services::MessageComposer::kCanSendSetting, true);
    auto analytics = std::make_shared<SmsAnalytics>();
    foundation::Context::current().provide<KxAppsGrid::AnalyticsHook>(analytics);
    tap();
    advance(0.5);
    auto* composer = dynamic_cast<services::MessageComposer*>(root->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->body(), "Hello there");
    EXPECT_EQ(analytics->events, (std::vector<std::string>{"smsOpened ad"}));
    EXPECT_EQ(delegate->willPresent, 2);
    EXPECT_EQ(delegate->didDismiss, 1);
    composer->cancel();
    advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(delegate->didDismiss, 2);
    view.reset();
    window.reset();
}
