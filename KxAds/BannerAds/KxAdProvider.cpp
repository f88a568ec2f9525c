#include "KxAds/BannerAds/KxAdProvider.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "KxAds/BannerAds/KxBaseAdAdapter.h"

namespace {

// Names in the order they are compared; the first match decides.
constexpr std::pair<const char*, int> kNames[] = {
    {"admob", 7},      {"adx", 25},       {"nexage", 13},    {"nexage-rtb", 21}, {"facebook", 20},
    {"leadbolt", 23},  {"nexagenp", 14},  {"iad", 1},        {"mobclix2", 3},    {"inmobi", 2},
    {"inmobi3d", 230}, {"youmi", 8},      {"adam", 19},      {"inneractive", 22}, {"domob", 15},
    {"mopub", 16},     {"manage", 26},    {"jumptap", 18},   {"madhouse", 17},   {"faad", 9},
    {"chartboost", 10}, {"cauly", 12},    {"millenialmedia", 4},
    {"millenialmedia-premium", 24}, {"kxdefault", 99},
};

}  // namespace

KxAdProvider::KxAdProvider(int providerId, std::optional<std::string> url)
    : providerUrl_(std::move(url)), providerId_(providerId) {}

KxAdProvider::Ptr KxAdProvider::providerFromString(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    Ptr provider;
    for (const auto& [n, id] : kNames) {
        if (lower == n) {
            provider = std::make_shared<KxAdProvider>(id, std::nullopt);
            break;
        }
    }
    if (!provider) {
        if (lower.rfind("vandrelp:", 0) == 0) provider = std::make_shared<KxAdProvider>(6, name.substr(9));
        else if (lower.rfind("vandrel:", 0) == 0) provider = std::make_shared<KxAdProvider>(5, name.substr(8));
        else if (lower == "admarvel") provider = std::make_shared<KxAdProvider>(27, std::nullopt);
        else if (lower == "applovin") provider = std::make_shared<KxAdProvider>(28, std::nullopt);
    }
    if (provider) provider->providerName_ = name;
    return provider;
}

std::string KxAdProvider::shortProviderName() const {
    if (providerId_ == 5) return "vandrel:";
    if (providerId_ == 6) return "vandrelp:";
    return providerName_;
}
