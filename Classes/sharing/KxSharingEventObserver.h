/*
 * Interface through which the stages report what a flow did. The convert, authorize and publish
 * stages call it before they fire the next transition or show the error, and skip it when no
 * observer is set or they hold no flow.
 */
#pragma once

// What happens on a sharing screen, told by its state machine (for the
// analytics). Main thread.

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "platform/foundation/Error.h"

class KxSharingEventObserver {
public:
    virtual ~KxSharingEventObserver() = default;
    // Closing and playback carry just the share type, not a flow.
    virtual void onSharingClose(unsigned shareType) = 0;
    virtual void onSharingPlayback(unsigned shareType) = 0;
    virtual void onFlowSelect(const KxSharingFlow& flow) = 0;
    virtual void onConvertFinishForFlow(const KxSharingFlow& flow) = 0;
    virtual void onConvertCancelForFlow(const KxSharingFlow& flow) = 0;
    // Carries no error, unlike the login and publish failures below.
    virtual void onConvertErrorForFlor(const KxSharingFlow& flow) = 0;
    virtual void onAuthorizeFinishForFlow(const KxSharingFlow& flow) = 0;
    virtual void onAuthorizeCancelForFlow(const KxSharingFlow& flow) = 0;
    virtual void onAuthorizeError(const foundation::Error& error, const KxSharingFlow& flow) = 0;
    virtual void onPublishFinishForFlow(const KxSharingFlow& flow) = 0;
    virtual void onPublishCancelForFlow(const KxSharingFlow& flow) = 0;
    virtual void onPublishError(const foundation::Error& error, const KxSharingFlow& flow) = 0;
};
