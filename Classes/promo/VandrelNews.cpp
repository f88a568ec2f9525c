/*
 * Makes a VandrelNews the shared manager on first use, leaving one already set in place.
 */
#include "Classes/promo/VandrelNews.h"

KxNews& VandrelNews::sharedNews() {
    if (!hasSharedNews()) setSharedNews(std::make_shared<VandrelNews>());
    return KxNews::sharedNews();
}

bool VandrelNews::isInstalled() {
    return hasSharedNews() && dynamic_cast<VandrelNews*>(&KxNews::sharedNews()) != nullptr;
}
