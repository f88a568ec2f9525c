#pragma once

// The base of the six sharing states: the screen they drive (not retained)
// and the flow being shared. Each stage's outcome arrives through a task
// feedback made when the stage's view is shown; the feedback holds the state
// weakly and acts once: a second outcome, or one from a stage that was
// started again or left meanwhile, does nothing. Main thread.

#include <functional>
#include <memory>

#include "Classes/sharing/screen/KxSharingScreen.h"
#include "Classes/sharing/screen/KxUiState.h"
#include "platform/foundation/BindWeak.h"

// The actions of the sharing screen.
enum KxSharingAction : long {
    KxSharingActionBack = 0,            // enter the stage from the following one
    KxSharingActionEnter = 1,           // enter the stage going forward (flow)
    KxSharingActionOk = 2,              // OK in the edit view
    KxSharingActionClose = 3,           // close pressed
    KxSharingActionPlay = 4,            // play pressed
    KxSharingActionFlowSelected = 5,    // a flow button pressed (flow)
    KxSharingActionErrorDismissed = 6,  // an error alert dismissed
    KxSharingActionResumePublishing = 7,  // back from the Facebook app (flow)
};

class KxSharingCommonState : public KxUiState {
public:
    KxSharingScreen* viewController() const { return viewController_; }
    void setViewController(KxSharingScreen* screen) { viewController_ = screen; }
    const KxSharingFlowPtr& flow() const { return flow_; }
    void setFlow(const KxSharingFlowPtr& flow) { flow_ = flow; }

protected:
    // What a stage's feedback does; an empty progress means a feedback
    // without progress.
    struct StageOutcomes {
        std::function<void(KxSharingCommonState&, float)> progress;
        std::function<void(KxSharingCommonState&)> cancel;
        std::function<void(KxSharingCommonState&)> finish;
        std::function<void(KxSharingCommonState&, const foundation::Error&)> error;
    };
    // Begins a new run of the stage (earlier feedbacks of this state stop
    // acting) and answers its feedback: it holds this state weakly, passes
    // progress while the run is current, and acts on the first outcome only.
    KxTaskFeedbackPtr makeStageFeedback(StageOutcomes outcomes);
    // The flow an entering action brings, else the one kept; a brought flow
    // becomes the kept one.
    KxSharingFlowPtr adoptFlow(const KxUiStateObject& object);
    // This state held weakly as its own type State, for a view's completion
    // bound with foundation::bindWeak.
    template <class State>
    std::weak_ptr<State> weakSelf() {
        return std::static_pointer_cast<State>(weak_from_this().lock());
    }
    // Fires `action` in `state` on the screen's manager.
    void fire(long action, const KxUiStatePtr& state, const KxUiStateObject& object);
    KxSharingScreen& screen() const;

private:
    KxSharingScreen* viewController_ = nullptr;  // not retained
    KxSharingFlowPtr flow_;
    unsigned long stage_ = 0;
};
