/*
 * Pairs the network's open and dismiss reports through one flag, so repeats are dropped.
 */
#include "KxAds/BannerAds/KxAdAdapterMadHouse.h"
#include "KxAds/BannerAds/KxAdManager.h"

std::optional<std::string> KxAdAdapterMadHouse::position() const {
    return KxAdManager::getAdsSiteId("madhouse_pos_id");
}

void KxAdAdapterMadHouse::handleEvent(services::AdNetworkEvent event) {
    switch (event) {
        // A click followed by a present gives one will-present; the second finds paused_ set.
        case services::AdNetworkEvent::Click:
        case services::AdNetworkEvent::Present:
            if (paused_) return;
            paused_ = true;
            reportWillPresent();
            break;
        case services::AdNetworkEvent::WillDismiss:
        case services::AdNetworkEvent::Dismiss:
            // A dismissal without an earlier opening is not reported.
            if (!paused_) return;
            paused_ = false;
            reportDidDismiss();
            break;
        case services::AdNetworkEvent::Close:
            break;
    }
}
