#pragma once

// The class operations the main screen shows the grid pages with: the apps
// grid behind the grid button, short tap-to-dismiss messages, the grid
// button's style, and the grown-up gate in front of a link that a page may
// not open by itself (child mode, KxChildMode). What the pages need of the
// app (the shop's second address, the gate overlay) comes through Hooks in
// the app context. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxHTMLNewsViewController;

class KxAppsGridUtils {
public:
    static constexpr double kTapAlertFade = 0.5;
    static constexpr double kGateFade = 0.5;
    static constexpr double kGridButtonSide = 60;
    static constexpr double kGridButtonSideTablet = 120;
    static constexpr const char* kNoInternetMessage = "No internet connection";

    // The app's answers; installed in the app context. Without them: no shop
    // address, and no gate (a held-back link is then refused).
    class Hooks {
    public:
        virtual ~Hooks() = default;
        // The app's grid gives "infoShopUrl".
        virtual bool hasInfoShopUrl() const { return false; }
        // A full-screen overlay holding the grown-up gate. Exactly one block
        // runs, once: `passed`, or `refused` (numbersDidNotMatch: a wrong
        // entry rather than a close). None: no gate can be shown.
        virtual std::shared_ptr<ui::View> childModeGate(std::function<void()> passed,
                                                        std::function<void(bool numbersDidNotMatch)> refused) {
            return nullptr;
        }
    };
    static Hooks& hooks();

    static void showAppGridTapAlertView(const std::string& message, ui::View& view);
    static void showAppGridDidFailToLoadTapAlert(ui::View& view);
    static void showNoInternetConnectionTapAlertOnView(ui::View& view);
    // The gate before `url`: passing opens it through the page; refusing or
    // failing closes the whole page. Logs "ShopGate" for the shop only.
    static void showChildModeLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& page);
    // The grid button's action: reports "grid_click" on every press; YES when
    // the apps grid was presented over `parent` (its delegate when it is one).
    static bool showKxGridOnViewController(const std::shared_ptr<ui::ViewController>& parent, bool canShowExternalLinks,
                                           const std::function<void()>& onGridWillShow);
    static bool shouldHideGridButtonIfChildMode();
    static ui::ImagePtr getGridButtonImage();
    static void setGridButtonStyle(ui::Button& button, const ui::ImagePtr& image);
};
