// Screen bases, device-family resources, screen sizes and the image helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxImageResize.h"
#include "KxMarketing/UI/KxNilExt.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/UI/KxTitle.h"
#include "KxMarketing/UI/KxUINavigationController.h"
#include "KxMarketing/UI/KxUIWindow.h"
#include "KxMarketing/UI/KxUniversalResources.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

using ui::InterfaceOrientation;
namespace orient = ui::orientation;

namespace {

// Checks the screen base classes and the image, size and JSON helpers by choosing a device,
// setting up the application's status bar or some small files, and comparing what the code under
// test answers. The device chosen here, the application object and the resources folder are shared
// by the whole process. A device therefore has to be selected before the objects that depend on it
// are built or asked, and tests that switch to another device select "iphone-retina" again at
// their end. An empty system version keeps the one of the preset.
void selectDevice(const std::string& name, const std::string& systemVersion = "") {
    auto p = foundation::DeviceProfile::preset(name);
    if (!systemVersion.empty()) p.systemVersion = systemVersion;
    foundation::DeviceProfile::select(p);
}

// Google Test builds a new fixture for each test, so each starts with its own resources folder,
// and image files written by one test are not found by the next.
class KxScreensTest : public testing::Test {
protected:
    void SetUp() override { foundation::AppHome::setResources(res_.path()); }
    // A w x h PNG of one colour among the resources.
    void png(const std::string& name, int w, int h, ui::Color c) {
        // Drawn at scale 1, so w and h are the pixel size of the file.
        auto img = ui::drawImage(ui::Size{double(w), double(h)}, false, 1.0, [&](ui::GraphicsContext& ctx) {
            ctx.setFillColor(c);
            ctx.fillRect(ui::Rect(0, 0, w, h));
        });
        zbtest::writeFile(res_.path() / name, img->pngData());
    }
    zbtest::TempDir res_;
};

// What an image resolved to: its colour's name, and its scale.
std::string describe(const ui::ImagePtr& img) {
    if (!img) return "none";
    ui::Color c = img->pixelAt(0, 0);
    // Reads the colour code of the files written by the test below: red is the plain file, green
    // the "@2x" one, blue the "_ipad" one. A pixel with no channel above half would read "ipad2x".
    std::string name = c.r > 0.5 ? "plain" : c.g > 0.5 ? "2x" : c.b > 0.5 ? "ipad" : "ipad2x";
    return name + "@" + std::to_string(int(img->scale()));
}

TEST_F(KxScreensTest, UniversalImageNamedPerDeviceFamily) {
    struct Case {
        const char* device;
        bool withIpad;
        bool with2x;
        // Colour name and scale as describe() joins them: "2x@1" means the "@2x" file was found
        // but taken at scale 1, so it is twice as large in points.
        const char* expected;
    };
    std::vector<Case> cases = {
        {"iphone-retina", true, true, "2x@2"},      // the cache picks the @2x file
        {"iphone-low", true, true, "plain@1"},      // plain file at scale 1
        {"iphone-retina", true, false, "plain@1"},  // no @2x: the plain one
        {"ipad-retina", true, true, "ipad@1"},      // "_ipad" variant first
        {"ipad-retina", false, true, "2x@1"},       // else the phone's @2x at scale 1
        {"ipad-retina", false, false, "none"},      // no further fallback
        {"ipad", true, true, "2x@1"},               // never "_ipad" on a low-resolution tablet
        {"ipad", true, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.withIpad ? " +ipad" : "") + (c.with2x ? " +2x" : ""));
        // A folder per case, so a variant written for one case cannot be found in a later case
        // that is meant to lack it.
        zbtest::TempDir dir;
        foundation::AppHome::setResources(dir.path());
        // Each case looks up the same name, so a cached image would answer for the files of an
        // earlier case.
        ui::Image::clearNamedCache();
        auto write = [&](const std::string& n, int w, ui::Color col) {
            auto img = ui::drawImage(ui::Size{double(w), double(w)}, false, 1.0, [&](ui::GraphicsContext& ctx) {
                ctx.setFillColor(col);
                ctx.fillRect(ui::Rect(0, 0, w, w));
            });
            zbtest::writeFile(dir.path() / n, img->pngData());
        };
        // The plain file is there in every case, so the "none" results show that a tablet does not
        // fall back to it.
        write("general_popup.png", 10, ui::Color::red());
        if (c.with2x) write("general_popup@2x.png", 20, ui::Color::green());
        if (c.withIpad) write("general_popup_ipad.png", 30, ui::Color::blue());
        selectDevice(c.device);
        EXPECT_EQ(describe(KxUniversalResources::universalImageNamed("general_popup.png")), c.expected);
        // Both classes offer this lookup and have to agree in every case.
        EXPECT_EQ(describe(KxUtilsImages::universalImageNamed("general_popup.png")), c.expected);
    }
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, ScaleOneAndScaleFixLookups) {
    png("pic@2x.png", 20, 20, ui::Color::green());
    png("pic.png", 10, 10, ui::Color::red());
    selectDevice("iphone-retina");
    auto one = KxUtilsImages::imageNamedWithScale1("pic@2x.png");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->scale(), 1.0);
    // At scale 1 the 20 x 20 pixels count as 20 x 20 points, where scale 2 would make them 10 x
    // 10.
    EXPECT_EQ(one->size(), (ui::Size{20, 20}));
    EXPECT_FALSE(KxUtilsImages::imageNamedWithScale1("nothing.png"));
    EXPECT_EQ(KxUtilsImages::imageNamediOS8ScaleFix("pic@2x.png")->scale(), 1.0);
    // The plain name goes through the "@2x" choice on this device and comes back at scale 2, while
    // the name that spells out "@2x" came back at scale 1 above.
    auto cached = KxUtilsImages::imageNamediOS8ScaleFix("pic.png");
    EXPECT_EQ(cached->scale(), 2.0);
    EXPECT_TRUE(KxUtilsImages::isRetinaImage(cached));
    EXPECT_FALSE(KxUtilsImages::isRetinaImage(one));
    EXPECT_FALSE(KxUtilsImages::isRetinaImage(nullptr));
    // The file exists but cannot be decoded; the lookup has to give null here just as for a
    // missing file.
    zbtest::writeFile(res_.path() / "broken.png", "not an image");
    EXPECT_FALSE(KxUtilsImages::imageNamedWithScale1("broken.png"));
}

