#pragma once

// The edit view of a comment: the service's logo, a caption and a text box
// over the panel, and an OK button that fires action 2 once the user is
// done. The view keeps the OK button above the on-screen keyboard (it
// slides up while the keyboard shows, 0.4 s each way) and a tap outside the
// box hides the keyboard; OK or close pressed while the keyboard is up wait
// for it to slide away, then run once. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "Classes/sharing/flows/KxSharingFlow.h"
#include "Classes/sharing/views/KxSharingCommonView.h"
#include "Classes/sharing/views/KxSharingLabel.h"
#include "Classes/sharing/views/KxSharingStateViews.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"

class KxSharingEditMessageView : public KxSharingCommonView, public KxSharingEditMessageStateView {
public:
    static constexpr double kKeyboardSlide = 0.4;

    ~KxSharingEditMessageView() override;

    void loadViewWithFrame(const ui::Rect& frame) override;
    void updateView(const KxSharingFlowPtr& flow) override;
    void fillFlowWithData(const KxSharingFlowPtr& flow) override;
    void hideKeyboard();

    bool answersToViewWillAppear() const override { return true; }
    bool answersToViewDidAppear() const override { return true; }
    bool answersToViewWillDisappear() const override { return true; }
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    void onOkPress();
    void onClosePress() override;
    void performOkPress();
    void performCancelPress();
    void keyboardWillShow(const foundation::Notification& n);
    void keyboardWillHide(const foundation::Notification& n);
    void moveViewForKeyboard(double height, double seconds);
    virtual void moveViewForKeyboardBy(double height);
    void restoreViewPositionForKeyboardIn(double seconds);
    virtual void restoreViewPositionForKeyboard();

    // The texts and logo of a flow; "Unknown message-label for flow: %@",
    // "Unknown OK-string for flow: %@", "Unknown icon ID: %@" outside the
    // tables.
    virtual std::string findMessageLabelStringForFlow(const KxSharingFlow& flow) const;
    virtual std::string findOkStringForFlow(const KxSharingFlow& flow) const;
    static std::string findIconForFlowId(const std::string& id);
    void updateIcon(ui::ImagePtr image);
    void updateMessage(const std::optional<std::string>& message);

    ui::ImageView* iconImageView() const { return iconImageView_.get(); }
    KxSharingLabel* messageLabel() const { return messageLabel_.get(); }
    ui::ImageView* messageBackgroundView() const { return messageBackgroundView_.get(); }
    ui::TextView* messageView() const { return messageView_.get(); }
    ui::Button* okButton() const { return okButton_.get(); }
    ui::Button* backgroundButton() const { return backgroundButton_.get(); }
    bool viewMovedByKeyboard() const { return viewMovedByKeyboard_; }

protected:
    static double fontSize();
    void observeKeyboard(bool on);
    // Runs `press` now, or, while the keyboard has the view moved, once the
    // keyboard has gone (the buttons disabled meanwhile); hides the keyboard.
    void pressOnceKeyboardHides(void (KxSharingEditMessageView::*press)());

    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<KxSharingLabel> messageLabel_;
    std::shared_ptr<ui::ImageView> messageBackgroundView_;
    std::shared_ptr<ui::TextView> messageView_;
    std::shared_ptr<ui::Button> okButton_;
    std::shared_ptr<ui::Button> backgroundButton_;
    ui::Rect originalMessageLabelFrame_, originalMessageViewFrame_;
    ui::Rect movedMessageLabelFrame_, movedMessageViewFrame_;
    bool viewMovedByKeyboard_ = false;
    std::function<void()> afterKeyboardHideSelector_;
    foundation::ObserverToken showToken_, hideToken_;
};
