/*
 * Turns a configured name into a provider record through the network table, and later finds the
 * table row again by id to choose the short name.
 */
#include "KxAds/BannerAds/KxAdProvider.h"

#include <utility>

#include "KxAds/BannerAds/KxAdNetworks.h"
#include "KxAds/BannerAds/KxBaseAdAdapter.h"

KxAdProvider::KxAdProvider(int providerId, std::optional<std::string> url)
    : providerUrl_(std::move(url)), providerId_(providerId) {}

KxAdProvider::Ptr KxAdProvider::providerFromString(const std::string& name) {
    const auto* network = KxAdNetworks::bannerNetworkNamed(name);
    if (!network) return nullptr;
    auto provider = std::make_shared<KxAdProvider>(network->id, network->urlIn(name));
    // Kept as configured, capitals included; a record made through the constructor alone has an
    // empty name until one is set.
    provider->providerName_ = name;
    return provider;
}

std::string KxAdProvider::shortProviderName() const {
    // A house-ad provider goes by its prefix.
    const auto* network = KxAdNetworks::bannerNetworkWithId(providerId_);
    if (network && network->match == KxBannerNetwork::Match::Prefix) return network->name;
    return providerName_;
}
