/*
 * Saves and restores the shared link on top of the base properties, checking the text again on the
 * way in.
 */
#include "Classes/sharing/flows/KxAbstractTextSharingFlow.h"

#include "platform/net/URLParts.h"

void KxAbstractTextSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractSharingFlow::saveDataToDictionary(dictionary);
    // Nothing is checked here, so a text that does not parse is saved but ignored on restore.
    saveProperty(shareLink_, "shareLink", dictionary);
}

void KxAbstractTextSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractSharingFlow::restoreDataFromDictionary(dictionary);
    // Only a text that parses as a URL becomes the link.
    if (auto v = loadTextForKey("shareLink", dictionary); v && net::URLParts::asWritten(*v).valid) shareLink_ = v;
}
