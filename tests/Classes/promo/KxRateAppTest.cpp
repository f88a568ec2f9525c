// The app's rate question: child mode first, the store id of the device
// family, and the style the character screen gives the dialog.
#include <gtest/gtest.h>

#include "Classes/character/settings/KxSettingsChildMode.h"
#include "Classes/character/settings/KxSettingsController.h"
#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/promo/KxRateApp.h"
#include "PromoFixture.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

using zbtest::PromoTest;

// A "yes" means that the question is not asked. The test changes nothing but the child-mode
// setting between the two answers, so the change from false to true can only come from it.
TEST_F(PromoTest, TheAppsRateRuleAnswersYesInChildModeWithoutReadingAnythingElse) {
    // The app's child mode: the settings' switch.
    foundation::Context::current().provide<KxChildMode>(std::make_shared<KxSettingsChildMode>());
    grid->setRateAppUrl(std::string("https://store.example/review?id=%@"));
    KxRateApp::sharedRateApp();
    EXPECT_FALSE(KxRateApp::hasUserRatedApplication());
    KxSettingsController::settingChildMode()->setValue(true);
    EXPECT_TRUE(KxRateApp::hasUserRatedApplication());
    // The base class still answers false in the same state, which shows that the child-mode check
    // belongs to the app's class.
    EXPECT_FALSE(KxRateThisApp::hasUserRatedApplication()) << "the library's rule alone would ask";
}

TEST_F(PromoTest, TheAppsObjectIsTheLibrarysSharedOneWithTheFamilysStoreIdAndTheScreensStyle) {
    // The app's accessor is called before the library's, and both must then give the same object.
    auto& app = KxRateApp::sharedRateApp();
    EXPECT_EQ(&KxRateThisApp::sharedRateApp(), &app);
    EXPECT_EQ(&KxRateApp::sharedRateApp(), &app) << "made once";
    foundation::Config::shared().setValue("/store/iphoneAppId", "111");
    foundation::Config::shared().setValue("/store/ipadAppId", "222");
    EXPECT_EQ(KxRateApp::applicationId(), "111");
    // Only the device profile changes here, so the id is looked up at each call: "111" for the
    // phone, "222" for the tablet.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    EXPECT_EQ(KxRateApp::applicationId(), "222");
    app.applyAppStyle();
    EXPECT_EQ(app.closeButtonOffset(), (ui::Size{-20, 20}));
    EXPECT_EQ(app.buttonFontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(app.buttonLabelColor(), ui::Color::rgb255(49, 82, 113));
    EXPECT_NE(app.backgroundImage(), nullptr);
    EXPECT_NE(app.buttonImage(), nullptr);
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    // The style does not follow the device by itself; applying it again moves the offset from
    // (-20, 20) to (-5, 5).
    app.applyAppStyle();
    EXPECT_EQ(app.closeButtonOffset(), (ui::Size{-5, 5}));
}
