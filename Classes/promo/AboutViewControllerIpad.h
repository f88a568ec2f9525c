#pragma once

// The earliest tablet info page: the app's about text on black; a touch that
// ends anywhere asks the delegate to close it. Nothing in the app opens it.
// Main thread only.

#include <memory>

#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

class AboutViewControllerIpadDelegate {
public:
    virtual ~AboutViewControllerIpadDelegate() = default;
    virtual void closeAbout() {}
};

class AboutViewControllerIpad : public KxViewController {
public:
    static constexpr const char* kMakerSiteConfig = "/about/makerSite";

    explicit AboutViewControllerIpad(std::weak_ptr<AboutViewControllerIpadDelegate> delegate)
        : delegate_(std::move(delegate)) {}

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void closeAbout();
    // The maker's web site outside the app (none configured: nothing).
    void openAboutUrl();

    ui::TextView* aboutText() const { return aboutText_.get(); }

private:
    std::weak_ptr<AboutViewControllerIpadDelegate> delegate_;
    std::shared_ptr<ui::TextView> aboutText_;
    std::shared_ptr<ui::ImageView> imgView_;
};
