/*
 * Holds both stages open: starting one stores its feedback and reports only the start, and the
 * matching cancel reports the finish.
 */
#include "Classes/sharing/flows/KxTestSharingFlow.h"

#include <utility>

KxTestSharingFlow::KxTestSharingFlow() { setId(std::string(KxSharingFlowId::kTest)); }

void KxTestSharingFlow::authorizeWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    authTaskFeedback_ = std::move(feedback);
    if (authTaskFeedback_) authTaskFeedback_->onStart();
}

void KxTestSharingFlow::cancelAuthorizing() {
    // Taken out of the member before onFinish runs, so a nested or second cancel finds nothing to
    // report.
    auto feedback = std::move(authTaskFeedback_);
    authTaskFeedback_.reset();
    if (feedback) feedback->onFinish({});
}

void KxTestSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController>) {
    pubTaskFeedback_ = std::move(feedback);
    if (pubTaskFeedback_) pubTaskFeedback_->onStart();
}

void KxTestSharingFlow::cancelPublishing() {
    auto feedback = std::move(pubTaskFeedback_);
    pubTaskFeedback_.reset();
    if (feedback) feedback->onFinish({});
}
