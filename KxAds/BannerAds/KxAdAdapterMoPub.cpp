/*
 * Adds the sequence values to the request keywords and classifies failures by the client's mark.
 */
#include "KxAds/BannerAds/KxAdAdapterMoPub.h"
#include "KxAds/BannerAds/KxAdManager.h"

void KxAdAdapterMoPub::setSequenceInfo(int sequenceCount, bool firstRequest) {
    sequenceCount_ = sequenceCount;
    firstRequest_ = firstRequest;
}

std::string KxAdAdapterMoPub::keywords(bool mayShareUserData) {
    auto params = KxAdManager::getAdRequestParams(mayShareUserData);
    params["kxmopubfirst"] = firstRequest_ ? "1" : "0";
    // The first-request mark is used up here: later loads send "0" until setSequenceInfo sets it
    // again.
    firstRequest_ = false;
    params["kxseqcount"] = std::to_string(sequenceCount_);
    return KxAdManager::getKeywordsWithParams(params);
}

void KxAdAdapterMoPub::willLoad() {
    // A mark left from an earlier load would turn any later failure into a no fill.
    if (client_) client_->clearNoFillMark();
}

std::optional<foundation::Error> KxAdAdapterMoPub::loadErrorFor(const foundation::Error& error) {
    return buildKxNoFillLoadError(error, client_ && client_->noFillMark());
}
