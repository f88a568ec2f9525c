/*
 * Adapts the library's rating controller to this app by choosing the store id, answering for child
 * mode and setting the dialog's look. sharedRateApp installs an object of this class as the
 * library's shared one, so library code that asks for the shared object gets these settings too.
 */
#include "Classes/promo/KxRateApp.h"

#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"


KxRateApp& KxRateApp::sharedRateApp() {
    auto& context = foundation::Context::current();
    // A shared object of another class fails the cast and is replaced below.
    if (context.has<KxRateThisApp>()) {
        if (auto app = std::dynamic_pointer_cast<KxRateApp>(sharedRateAppPtr())) return *app;
    }
    auto app = std::make_shared<KxRateApp>();
    setSharedRateApp(app);
    return *app;
}

bool KxRateApp::hasUserRatedApplication() {
    // Tested first, so the library's rule is not consulted in child mode.
    if (KxChildMode::isOn()) return true;
    return KxRateThisApp::hasUserRatedApplication();
}

std::string KxRateApp::applicationId() {
    return foundation::Config::shared().string(foundation::isTablet() ? kTabletAppIdConfig : kPhoneAppIdConfig).value_or("");
}

// The two-argument version is the base class's, visible here through the using declaration in the
// header.
void KxRateApp::showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate> delegate) {
    showUserApplicationRateDialog(std::move(delegate), applicationId());
}

void KxRateApp::applyAppStyle() {
    const bool tablet = foundation::isTablet();
    setBackgroundImage(ui::Image::named(tablet ? "general_popup_ipad.png" : "general_popup.png"));
    setButtonImage(ui::Image::named(tablet ? "general_popup_button_ipad.png" : "general_popup_button.png"));
    setButtonLabelColor(ui::Color::rgb255(49, 82, 113));
    setLabelShadowColor(ui::Color::black(60.0 / 255));
    setLabelColor(ui::Color::white());
    setCloseButtonOffset(tablet ? ui::Size{-20, 20} : ui::Size{-5, 5});
    setButtonFontName(std::string("HelveticaNeue-Bold"));
    setButtonShadowColor(ui::Color::white(1.0, 0));
    setButtonShadowOffset(ui::Size{0, 1});
}