TEST_F(KxScreensTest, ScreenshotIsOpaqueAtTheScreensScale) {
    selectDevice("iphone-retina");
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 30, 20));
    auto red = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    red->setBackgroundColor(ui::Color::red());
    v->addSubview(red);
    auto shot = KxUtilsImages::getScreenshotOfView(*v);
    // 30 x 20 points at the device's scale of 2 give 60 x 40 pixels.
    EXPECT_EQ(shot->pixelWidth(), 60);
    EXPECT_EQ(shot->pixelHeight(), 40);
    EXPECT_FALSE(shot->hasAlpha());
    EXPECT_EQ(shot->pixelAt(5, 5), ui::Color::red());
    // Pixel (50, 30) is point (25, 15), outside the red view. Nothing is drawn there, so the
    // opaque picture shows black.
    EXPECT_EQ(shot->pixelAt(50, 30), ui::Color::black());
}

TEST_F(KxScreensTest, SizeInOrientation) {
    struct Case {
        const char* name;
        const char* device;
        const char* system;
        // The orientation the application is in, as opposed to the one the size is asked for
        // below; one case lets the two differ.
        InterfaceOrientation statusBar;
        bool hidden;
        InterfaceOrientation asked;
        // The screen turned to the orientation asked for, less 20 points of height for a visible
        // status bar: 480 - 20 = 460 upright on the phone, 320 - 20 = 300 on its side.
        double w, h;
    };
    std::vector<Case> cases = {
        {"portrait phone", "iphone-retina", "7.1", InterfaceOrientation::Portrait, false, InterfaceOrientation::Portrait, 320, 460},
        {"landscape on an older system", "iphone-retina", "7.1", InterfaceOrientation::LandscapeLeft, false,
         InterfaceOrientation::LandscapeLeft, 480, 300},
        {"status bar hidden", "iphone-retina", "7.1", InterfaceOrientation::Portrait, true, InterfaceOrientation::Portrait, 320, 480},
        {"landscape asked while portrait", "iphone-retina", "7.1", InterfaceOrientation::Portrait, false,
         InterfaceOrientation::LandscapeRight, 480, 300},
        {"newer system, bounds follow the bar", "iphone-retina", "8.1", InterfaceOrientation::LandscapeLeft, false,
         InterfaceOrientation::LandscapeLeft, 480, 300},
        {"tablet upside down", "ipad", "7.1", InterfaceOrientation::PortraitUpsideDown, false,
         InterfaceOrientation::PortraitUpsideDown, 768, 1004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status bar settings belong to the shared application object, so without a new one a
        // hidden bar would carry over into the next case.
        zbtest::ScopedAppContext fresh;  // the application object as at launch
        selectDevice(c.device, c.system);
        ui::Application::shared().setStatusBarOrientation(c.statusBar);
        ui::Application::shared().setStatusBarHidden(c.hidden);
        ui::Size s = KxBaseViewController::sizeInOrientation(c.asked);
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.height, c.h);
        // The two "current" calls take no orientation and follow the status bar, so they can match
        // only where the case asks for that same orientation.
        if (c.asked == c.statusBar) {
            EXPECT_EQ(KxBaseViewController::currentOrientationScreenSize(), s);
            EXPECT_EQ(KxBaseViewController::currentOrientationScreenFrame(), ui::Rect(ui::Point{0, 0}, s));
        }
    }
    selectDevice("iphone-retina");
    zbtest::ScopedAppContext fresh;  // the status bar as at launch
    KxBaseViewController::setStatusBarZeroSizeOniOS7(true);
    // With the flag set, the visible status bar no longer costs height: 480 instead of the 460 of
    // the first case.
    EXPECT_EQ(KxBaseViewController::sizeInOrientation(InterfaceOrientation::Portrait), (ui::Size{320, 480}));
}

