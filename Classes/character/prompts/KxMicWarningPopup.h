#pragma once

// The microphone warning: on the first start (state 0) it asks before the
// system's permission question and leads on only through its "OK" button;
// when access was refused (state 1) it says so, offers "FIX IT", and asks
// to be closed 3.0 s after it was made or at once on a touch outside its
// button. It fills the screen, clear, with its picture in the middle; the
// screen shows it on a window overlay and is its delegate. Its timer dies
// with it. Create it with std::make_shared. Main thread only.

#include <memory>

#include "Classes/character/prompts/KxMicPopupDelegate.h"
#include "KxMarketing/UI/KxLabel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakFactory.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxMicWarningPopup : public ui::View, public foundation::RunLoopTarget {
public:
    static constexpr int kStateFirstStart = 0;
    static constexpr int kStateDenied = 1;
    static constexpr double kCloseDelay = 3.0;
    static constexpr const char* kCloseCallName = "closePopup";

    // initWithState:
    explicit KxMicWarningPopup(int state);

    // The button: sends micPopupButtonPressed (when answered), cancelling
    // the pending close first.
    void buttonPressed();
    // Only in state 1 and when the delegate answers closeMicPopup: cancels
    // the pending close and sends it.
    void closePopup();
    // A touch anywhere on the popup but its button.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // --- accessors ---
    std::shared_ptr<KxMicPopupDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxMicPopupDelegate> d) { delegate_ = std::move(d); }
    int currentState() const { return currentState_; }
    void setCurrentState(int state) { currentState_ = state; }
    // The parts.
    ui::ImageView* popupView() const { return popup_.get(); }
    ui::Button* button() const { return button_.get(); }
    ui::ImageView* iconView() const { return icon_.get(); }
    ui::ImageView* crossView() const { return cross_.get(); }
    KxLabel* messageLabel() const { return message_.get(); }

private:
    std::weak_ptr<KxMicPopupDelegate> delegate_;
    int currentState_;
    std::shared_ptr<ui::ImageView> popup_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::ImageView> cross_;
    std::shared_ptr<KxLabel> message_;
    // Expires with the popup: its buttons' actions check it.
    foundation::WeakFactory<KxMicWarningPopup> weakFactory_{this};
};
