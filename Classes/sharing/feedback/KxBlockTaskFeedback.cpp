/*
 * Forwards each of the four reports to its stored block, testing it first because calling an empty
 * std::function throws std::bad_function_call.
 */
#include "Classes/sharing/feedback/KxBlockTaskFeedback.h"

#include <utility>

// The blocks are taken by value and moved in, so whatever they capture lives as long as this
// feedback.
KxBlockTaskFeedback::KxBlockTaskFeedback(VoidBlock onStartBlock, VoidBlock onCancelBlock, FinishBlock onFinishBlock,
                                         ErrorBlock onErrorBlock)
    : onStartBlock_(std::move(onStartBlock)),
      onCancelBlock_(std::move(onCancelBlock)),
      onFinishBlock_(std::move(onFinishBlock)),
      onErrorBlock_(std::move(onErrorBlock)) {}

void KxBlockTaskFeedback::onStart() {
    if (onStartBlock_) onStartBlock_();
}

void KxBlockTaskFeedback::onCancel() {
    if (onCancelBlock_) onCancelBlock_();
}

void KxBlockTaskFeedback::onFinish(const std::any& result) {
    if (onFinishBlock_) onFinishBlock_(result);
}

void KxBlockTaskFeedback::onError(const foundation::Error& error) {
    if (onErrorBlock_) onErrorBlock_(error);
}
