#pragma once

// Whether the app is in child mode: the one answer for every library that
// behaves differently while a child uses the app (the ad layer, the grid
// pages, the info screens, the promo video, the rate question, the character
// screen). The app installs its source, the settings' "child_mode" switch,
// in the app context; while nothing is installed child mode is off and
// switching it does nothing. Main thread, like the settings behind it.

class KxChildMode {
public:
    virtual ~KxChildMode() = default;

    // The installed source's answer; off while none is installed.
    static bool isOn();
    // Switches child mode through the installed source (the info screens'
    // switch, the first-start question); nothing while none is installed.
    static void set(bool on);

protected:
    // What a source answers and how it is switched; the defaults are those
    // of an app without a source.
    virtual bool value() const { return false; }
    virtual void setValue(bool on) {}
};
