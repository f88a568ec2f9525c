#pragma once

// What the house-ad banner (VandrelAdView) tells and asks its owner, the
// house-ad adapter. The two results are required; every other operation is
// optional: a question answered with none, or a probe answering false,
// counts as "the delegate does not answer it". Main thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ui {
class ViewController;
}
class VandrelAdView;

class VandrelAdViewDelegate {
public:
    virtual ~VandrelAdViewDelegate() = default;
    virtual void VandrelAdRequestSucceeded(VandrelAdView& view) = 0;
    virtual void VandrelAdRequestFailed(VandrelAdView& view) = 0;
    // The image names of the offline default banner.
    virtual std::optional<nlohmann::json> VandrelAdDefaultImages(VandrelAdView& view) { return std::nullopt; }
    // Extra request parameters (a dictionary) for the full request.
    virtual std::optional<nlohmann::json> VandrelAdRequestParameters() { return std::nullopt; }

    virtual bool respondsToVandrelAdClickOnDefaultAd() const { return false; }
    virtual void VandrelAdClickOnDefaultAd(VandrelAdView& view) {}
    virtual bool respondsToVandrelAdClickWithAppLink() const { return false; }
    virtual void VandrelAdClickWithAppLink(const std::string& url) {}
    virtual bool respondsToVandrelAdWillPresentFullScreen() const { return false; }
    virtual void VandrelAdWillPresentFullScreen(VandrelAdView& view) {}
    virtual bool respondsToVandrelAdDidDismissFullScreen() const { return false; }
    virtual void VandrelAdDidDismissFullScreen(VandrelAdView& view) {}
    // The screen that presents the message composer (none: no composer).
    virtual ui::ViewController* VandrelAdRootViewController(VandrelAdView& view) { return nullptr; }
};
