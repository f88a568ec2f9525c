/*
 * Carries a link's name, description and picture address through saving, restoring and posting.
 * The base class handles its own data first in both directions, and startPost() names the flow as
 * the delegate that hears the outcome.
 */
#include "Classes/sharing/facebook/KxFacebookTextSharingFlow.h"

#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"

void KxFacebookTextSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractTextSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(linkName_, "linkName", dictionary);
    saveProperty(linkDescription_, "linkDescription", dictionary);
    saveProperty(linkPictureUrl_, "linkPictureUrl", dictionary);
}

void KxFacebookTextSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractTextSharingFlow::restoreDataFromDictionary(dictionary);
    // A key that yields no text leaves the current value in place instead of clearing it; the same
    // holds for the two below.
    if (auto v = loadTextForKey("linkName", dictionary)) linkName_ = v;
    if (auto v = loadTextForKey("linkDescription", dictionary)) linkDescription_ = v;
    if (auto v = loadTextForKey("linkPictureUrl", dictionary)) linkPictureUrl_ = v;
}

void KxFacebookTextSharingFlow::startPost(KxFacebookSdkPostHelper& helper) {
    helper.postText(message(), shareLink(), linkName_, linkDescription_, linkPictureUrl_,
                    selfAsDelegate<KxFacebookSdkPostHelperTextDelegate>());
}
