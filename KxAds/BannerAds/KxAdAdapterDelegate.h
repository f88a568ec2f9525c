#pragma once

// What a banner adapter tells and asks the banner view (KxAdView). Reports
// may arrive on any thread; the view moves them to the main thread. The
// questions are asked on the main thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace ui {
class ViewController;
}
class KxBaseAdAdapter;

class KxAdAdapterDelegate {
public:
    virtual ~KxAdAdapterDelegate() = default;
    virtual void KxAdDidLoad(KxBaseAdAdapter& adapter) = 0;
    // The error's code says why: 10037001 timeout, 10037002 no fill, other.
    virtual void KxAdDidFailToLoad(KxBaseAdAdapter& adapter, const std::optional<foundation::Error>& error) = 0;
    virtual void KxAdWillPresentModalView(KxBaseAdAdapter& adapter) = 0;
    virtual void KxAdDidDismissModalView(KxBaseAdAdapter& adapter) = 0;
    virtual ui::ViewController* KxAdRootViewControllerForAdAdapter(KxBaseAdAdapter& adapter) = 0;
    virtual bool KxIsBottomAdPosition(KxBaseAdAdapter& adapter) = 0;
    virtual std::optional<nlohmann::json> KxAdDefaultImageNames(KxBaseAdAdapter& adapter) = 0;
    virtual void KxAdDefaultAction(KxBaseAdAdapter& adapter) = 0;
    virtual std::optional<nlohmann::json> KxAdRequestParameters(KxBaseAdAdapter& adapter) = 0;
    virtual bool KxAdRequestIsChildDirected(KxBaseAdAdapter& adapter) = 0;
    // Optional: a house ad's link in the app's own URL scheme was tapped.
    virtual bool respondsToKxAdClickWithAppLink() const { return false; }
    virtual void KxAdClickWithAppLink(const std::string& url, KxBaseAdAdapter& adapter) {}
};
