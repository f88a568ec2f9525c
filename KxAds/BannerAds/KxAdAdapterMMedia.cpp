#include "KxAds/BannerAds/KxAdAdapterMMedia.h"

// Everything is in the header.
