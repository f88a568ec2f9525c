/*
 * Passes progress values to an optional block and leaves the start, cancel, finish and error
 * blocks to the base class.
 */
#include "Classes/sharing/KxBlockProgressTaskFeedback.h"

KxBlockProgressTaskFeedback::KxBlockProgressTaskFeedback(VoidBlock onStartBlock, ProgressBlock onProgressChangeBlock,
                                                         VoidBlock onCancelBlock, FinishBlock onFinishBlock,
                                                         ErrorBlock onErrorBlock)
    : KxBlockTaskFeedback(std::move(onStartBlock), std::move(onCancelBlock), std::move(onFinishBlock),
                          std::move(onErrorBlock)),
      onProgressChangeBlock_(std::move(onProgressChangeBlock)) {}

void KxBlockProgressTaskFeedback::onProgressChange(float value) {
    // Calling an empty std::function throws, so progress without a block is dropped.
    if (onProgressChangeBlock_) onProgressChangeBlock_(value);
}