TEST_F(KxScreensTest, BaseOrientationIsFixedAtCreation) {
    auto& app = ui::Application::shared();
    selectDevice("iphone-retina");
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    KxBaseViewController landscape;
    // The status bar turns after the controller was built; the checks below must still see the
    // landscape it was built in.
    app.setStatusBarOrientation(InterfaceOrientation::Portrait);
    EXPECT_TRUE(landscape.isBaseOrientationLandscape());
    EXPECT_EQ(landscape.supportedInterfaceOrientations(), orient::kLandscape);
    EXPECT_TRUE(landscape.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(landscape.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));

    KxBaseViewController phone;
    EXPECT_TRUE(phone.isBaseOrientationPortrait());
    // The mask has one bit per orientation, 1 shifted by its number: portrait is 1 << 1 = 2.
    EXPECT_EQ(phone.supportedInterfaceOrientations(), 2u);
    selectDevice("ipad");
    KxBaseViewController tablet;
    // 2 for portrait plus 4 for upside down, which a tablet allows and a phone does not.
    EXPECT_EQ(tablet.supportedInterfaceOrientations(), 6u);
    EXPECT_TRUE(tablet.shouldAutorotate());
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, AppScreensFollowTheDelegatesRule) {
    selectDevice("iphone-retina");
    KxViewController vc;
    EXPECT_EQ(vc.supportedInterfaceOrientations(), 2u);
    EXPECT_TRUE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    // The same controller is asked again after the switch, so the answer must be worked out on
    // each call, not stored at creation as in KxBaseViewController.
    selectDevice("ipad-retina");
    EXPECT_EQ(vc.supportedInterfaceOrientations(), 6u);
    EXPECT_TRUE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));

    // Both methods return an optional that holds a value, so the delegate really gives an answer
    // here.
    struct Everything : ui::ApplicationDelegate {
        std::optional<unsigned> supportedInterfaceOrientationsForWindow(ui::Window*) override { return orient::kAll; }
        std::optional<bool> shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }
    };
    auto d = std::make_shared<Everything>();
    ui::Application::shared().setDelegate(d);
    // Without this delegate the same tablet answered 6, so the delegate's answer comes before the
    // device rule.
    EXPECT_EQ(vc.supportedInterfaceOrientations(), orient::kAll);
    EXPECT_TRUE(vc.shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, PresentAndDismissCompatible) {
    selectDevice("iphone-retina");
    auto w = std::make_shared<KxUIWindow>(ui::Screen::bounds());
    // A new window starts hidden and shows only after makeKeyAndVisible.
    EXPECT_TRUE(w->isHidden());
    w->makeKeyAndVisible();
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_FALSE(w->isHidden());
    auto root = std::make_shared<KxViewController>();
    w->setRootViewController(root);
    auto modal = std::make_shared<KxViewController>();
    std::vector<std::string> order;
    root->presentCompatibleViewController(modal, true, [&] { order.push_back("presented"); });
    // The completion comes at the end of the animation, so the main run loop has to run for that
    // long before the screen counts as presented.
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    // The presented screen dismisses itself; the root need not be involved.
    modal->dismissCompatibleViewControllerAnimated(true, [&] { order.push_back("dismissed"); });
    // Checked before the loop runs again: the dismissal must not call its completion at once.
    EXPECT_EQ(order, (std::vector<std::string>{"presented"}));
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(order, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(KxScreensTest, NavigationControllerLetsTheTopScreenDecide) {
    auto& app = ui::Application::shared();
    selectDevice("iphone-retina");
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    // Built while the status bar is in landscape because a base controller keeps the orientation
    // of that moment; built after the next line it would be a portrait screen.
    auto landscapeScreen = std::make_shared<KxBaseViewController>();
    app.setStatusBarOrientation(InterfaceOrientation::Portrait);
    auto nav = std::make_shared<KxUINavigationController>(std::make_shared<KxViewController>());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), 2u);
    nav->pushViewController(landscapeScreen, false);
    // Pushing changes the answer from the root screen's portrait mask to that of the new top
    // screen.
    EXPECT_EQ(nav->supportedInterfaceOrientations(), orient::kLandscape);
    EXPECT_TRUE(nav->shouldAutorotate());

    for (auto o : {InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeRight})
    {
        app.setStatusBarOrientation(o);
        // The phone prefers upright portrait even though the status bar is upside down or on its
        // side.
        EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), InterfaceOrientation::Portrait);
    }
    selectDevice("ipad");
    app.setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown);
    // A tablet may stay upside down, since that is one of its portrait orientations; from
    // landscape it goes back to upright portrait below.
    EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), InterfaceOrientation::PortraitUpsideDown);
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), InterfaceOrientation::Portrait);
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, RealScreenSizesIgnoreTheOrientation) {
    selectDevice("iphone5", "8.0");  // bounds follow the orientation here
    auto& app = ui::Application::shared();
    for (auto o : {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeLeft}) {
        app.setStatusBarOrientation(o);
        EXPECT_EQ(KxPurrvoUtils::realScreenWidth(), 320);
        EXPECT_EQ(KxPurrvoUtils::realScreenHeight(), 568);
    }
    // The loop ended in landscape, so the plain bounds are 568 wide. This proves that they did
    // turn and that the two helpers had something to undo.
    EXPECT_EQ(ui::Screen::bounds().width(), 568);
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, TintKeepsAlphaAndReplacesColour) {
    selectDevice("iphone-retina");
    // Only the left half is painted, with half-transparent red, so one image covers both a partly
    // and a fully transparent area.
    auto half = ui::drawImage(ui::Size{4, 2}, false, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::rgb(1, 0, 0, 0.5));
        ctx.fillRect(ui::Rect(0, 0, 2, 2));
    });
    auto tinted = KxTitle::tintImageWithcColor(half, ui::Color::blue());
    ASSERT_TRUE(tinted);
    // The input had scale 1; the result is drawn at the screen's scale, so its 4 x 2 points are 8
    // x 4 pixels. Pixel (1, 1) lies in the painted half and pixel (6, 1) in the empty one.
    EXPECT_EQ(tinted->scale(), 2.0);
    EXPECT_EQ(tinted->size(), (ui::Size{4, 2}));
    ui::Color c = tinted->pixelAt(1, 1);
    EXPECT_NEAR(c.b, 1.0, 0.02);
    EXPECT_NEAR(c.r, 0.0, 0.02);
    EXPECT_NEAR(c.a, 0.5, 0.02);
    EXPECT_EQ(tinted->pixelAt(6, 1).a, 0.0);
    // A wholly transparent image must stay so: the tint may not fill in pixels that had no alpha.
    auto clear = KxTitle::tintImageWithcColor(ui::Image::blank(3, 3), ui::Color::green());
    for (int x = 0; x < clear->pixelWidth(); ++x) EXPECT_EQ(clear->pixelAt(x, 2).a, 0.0);
    EXPECT_FALSE(KxTitle::tintImageWithcColor(nullptr, ui::Color::green()));
}

