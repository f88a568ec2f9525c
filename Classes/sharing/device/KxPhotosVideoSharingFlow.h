#pragma once

// Saves the exported video to the photo album ("PHOTOS"): the video
// defaults, publishing with the publishing view at progress 0 and no cancel.
// The outcome is the saved file's URL or the album's error. Main thread.

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"

class KxPhotosVideoSharingFlow : public KxAbstractVideoSharingFlow {
public:
    static constexpr const char* kClassName = "KxPhotosVideoSharingFlow";
    const char* className() const override { return kClassName; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
};
