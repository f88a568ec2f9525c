/*
 * Builds a composer from the mail subject and message, then presents it.
 */
#include "Classes/sharing/device/KxMailTextSharingFlow.h"

void KxMailTextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    presentComposer(makeComposer(), std::move(feedback), std::move(screen));
}
