#pragma once

// What the banner view tells and asks its owner. Every operation is
// optional: the defaults do nothing, and a question answered with none
// counts as "the delegate does not answer it". Main thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

class KxAdView;

class KxAdViewDelegate {
public:
    virtual ~KxAdViewDelegate() = default;
    // A banner was placed and is on show.
    virtual void KxAdDidLoad(KxAdView& view) {}
    // A sequence ended without any banner, and none has been shown since
    // the view was made.
    virtual void KxAdDidFailToLoad(KxAdView& view, const foundation::Error& error) {}
    virtual void KxAdWillPresentModalView(KxAdView& view) {}
    virtual void KxAdDidDismissModalView(KxAdView& view) {}
    virtual std::optional<nlohmann::json> KxAdDefaultImageNames(KxAdView& view) { return std::nullopt; }
    virtual void KxAdDefaultAction(KxAdView& view) {}
    virtual void KxAdClickWithAppLink(const std::string& url, KxAdView& view) {}
    virtual std::optional<nlohmann::json> KxAdRequestParameters(KxAdView& view) { return std::nullopt; }
    virtual std::optional<bool> KxAdIsChildDirected(KxAdView& view) { return std::nullopt; }
    virtual std::optional<bool> KxAdShouldShowAdLabel(KxAdView& view) { return std::nullopt; }
    virtual void KxAdWillAppear(KxAdView& view) {}
};
