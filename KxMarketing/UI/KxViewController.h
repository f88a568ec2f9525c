#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

// The base of the app's own screens: presents and dismisses with a
// completion, and takes its orientation rules from the application
// delegate (ui::Application's delegate), so the whole app follows one rule.
// Without a delegate answer: tablets portrait and portrait upside down,
// phones portrait only.
class KxViewController : public ui::ViewController {
public:
    void presentCompatibleViewController(std::shared_ptr<ui::ViewController> vc, bool animated,
                                         std::function<void()> completion = {});
    void dismissCompatibleViewControllerAnimated(bool animated, std::function<void()> completion = {});
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;
    unsigned supportedInterfaceOrientations() const override;

    // The rule when the delegate does not answer.
    static bool defaultShouldAutorotate(ui::InterfaceOrientation o);
    static unsigned defaultSupportedInterfaceOrientations();
};
