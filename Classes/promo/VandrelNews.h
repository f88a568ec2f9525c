#pragma once

// The app's news manager: the library's manager installed as this app's own
// class early in the launch, so that every later KxNews::sharedNews() is
// this one. Main thread only.
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/News/KxNewsDelegate.h"

class VandrelNews : public KxNews {
public:
    // The shared manager of the current app context; a VandrelNews is made
    // there when it has none.
    static KxNews& sharedNews();
    // Whether the shared manager is a VandrelNews.
    static bool isInstalled();
};
