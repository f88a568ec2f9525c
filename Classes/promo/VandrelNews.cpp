#include "Classes/promo/VandrelNews.h"

#include "platform/foundation/Clock.h"

namespace {
constexpr double kReferenceDate1970 = 978307200.0;
std::unique_ptr<VandrelNews>& slot() {
    static std::unique_ptr<VandrelNews> news;
    return news;
}
}  // namespace

VandrelNews& VandrelNews::sharedNews() {
    if (!slot()) slot() = std::make_unique<VandrelNews>();
    return *slot();
}

bool VandrelNews::isInstalled() { return slot() != nullptr; }

void VandrelNews::resetShared() { slot().reset(); }

void VandrelNews::checkForNewsIfNeeded(std::weak_ptr<KxNewsDelegate> delegate) {
    delegate_ = std::move(delegate);
    checkStartTime_ = foundation::Clock::now() - kReferenceDate1970;
}
