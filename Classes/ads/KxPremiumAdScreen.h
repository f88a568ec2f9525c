#pragma once

// What the premium-ad manager asks of the screens it works with: the main
// character screen names the positions to look for in a creative, its
// default position and which positions are floaters; the screen an ad is
// shown over hears that it will show. Main thread.

#include <optional>
#include <string>
#include <vector>

class KxPremiumAdScreen {
public:
    virtual ~KxPremiumAdScreen() = default;
    virtual std::vector<std::string> getRichMediaAdHtmlSearchQueries() const { return {}; }
    virtual std::optional<std::string> getRichMediaAdHtmlDefaultPos() const { return std::nullopt; }
    virtual bool isRichMediaFloaterAdPos(const std::optional<std::string>& pos) { return false; }
    virtual void KxPremiumAdManagerWillShowAd(bool isFloater) {}
};
