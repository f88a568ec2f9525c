#pragma once

#include "platform/ui/ViewController.h"

// The base of the library's full-screen screens: a base orientation,
// portrait or landscape, fixed from the status bar when the screen is
// created; only that orientation family is allowed from then on.
class KxBaseViewController : public ui::ViewController {
public:
    // Records the base orientation with updateBaseOrientation(). A subclass
    // that replaces updateBaseOrientation() calls its own from its
    // constructor (the base's constructor runs the base's).
    KxBaseViewController();

    // Systems whose screen bounds follow the interface orientation: the
    // whole part of the foundation version number is above 1047.25.
    static bool isiOS8Size();
    static ui::Size currentOrientationScreenSize();
    static ui::Rect currentOrientationScreenFrame();
    // The usable screen size for the orientation: the main screen's bounds,
    // swapped for a landscape orientation on older systems, less the status
    // bar's thickness while it shows and takes room.
    static ui::Size sizeInOrientation(ui::InterfaceOrientation o);

    // The switch for a status bar that takes no room, behind the library
    // facade's (KxQuorvel::setStatusBarZeroSizeOniOS7; off in this app). It
    // holds only when set and the system is version 7 or later.
    static void setStatusBarZeroSizeOniOS7(bool on);
    static bool statusBarZeroSizeOniOS7();

    virtual void updateBaseOrientation();
    bool isBaseOrientationPortrait() const { return !isBaseOrientationLandscape_; }
    bool isBaseOrientationLandscape() const { return isBaseOrientationLandscape_; }
    void setIsBaseOrientationLandscape(bool on) { isBaseOrientationLandscape_ = on; }

    // Both landscapes in landscape; else portrait and upside down on
    // tablets, portrait on phones.
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override;

private:
    bool isBaseOrientationLandscape_ = false;
};
