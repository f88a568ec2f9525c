#pragma once

// An earlier info screen: VandrelAboutViewController's page with a child-mode
// switch and a way into the settings; closing it in child mode first asks for
// the reminder of how to leave child mode. Nothing in the app opens it.
// Main thread only.

#include <memory>

#include "Classes/promo/VandrelAboutViewController.h"
#include "platform/ui/Switch.h"

class KxAboutSettingsViewController : public VandrelAboutViewController {
public:
    static std::shared_ptr<KxAboutSettingsViewController> create(std::weak_ptr<KxAboutViewControllerDelegate> delegate);

    void viewWillAppear(bool animated) override;
    void showSettings();
    void childModeChanged();
    void closeView() override;

    ui::Switch* childModeSwitch() const { return childModeSwitch_.get(); }

protected:
    void buildExtras(ui::View& root) override;

private:
    KxAboutSettingsViewController() = default;
    std::shared_ptr<ui::Switch> childModeSwitch_;
};
