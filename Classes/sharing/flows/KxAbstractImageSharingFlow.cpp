/*
 * Saves and restores the image path after the base class's own properties; a path that was not
 * saved leaves the current one in place.
 */
#include "Classes/sharing/flows/KxAbstractImageSharingFlow.h"

void KxAbstractImageSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareFile_, "shareFile", dictionary);
}

void KxAbstractImageSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("shareFile", dictionary)) shareFile_ = v;
}
