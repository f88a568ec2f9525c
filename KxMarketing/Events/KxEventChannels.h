#pragma once

// Connects the grid client to the event channels that sit above it: the
// session count, the rewarded-push flag, the news-funnel error reports and
// the session start of the load sequence. The app installs it in the app
// context at start-up, before the grid load sequence (installGridHooks()).
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"

class KxEventChannels : public KxAppsGrid::EventHooks {
public:
    // Installs a KxEventChannels as the grid's event hooks in the current
    // app context.
    static void installGridHooks();

    nlohmann::json sessionCountAsObject() const override;
    void increaseSessionCount() override;
    void setRewardedPushInSession() override;
    void reportNewsError(const std::string& reason) override;
};
