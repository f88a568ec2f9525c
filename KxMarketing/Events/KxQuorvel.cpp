#include "KxMarketing/Events/KxQuorvel.h"

#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxVeilpane.h"

// The remote settings and the push handling are in KxQuorvelInternal.cpp.

std::string KxQuorvel::getLibVersion() { return "2.24.5"; }

// The switch itself is kept by the screen base, which reads it when it
// computes the usable screen size.
void KxQuorvel::setStatusBarZeroSizeOniOS7(bool on) { KxBaseViewController::setStatusBarZeroSizeOniOS7(on); }

bool KxQuorvel::statusBarZeroSizeOniOS7() { return KxBaseViewController::statusBarZeroSizeOniOS7(); }

void KxQuorvel::enableiOS8OrientationForKxWindows(bool enable) { KxVeilpane::enableiOS8Orientation(enable); }
