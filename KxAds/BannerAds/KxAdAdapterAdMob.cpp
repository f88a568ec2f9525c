#include "KxAds/BannerAds/KxAdAdapterAdMob.h"

// Everything is in the header.
