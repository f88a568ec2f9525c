#pragma once

// The first view of the sharing screen: "Share to:" (or, on the link
// screen, the uploaded service's logo and "done" text and "Share link:")
// over one skinned button per available flow, in list order, and an
// optional Play button. A flow button starts its flow (action 5) unless
// the device is offline and the flow shares to the internet (an alert), or
// the age gate comes first. Users known to be 13 or younger see only the
// Photos button, centred. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "Classes/sharing/views/KxSharingCommonView.h"
#include "Classes/sharing/views/KxSharingStateViews.h"
#include "platform/ui/Button.h"

class KxSharingMainView : public KxSharingCommonView, public KxSharingMainStateView {
public:
    // How far the rows keep off the panel's bottom edge (its drawn border).
    static constexpr double kPanelInset = 8;
    static constexpr double kPanelInsetTablet = 12;

    explicit KxSharingMainView(std::vector<KxSharingFlowPtr> flows);

    void setPlayButtonVisible(bool visible) { playButtonVisible_ = visible; }
    bool playButtonVisible() const { return playButtonVisible_; }
    void setLinkSharingFlow(KxSharingFlowPtr flow) { linkSharingFlow_ = std::move(flow); }
    const KxSharingFlowPtr& linkSharingFlow() const { return linkSharingFlow_; }
    const std::vector<KxSharingFlowPtr>& flows() const { return flows_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    bool publishFinished() const { return publishFinished_; }
    void setPublishFinished(bool v) { publishFinished_ = v; }
    const std::shared_ptr<ui::View>& ageScreen() const { return ageScreen_; }
    ui::Button* playButton() const { return playButton_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }

    void loadViewWithFrame(const ui::Rect& frame) override;
    bool answersToViewDidAppear() const override { return true; }
    void viewDidAppear() override;

    void onPublishFinishForFlow(const KxSharingFlowPtr& flow) override;
    void onPublishError(const foundation::Error& error, const KxSharingFlowPtr& flow) override;

    void onSharePress(const std::shared_ptr<ui::Button>& button);
    void onPlayPress();
    void hideAllNotAllowedButtons();

    // Age-gate answers.
    void okButtonPressed(const std::shared_ptr<ui::Button>& selectedButton);
    void removeAgeScreenView();
    void shareToPhotos();

    // Tables: the button of a flow id ("Unknown button ID: %@"), the link
    // header's logo and text ("Unknown icon for flow: %@", "Unknown
    // done-string for flow: %@"), the no-internet message by share type
    // ("Unknown share type %lu").
    std::shared_ptr<ui::Button> createButtonForId(const std::string& id);
    static std::string findIconForLinkFlow(const KxSharingFlow& flow);
    static std::string findDoneStringForLinkFlow(const KxSharingFlow& flow);
    static std::string findNoInternetConnectionMessageForFlow(const KxSharingFlow& flow);
    void showNoInternetConnectionDialogForFlow(const KxSharingFlow& flow);

    // Whether the flow is of the named class (the recorded classes of a
    // Facebook return, the Facebook flows).
    static bool isFlowOfClass(const KxSharingFlow& flow, const std::string& className);

    // The flow of a button (by its tag), or null.
    KxSharingFlowPtr flowForButton(const ui::Button& button) const;

private:
    bool playButtonVisible_ = false;
    bool publishFinished_ = false;
    KxSharingFlowPtr linkSharingFlow_;
    std::vector<KxSharingFlowPtr> flows_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::View> ageScreen_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::Label> titleLabel_;
};