TEST_F(KxScreensTest, RotatingImages) {
    selectDevice("iphone-low");  // scale 1: one pixel per point
    // 3 x 2 with a red top-left pixel.
    auto img = ui::drawImage(ui::Size{3, 2}, false, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::white());
        ctx.fillRect(ui::Rect(0, 0, 3, 2));
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect(ui::Rect(0, 0, 1, 1));
    });
    // Expected size and place of the red pixel. The sides differ in length, so size and corner
    // together tell all eight turns and flips apart.
    struct Case {
        int code;
        int w, h, redX, redY;
    };
    // Code 1 is a half turn: the top-left pixel goes to (2, 1). Code 3 is a quarter turn
    // clockwise: the sides swap to 2 x 3 and the pixel goes to the top right, (1, 0). Code 4
    // mirrors left to right, so it goes to (2, 0).
    for (Case c : {Case{1, 3, 2, 2, 1}, Case{2, 2, 3, 0, 2}, Case{3, 2, 3, 1, 0}, Case{4, 3, 2, 2, 0},
                   Case{5, 3, 2, 0, 1}, Case{6, 2, 3, 0, 0}, Case{7, 2, 3, 1, 2}}) {
        SCOPED_TRACE(c.code);
        auto r = KxImageResize::kximageByRotatingImage(img, c.code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->pixelWidth(), c.w);
        EXPECT_EQ(r->pixelHeight(), c.h);
        EXPECT_EQ(r->pixelAt(c.redX, c.redY), ui::Color::red());
    }
    // Code 0 gives back the image that was passed in, not a redrawn copy.
    EXPECT_EQ(KxImageResize::kximageByRotatingImage(img, 0), img);
    // Codes past 7 are treated as a mistake of the caller and throw instead of returning null.
    EXPECT_THROW(KxImageResize::kximageByRotatingImage(img, 8), std::logic_error);
    selectDevice("iphone-retina");
}

