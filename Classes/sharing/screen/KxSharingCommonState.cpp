/*
 * Gives the states their common tools: reaching the screen, keeping the flow, firing actions and
 * making feedbacks. A feedback remembers the value stage_ had when it was made, and its callbacks
 * do nothing once the counter has moved on.
 */
#include "Classes/sharing/screen/KxSharingCommonState.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"

KxSharingScreen& KxSharingCommonState::screen() const {
    // Null before the screen has registered itself and again after its destructor has run.
    if (!viewController_) throw KxInternalInconsistencyException("The sharing state has no screen");
    return *viewController_;
}

KxSharingFlowPtr KxSharingCommonState::adoptFlow(const KxUiStateObject& object) {
    if (object) flow_ = object;
    return flow_;
}

void KxSharingCommonState::fire(long action, const KxUiStatePtr& state, const KxUiStateObject& object) {
    screen().stateManager().fireAction(action, state, object);
}

KxTaskFeedbackPtr KxSharingCommonState::makeStageFeedback(StageOutcomes outcomes) {
    // With stage_ at 4 this run is 5. Its finish raises the counter to 6, so a cancel that follows
    // compares 6 with 5 and is dropped.
    const unsigned long run = ++stage_;
    std::weak_ptr<KxSharingCommonState> weak =
        std::static_pointer_cast<KxSharingCommonState>(shared_from_this());
    auto shared = std::make_shared<StageOutcomes>(std::move(outcomes));
    // The state while this run is its current one.
    auto live = [weak, run]() -> std::shared_ptr<KxSharingCommonState> {
        auto s = weak.lock();
        return s && s->stage_ == run ? s : nullptr;
    };
    // The same, ending the run: a second outcome finds it over.
    auto ending = [live]() {
        auto s = live();
        // Raised before the outcome is called, so the run is already over if that outcome starts a
        // new one or triggers a further callback.
        if (s) ++s->stage_;
        return s;
    };
    auto cancel = [ending, shared] {
        if (auto s = ending(); s && shared->cancel) shared->cancel(*s);
    };
    auto finish = [ending, shared](const std::any&) {
        if (auto s = ending(); s && shared->finish) shared->finish(*s);
    };
    auto error = [ending, shared](const foundation::Error& e) {
        if (auto s = ending(); s && shared->error) shared->error(*s, e);
    };
    // Without a progress function the flow gets the feedback type that has no progress callback.
    if (!shared->progress)
        return std::make_shared<KxBlockTaskFeedback>([] {}, cancel, finish, error);
    auto progress = [live, shared](float x) {
        if (auto s = live()) shared->progress(*s, x);
    };
    return std::make_shared<KxBlockProgressTaskFeedback>([] {}, progress, cancel, finish, error);
}
