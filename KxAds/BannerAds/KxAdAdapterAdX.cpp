#include "KxAds/BannerAds/KxAdAdapterAdX.h"

// Everything is in the header.
