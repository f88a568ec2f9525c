/*
 * Puts a child-mode switch and a Settings button on the page it inherits. The switch starts from
 * KxChildMode and writes each change straight back to it, while the button pushes the screen the
 * host makes onto the navigation controller. Closing asks the delegate first for the reminder, if
 * child mode is on, and then to close.
 */
#include "Classes/promo/KxAboutSettingsViewController.h"

#include "Classes/promo/KxAboutScreenHost.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

std::shared_ptr<KxAboutSettingsViewController> KxAboutSettingsViewController::create(
    std::weak_ptr<KxAboutViewControllerDelegate> delegate) {
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr before buildExtras runs, which calls shared_from_this().
    std::shared_ptr<KxAboutSettingsViewController> screen(new KxAboutSettingsViewController());
    screen->delegate_ = std::move(delegate);
    return screen;
}

void KxAboutSettingsViewController::buildExtras(ui::View& root) {
    setTitle(foundation::localizedString("Info"));
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 4, 160, 36));
    label->setText(foundation::localizedString("Child Mode"));
    label->setTextColor(ui::Color::white());
    label->setShadowColor(ui::Color{0, 0, 0, 1});
    root.addSubview(label);
    childModeSwitch_ = std::make_shared<ui::Switch>(ui::Rect(180, 6, 51, 31));
    childModeSwitch_->setOn(KxChildMode::isOn(), false);
    // The switch belongs to this screen, so a handler holding the screen strongly would keep both
    // alive for ever.
    std::weak_ptr<KxAboutSettingsViewController> self =
        std::static_pointer_cast<KxAboutSettingsViewController>(shared_from_this());
    childModeSwitch_->addTarget(ui::ControlEvent::ValueChanged,
                                foundation::bindWeak(self, [](auto& s, ui::Control&) { s.childModeChanged(); }));
    root.addSubview(childModeSwitch_);
    auto settings = std::make_shared<ui::Button>(ui::Rect(240, 4, 80, 36));
    settings->setTitle(foundation::localizedString("Settings"));
    settings->addTarget(ui::ControlEvent::TouchUpInside,
                        foundation::bindWeak(self, [](auto& s, ui::Control&) { s.showSettings(); }));
    root.addSubview(settings);
}

void KxAboutSettingsViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
}

void KxAboutSettingsViewController::showSettings() {
    auto settings = KxAboutScreenHost::current()->makeSettingsViewController();
    auto* nav = navigationController();
    if (!settings || !nav) return;
    nav->pushViewController(settings, true);
    // The bar hidden by viewWillAppear is shown for the pushed screen and hidden again when this
    // one reappears.
    nav->setNavigationBarHidden(false, true);
}

void KxAboutSettingsViewController::childModeChanged() {
    KxChildMode::set(childModeSwitch_->isOn());
}

void KxAboutSettingsViewController::closeView() {
    auto d = delegate();
    if (!d) return;
    if (KxChildMode::isOn()) d->showInfoInstructionAlert();
    d->closeVandrelAbout();
}
