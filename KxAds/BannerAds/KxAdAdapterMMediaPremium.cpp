#include "KxAds/BannerAds/KxAdAdapterMMediaPremium.h"

// Everything is in the header.
