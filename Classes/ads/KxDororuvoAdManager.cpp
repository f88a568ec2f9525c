#include "Classes/ads/KxDororuvoAdManager.h"

#include "platform/foundation/Config.h"

namespace {
nlohmann::json& table() {
    static nlohmann::json ids;
    return ids;
}
}  // namespace

void KxDororuvoAdManager::initAds() {
    auto ids = foundation::Config::shared().value("/ads/siteIds");
    table() = ids.is_object() ? ids : nlohmann::json::object();
}

const nlohmann::json& KxDororuvoAdManager::adsSiteIds() { return table(); }

void KxDororuvoAdManager::reset() { table() = nullptr; }
