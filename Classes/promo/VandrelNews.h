#pragma once

// The app's news manager: the library's manager installed as this app's own
// class early in the launch, so that every later KxNews::sharedNews() is
// this one. Main thread only.
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/News/KxNewsDelegate.h"

class VandrelNews : public KxNews {
public:
    // Installs a VandrelNews as the shared manager when none is installed;
    // answers the shared manager.
    static KxNews& sharedNews();
    // Whether the shared manager is a VandrelNews.
    static bool isInstalled();
    // Forgets the shared manager of the current app context (tests).
    static void resetShared();
};
