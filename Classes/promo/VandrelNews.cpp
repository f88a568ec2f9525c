#include "Classes/promo/VandrelNews.h"

#include "platform/foundation/Context.h"

KxNews& VandrelNews::sharedNews() {
    if (!hasSharedNews()) setSharedNews(std::make_shared<VandrelNews>());
    return KxNews::sharedNews();
}

bool VandrelNews::isInstalled() {
    return hasSharedNews() && dynamic_cast<VandrelNews*>(&KxNews::sharedNews()) != nullptr;
}

void VandrelNews::resetShared() { foundation::Context::current().remove<KxNews>(); }
