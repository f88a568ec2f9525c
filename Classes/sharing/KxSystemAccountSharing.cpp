/*
 * Connects the text and video sharing factories to flows that post through system accounts.
 * registerFlows hands over creators keyed by flow identifier, and a flow is built only when a
 * creator is called, which the video factory does while assembling its list. Registration
 * therefore has to come before that list is built, since the video factory has no Twitter flow of
 * its own to fall back on.
 */
#include "Classes/sharing/KxSystemAccountSharing.h"

#include "Classes/sharing/KxFacebookIos6TextSharingFlow.h"
#include "Classes/sharing/KxFacebookIos6VideoSharingFlow.h"
#include "Classes/sharing/KxSinaWeiboTextSharingFlow.h"
#include "Classes/sharing/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/KxTwitterIos5TextSharingFlow.h"
#include "Classes/sharing/KxTwitterIos6TextSharingFlow.h"
#include "Classes/sharing/KxTwitvidIos5VideoSharingFlow.h"
#include "Classes/sharing/KxTwitvidIos6VideoSharingFlow.h"
#include "Classes/sharing/KxVideoSharingFlowsFactory.h"
#include "platform/services/ui/AccountStore.h"

void KxSystemAccountSharing::registerFlows() {
    KxVideoSharingFlowsFactory::registerFlowCreator(
        KxSharingFlowId::kTwitter, [](const KxVideoSharingFlowsFactory::Request&) -> std::shared_ptr<KxAbstractSharingFlow> {
            auto newer = std::make_shared<KxTwitvidIos6VideoSharingFlow>();
            // Availability is tested when the creator runs, not at registration, so a later call
            // can give the other flow. The older flow is returned untested; the video factory
            // checks isAvailable itself.
            if (newer->isAvailable()) return newer;
            return std::make_shared<KxTwitvidIos5VideoSharingFlow>();
        });
    // Facebook uses the separate system account registration; the video factory turns to the
    // social client's flow when this one is missing or unavailable.
    KxVideoSharingFlowsFactory::registerSystemAccountFlowCreator(
        KxSharingFlowId::kFacebook, [](const KxVideoSharingFlowsFactory::Request&) {
            return std::make_shared<KxFacebookIos6VideoSharingFlow>();
        });
    KxTextSharingFlowsFactory::registerFlowCreator(
        KxSharingFlowId::kTwitter, [](const KxTextSharingFlowsFactory::Request&) -> std::shared_ptr<KxAbstractSharingFlow> {
            auto newer = std::make_shared<KxTwitterIos6TextSharingFlow>();
            if (newer->isAvailable()) return newer;
            return std::make_shared<KxTwitterIos5TextSharingFlow>();
        });
    KxTextSharingFlowsFactory::registerFlowCreator(KxSharingFlowId::kSinaWeibo,
                                                   [](const KxTextSharingFlowsFactory::Request&) {
                                                       return std::make_shared<KxSinaWeiboTextSharingFlow>();
                                                   });
    KxTextSharingFlowsFactory::registerSystemAccountFlowCreator(
        KxSharingFlowId::kFacebook, [](const KxTextSharingFlowsFactory::Request&) {
            return std::make_shared<KxFacebookIos6TextSharingFlow>();
        });
}

void KxSystemAccountSharing::logout() { services::AccountStore::forgetAccessAnswers(); }
