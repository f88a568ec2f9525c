#pragma once

// Child mode as the app keeps it: the "child_mode" settings item, read anew
// on every question, so a change made anywhere (the settings screen, the
// child-mode bubble, the info screens, the first-start question) is what the
// next asker sees. The app installs it as the KxChildMode source. Main
// thread only.

#include "KxMarketing/Utils/KxChildMode.h"

class KxSettingsChildMode : public KxChildMode {
protected:
    // The setting's value; off while the registry has no such item.
    bool value() const override;
    // Writes the setting only when the value differs (the write posts
    // "kxsettingchanged").
    void setValue(bool on) override;
};
