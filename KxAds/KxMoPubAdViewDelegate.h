#pragma once

// What the MoPub ad view reports to its owner, and the screen it asks for
// to present the creative's modal views. Main thread.

#include <memory>
#include <string>

namespace ui {
class ViewController;
}

class KxMoPubTransparentAdView;

class KxMoPubAdViewDelegate {
public:
    virtual ~KxMoPubAdViewDelegate() = default;
    virtual std::shared_ptr<ui::ViewController> viewControllerForPresentingModalView() = 0;
    virtual void adViewDidLoadAd(KxMoPubTransparentAdView& view) {}
    virtual void adViewDidFailToLoadAd(KxMoPubTransparentAdView& view) {}
    // The HTML text of the response just loaded (before the loaded report).
    virtual void adViewDidReceiveResponseWithHtml(KxMoPubTransparentAdView& view, const std::string& html) {}
    virtual void willPresentModalViewForAd(KxMoPubTransparentAdView& view) {}
    virtual void didDismissModalViewForAd(KxMoPubTransparentAdView& view) {}
    // The creative asked to be closed.
    virtual void adViewShouldClose(KxMoPubTransparentAdView& view) {}
};
