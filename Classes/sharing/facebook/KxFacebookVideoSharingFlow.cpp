/*
 * Posts a video and keeps the resulting page address as the share link, which is saved and
 * restored with the flow's other data.
 */
#include "Classes/sharing/facebook/KxFacebookVideoSharingFlow.h"

#include "Classes/sharing/facebook/KxFacebookSdkPostHelper.h"

void KxFacebookVideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractVideoSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(shareLink_, "shareLink", dictionary);
}

void KxFacebookVideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractVideoSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("shareLink", dictionary)) shareLink_ = v;
}

void KxFacebookVideoSharingFlow::startPost(KxFacebookSdkPostHelper& helper) {
    // A missing file is passed on as an empty path.
    helper.postVideo(shareFile().value_or(""), videoTitle(), message(),
                     selfAsDelegate<KxFacebookSdkPostHelperVideoDelegate>());
}

void KxFacebookVideoSharingFlow::facebookPostVideoFinished(const std::string& url) {
    // Stored before the finish is reported, so a listener that asks for shareLink() at once gets
    // the new page.
    shareLink_ = url;
    postFinished(std::any(url));
}
