#include "Classes/promo/VandrelNews.h"

#include "platform/foundation/Context.h"

KxNews& VandrelNews::sharedNews() {
    return *foundation::Context::current().findOrCreate<KxNews>([] { return std::make_shared<VandrelNews>(); });
}

bool VandrelNews::isInstalled() {
    return hasSharedNews() && dynamic_cast<VandrelNews*>(&KxNews::sharedNews()) != nullptr;
}
