#pragma once

// What the sharing states use of the sharing screen: its state manager and
// states, its event observer and share type, the view changes (each with an
// optional completion run once the new view is current), closing, saving the
// flows' data and opening link sharing. KxSharingViewController implements
// it; tests implement it with a recording stand-in. Main thread.

#include <functional>
#include <memory>

#include "Classes/sharing/KxSharingEventObserver.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "Classes/sharing/views/KxSharingStateViews.h"

class KxViewController;

class KxSharingScreen {
public:
    using Completion = std::function<void()>;
    virtual ~KxSharingScreen() = default;

    virtual KxUiStateManager& stateManager() = 0;
    virtual KxUiStatePtr mainState() = 0;
    virtual KxUiStatePtr convertingState() = 0;
    virtual KxUiStatePtr editMessageState() = 0;
    virtual KxUiStatePtr authorizingState() = 0;
    virtual KxUiStatePtr publishingState() = 0;
    virtual KxUiStatePtr afterPublishState() = 0;

    virtual std::shared_ptr<KxSharingEventObserver> eventObserver() = 0;
    virtual unsigned shareType() const = 0;

    virtual KxSharingMainStateView& mainStateView() = 0;
    virtual KxSharingConvertingStateView& convertingStateView() = 0;
    virtual KxSharingEditMessageStateView& editMessageStateView() = 0;
    virtual KxSharingAuthorizingStateView& authorizingStateView() = 0;
    virtual KxSharingPublishingStateView& publishingStateView() = 0;
    virtual KxSharingAfterPublishStateView& afterPublishStateView() = 0;

    // Slides backward.
    virtual void showMainView(Completion completion) = 0;
    // Slides forward.
    virtual void showConvertingView(Completion completion) = 0;
    // Forward from the main or converting view, else backward.
    virtual void showEditMessageView(Completion completion) = 0;
    // Sets the view's hidden state, then slides forward.
    virtual void showAuthorizingView(bool hidden, Completion completion) = 0;
    // Sets the view's hidden state; replaces a visible authorizing view
    // without a slide, else slides forward.
    virtual void showPublishingView(bool hidden, Completion completion) = 0;
    // Sets the view's hidden state and swaps to it without animation.
    virtual void showAfterPublishView(bool hidden) = 0;
    virtual void showPlaybackViewWithCcompletion(Completion completion) = 0;
    virtual void close() = 0;
    virtual void saveFlowsData() = 0;
    // Whether a link-sharing screen was presented for the flow; the
    // completion runs once it is on.
    virtual bool openLinkSharingForFlow(const KxSharingFlowPtr& flow, Completion completion) = 0;

    // The screen the flows present their own screens from.
    virtual std::shared_ptr<KxViewController> flowPresentingViewController() = 0;
};
