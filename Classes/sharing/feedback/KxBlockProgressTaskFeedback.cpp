/*
 * Adds a progress block to the block-based feedback and builds relays that pass events on to
 * another feedback. In a relay, start and progress go straight through, while cancel, finish and
 * error run `release` first.
 */
#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"

#include <utility>

KxBlockProgressTaskFeedback::KxBlockProgressTaskFeedback(VoidBlock onStartBlock, ProgressBlock onProgressChangeBlock,
                                                         VoidBlock onCancelBlock, FinishBlock onFinishBlock,
                                                         ErrorBlock onErrorBlock)
    : KxBlockTaskFeedback(std::move(onStartBlock), std::move(onCancelBlock), std::move(onFinishBlock),
                          std::move(onErrorBlock)),
      onProgressChangeBlock_(std::move(onProgressChangeBlock)) {}

std::shared_ptr<KxBlockProgressTaskFeedback> KxBlockProgressTaskFeedback::relay(std::shared_ptr<KxTaskFeedback> to,
                                                                               VoidBlock release, FinishBlock finish) {
    // `to` may be null, but `release` and `finish` are called unchecked and must be set. The
    // blocks share ownership of `to`, so it lives at least as long as they do.
    return std::make_shared<KxBlockProgressTaskFeedback>(
        [to] { if (to) to->onStart(); },
        [to](float x) {
            if (to && to->answersProgressChange()) to->onProgressChange(x);
        },
        [to, release] {
            release();
            if (to) to->onCancel();
        },
        [release, finish](const std::any& result) {
            // Success is not passed to `to` here; `finish` decides what becomes of the result.
            release();
            finish(result);
        },
        [to, release](const foundation::Error& e) {
            release();
            if (to) to->onError(e);
        });
}

void KxBlockProgressTaskFeedback::onProgressChange(float value) {
    if (onProgressChangeBlock_) onProgressChangeBlock_(value);
}
