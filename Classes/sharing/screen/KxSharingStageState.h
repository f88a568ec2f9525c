#pragma once

// The base of the three stages that run one task of the flow (converting,
// authorizing, publishing): an entering flow is kept and the stage shown;
// Back and a dismissed error return to the stage before; Close stops the
// task, whose feedback then reports the cancel. Main thread.

#include "Classes/sharing/screen/KxSharingCommonState.h"

class KxSharingStageState : public KxSharingCommonState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;

protected:
    // Shows the stage for the entering flow, or passes the flow on.
    virtual void enterWithFlow(const KxSharingFlowPtr& flow) = 0;
    // The state that Back and a dismissed error return to.
    virtual KxUiStatePtr stateBefore() = 0;
    // Stops the flow's task.
    virtual void cancelTask(KxSharingFlow& flow) = 0;

    // The feedback of a new run of the stage whose outcomes call State's
    // onCancel, onFinish, onError (with the error where it takes one) and
    // onProgressChange (a feedback with progress only where State has it).
    template <class State>
    KxTaskFeedbackPtr makeFeedbackCallingOutcomes() {
        StageOutcomes outcomes;
        if constexpr (requires(State& s, float x) { s.onProgressChange(x); })
            outcomes.progress = [](KxSharingCommonState& s, float x) { static_cast<State&>(s).onProgressChange(x); };
        outcomes.cancel = [](KxSharingCommonState& s) { static_cast<State&>(s).onCancel(); };
        outcomes.finish = [](KxSharingCommonState& s) { static_cast<State&>(s).onFinish(); };
        outcomes.error = [](KxSharingCommonState& s, const foundation::Error& e) {
            if constexpr (requires(State& st, const foundation::Error& err) { st.onError(err); })
                static_cast<State&>(s).onError(e);
            else
                static_cast<State&>(s).onError();
        };
        return makeStageFeedback(std::move(outcomes));
    }
};
