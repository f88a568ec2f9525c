/*
 * Bounds the banner by device class, whatever the orientation, and looks up its position at each
 * call.
 */
#include "KxAds/BannerAds/KxAdAdapterAdMarvel.h"
#include "KxAds/BannerAds/KxAdManager.h"

ui::Rect KxAdAdapterAdMarvel::getMaxAdSize(bool tablet, bool) const {
    return tablet ? ui::Rect(0, 0, 768, 90) : ui::Rect(0, 0, 320, 50);
}

std::optional<std::string> KxAdAdapterAdMarvel::position() const {
    return KxAdManager::getAdsSiteId("admarvel_pos_id");
}
