#pragma once

// What the info screens ask of the app around them: the id the app was
// opened as, the settings screen, the grown-up check, the grid's info
// addresses and the character screen's background (child mode is
// KxChildMode's). The app context installs an implementation; without one
// the screens see no app id and no settings, gate or background. Main thread
// only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class KxAboutScreenHost {
public:
    virtual ~KxAboutScreenHost() = default;

    // The app id of the current main screen ("" by default).
    virtual std::string currentAppID() const { return {}; }
    virtual std::shared_ptr<ui::ViewController> makeSettingsViewController() { return nullptr; }
    // A grown-up check of the given size, set up; `answer` runs once with
    // whether it was passed. None: no gate can be shown.
    virtual std::shared_ptr<ui::View> makeParentalGate(ui::Size size, std::function<void(bool passed)> answer) {
        return nullptr;
    }
    // The grid's addresses of the toys and website pages.
    virtual std::optional<std::string> infoShopUrl() const { return std::nullopt; }
    virtual std::optional<std::string> infoWebsiteUrl() const { return std::nullopt; }
    // The about text shipped with the app (the older tablet info page).
    virtual std::string aboutText() const { return {}; }
    // The newsletter question over a screen (the older info pages).
    virtual void showNewsletterSubscribeDialog(const std::shared_ptr<ui::ViewController>& over) {}
    // The picture currently behind the character.
    virtual ui::ImagePtr mainScreenBackgroundImage() const { return nullptr; }

    // The installed host, else one with the defaults above.
    static std::shared_ptr<KxAboutScreenHost> current();
};
