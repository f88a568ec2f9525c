#pragma once

// The premium-ad manager. For now without an ad network: the first
// initAndLoadNewAd() creates the manager's controller and schedules the
// first load 5 s later, which finds no ad. Main thread only.

#include <memory>

#include "platform/foundation/RunLoop.h"

class KxPremiumAdManager : public foundation::RunLoopTarget {
public:
    static constexpr double kFirstLoadDelay = 5.0;

    static KxPremiumAdManager& sharedManager();
    static void resetShared();

    // When no controller exists yet: creates one and schedules the first
    // load; otherwise nothing.
    void initAndLoadNewAd();
    bool hasController() const { return hasController_; }
    int loadsRun() const { return loadsRun_; }
    bool isAdShown() const { return false; }

private:
    bool hasController_ = false;
    int loadsRun_ = 0;
};
