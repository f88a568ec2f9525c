/*
 * Looks up the placement among the site ids at each call.
 */
#include "KxAds/BannerAds/KxAdAdapterDoMob.h"
#include "KxAds/BannerAds/KxAdManager.h"

std::optional<std::string> KxAdAdapterDoMob::position() const { return KxAdManager::getAdsSiteId("domob_pos_id"); }
