#pragma once

// The view shown while a flow publishes: the logo, a message and a
// progress bar (a spinning indicator for the photo album); the close button
// only for flows that can cancel. A failure becomes an alert with the
// service's texts ("Cannot Save to Photos" when the photo library refused
// access); its dismissal fires action 6. Main thread.

#include <optional>
#include <string>

#include "Classes/sharing/views/KxSharingMessageProgressCommonView.h"
#include "Classes/sharing/views/KxSharingStateViews.h"

class KxSharingPublishingView : public KxSharingMessageProgressCommonView, public KxSharingPublishingStateView {
public:
    // The photo library's refusal of access.
    static constexpr long kPhotoAccessDeniedCode = -3311;

    bool answersToViewDidAppear() const override { return true; }
    void viewDidAppear() override;

    void updateView(const KxSharingFlowPtr& flow) override;
    void updateProgress(float progress) override { updateProgressValue(progress); }
    void showError(const foundation::Error& error, const KxSharingFlowPtr& flow) override;
    void setCloseButtonHidden(bool hidden) override { closeButton()->setHidden(hidden); }
    bool isCloseButtonHidden() const override { return closeButton()->isHidden(); }

    // "Unknown 'progress' string ID: %@" / "Unknown shareType=%lu".
    static std::string findProgressStringForFlow(const KxSharingFlow& flow);
    // The error alert's texts for the flow; none for a flow (or a share
    // type) without texts of its own, which gets the generic alert.
    static std::optional<std::string> findErrorTitleForError(const foundation::Error& error, const KxSharingFlow& flow);
    static std::optional<std::string> findErrorMessageForError(const foundation::Error& error,
                                                               const KxSharingFlow& flow);
    // The photo library's error domain (the album's refusal of access).
    static bool isPhotoAccessDenied(const foundation::Error& error);
};
