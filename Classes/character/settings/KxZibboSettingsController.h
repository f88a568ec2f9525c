#pragma once

#include "Classes/character/settings/KxSettingsController.h"

// The app's settings: registers its items and lays out the settings table.
class KxZibboSettingsController : public KxSettingsController {
public:
    // "child_mode", "violence_enabled", "longer_silence_listen",
    // "user_recorded_videos", "clear_login_data", "dazzlo_toys".
    void createCustomSettings() override;
    // A section without a header with the four switches, then the login
    // reset section headed "Facebook & YouTube".
    void createCustomGroups(Groups& groups) override;
};
