#pragma once

// The view shown while a flow logs in: the logo, a message and a spinning
// indicator; the close button only for flows that can cancel. A failure
// becomes an alert with the service's texts (and "Link my account" for a
// Google account without a YouTube channel, which opens the channel page
// first); its dismissal fires action 6. Main thread.

#include <optional>
#include <string>

#include "Classes/sharing/views/KxSharingMessageProgressCommonView.h"
#include "Classes/sharing/views/KxSharingStateViews.h"

class KxSharingAuthorizingView : public KxSharingMessageProgressCommonView, public KxSharingAuthorizingStateView {
public:
    static constexpr const char* kYouTubeErrorDomain = "KxYouTube6VideoSharingFlowErrorDomain";
    static constexpr long kYouTubeNoChannelCode = 2001;
    static constexpr const char* kAccountAccessErrorDomain = "KxIos6AccountAccessErrorDomain";
    // The YouTube mobile site's channel-creation page.
    static constexpr const char* kCreateChannelUrl = "https://m.youtube.com/create_channel";

    void loadViewWithFrame(const ui::Rect& frame) override;
    bool answersToViewDidAppear() const override { return true; }
    void viewDidAppear() override;

    void updateView(const KxSharingFlowPtr& flow) override;
    void showError(const foundation::Error& error, const KxSharingFlowPtr& flow) override;

    // "Unknown 'progress' string ID: %@" outside the table.
    static std::string findProgressStringForFlow(const KxSharingFlow& flow);
    // The error alert's texts for the flow; none for a flow without texts
    // of its own, which gets the generic alert.
    static std::optional<std::string> findErrorTitleForError(const foundation::Error& error, const KxSharingFlow& flow);
    static std::optional<std::string> findErrorMessageForError(const foundation::Error& error,
                                                               const KxSharingFlow& flow);

protected:
    void alertClickedButtonAtIndex(int index) override;

private:
    bool linkButtonShown_ = false;
};
