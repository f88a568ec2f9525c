#pragma once

// What the sharing states ask of the screen's stage views. The views
// implement these roles; the states reach them through KxSharingScreen.
// Main thread.

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "platform/foundation/Error.h"

// The main view: the list of flows.
class KxSharingMainStateView {
public:
    virtual ~KxSharingMainStateView() = default;
    virtual void onPublishFinishForFlow(const KxSharingFlowPtr& flow) = 0;
    virtual void onPublishError(const foundation::Error& error, const KxSharingFlowPtr& flow) = 0;
};

// The converting view.
class KxSharingConvertingStateView {
public:
    virtual ~KxSharingConvertingStateView() = default;
    virtual void updateView(const KxSharingFlowPtr& flow) = 0;
    virtual void updateProgress(float progress) = 0;
    // The conversion failed (the error is not passed on).
    virtual void showError() = 0;
};

// The edit-message views.
class KxSharingEditMessageStateView {
public:
    virtual ~KxSharingEditMessageStateView() = default;
    virtual void updateView(const KxSharingFlowPtr& flow) = 0;
    // Writes the edited texts into the flow.
    virtual void fillFlowWithData(const KxSharingFlowPtr& flow) = 0;
};

// The authorizing view.
class KxSharingAuthorizingStateView {
public:
    virtual ~KxSharingAuthorizingStateView() = default;
    virtual void updateView(const KxSharingFlowPtr& flow) = 0;
    virtual void showError(const foundation::Error& error, const KxSharingFlowPtr& flow) = 0;
};

// The publishing view.
class KxSharingPublishingStateView {
public:
    virtual ~KxSharingPublishingStateView() = default;
    virtual void updateView(const KxSharingFlowPtr& flow) = 0;
    virtual void updateProgress(float progress) = 0;
    virtual void showError(const foundation::Error& error, const KxSharingFlowPtr& flow) = 0;
    // Its close button (hidden while a cancellable publish is at 1.0).
    virtual void setCloseButtonHidden(bool hidden) = 0;
    virtual bool isCloseButtonHidden() const = 0;
};

// The after-publish view.
class KxSharingAfterPublishStateView {
public:
    virtual ~KxSharingAfterPublishStateView() = default;
    virtual void updateView(const KxSharingFlowPtr& flow) = 0;
};
