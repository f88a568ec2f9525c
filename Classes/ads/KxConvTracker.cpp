#include "Classes/ads/KxConvTracker.h"

#include "Classes/ads/KxDororuvoAdManager.h"

namespace {
std::string& siteId() {
    static std::string id;
    return id;
}
}  // namespace

void KxConvTracker::start(bool) {
    siteId().clear();
    const auto& ids = KxDororuvoAdManager::adsSiteIds();
    if (!ids.is_object()) return;
    auto it = ids.find(kTrackedNetwork);
    if (it != ids.end() && it->is_string()) siteId() = it->get<std::string>();
}

const std::string& KxConvTracker::startedSiteId() { return siteId(); }
