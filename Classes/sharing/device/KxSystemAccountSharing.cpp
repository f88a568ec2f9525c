/*
 * Copies the flow creators found in the sharing-target table into the video and link factories,
 * skipping those a target leaves empty. Both kinds of creator are keyed by the target's id but
 * registered through separate calls, so one id can carry both.
 */
#include "Classes/sharing/device/KxSystemAccountSharing.h"

#include "Classes/sharing/flows/KxSharingTargets.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "platform/services/ui/AccountStore.h"

void KxSystemAccountSharing::registerFlows() {
    for (const auto& target : KxSharingTargets::all()) {
        if (target.deviceAccountVideo) KxVideoSharingFlowsFactory::registerFlowCreator(target.id, target.deviceAccountVideo);
        if (target.systemAccountVideo)
            KxVideoSharingFlowsFactory::registerSystemAccountFlowCreator(target.id, target.systemAccountVideo);
        if (target.deviceAccountLink) KxTextSharingFlowsFactory::registerFlowCreator(target.id, target.deviceAccountLink);
        if (target.systemAccountLink)
            KxTextSharingFlowsFactory::registerSystemAccountFlowCreator(target.id, target.systemAccountLink);
    }
}

void KxSystemAccountSharing::logout() { services::AccountStore::forgetAccessAnswers(); }