TEST_F(KxScreensTest, SetKeyIfNoNil) {
    nlohmann::json d = {{"a", 1}};
    // A null value is skipped, so it neither removes nor overwrites the 1 already stored under
    // "a".
    KxNilExt::setKeyIfNoNil(d, "a", nullptr);
    KxNilExt::setKeyIfNoNil(d, std::nullopt, 5);
    EXPECT_EQ(d, (nlohmann::json{{"a", 1}}));
    KxNilExt::setKeyIfNoNil(d, "b", "x");
    EXPECT_EQ(d["b"], "x");
    // A default-constructed json is null, not an object; the first key set turns it into one.
    nlohmann::json empty;
    KxNilExt::setKeyIfNoNil(empty, "k", 2);
    EXPECT_EQ(empty, (nlohmann::json{{"k", 2}}));
}

TEST_F(KxScreensTest, BackedUpDocumentsSize) {
    auto docs = foundation::AppHome::documents();
    zbtest::writeFile(docs / "a.bin", std::string(1500, 'x'));
    // Large enough to show up in the total if the log folder were counted.
    zbtest::writeFile(docs / "KxAppLogs" / "app.log", std::string(5000, 'x'));
    zbtest::writeFile(docs / "sub" / "b.bin", std::string(2000, 'x'));
    int32_t total = KxPurrvoUtils::getiCloudDocumentsFolderSizeForPath(docs.string(), 0);
    // What a folder itself takes up depends on the file system, so it is measured here instead of
    // written as a number, and only after all the files are in place.
    struct stat a {}, b {};
    ASSERT_EQ(::lstat(docs.c_str(), &a), 0);
    ASSERT_EQ(::lstat((docs / "sub").c_str(), &b), 0);
    // Files and folders count their own size; the log folder does not count.
    EXPECT_EQ(total, 1500 + 2000 + a.st_size + b.st_size);
    std::string text = KxPurrvoUtils::getiCloudDocumentsFolderSize();
    // The size text depends on those folder sizes too, so only the presence of a decimal point is
    // checked.
    EXPECT_NE(text.find('.'), std::string::npos);
    // A path that does not exist adds nothing to the starting value of 0.
    EXPECT_EQ(KxPurrvoUtils::getiCloudDocumentsFolderSizeForPath((docs / "missing").string(), 0), 0);
}

}  // namespace
