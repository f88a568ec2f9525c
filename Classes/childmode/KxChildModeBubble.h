#pragma once

// The speech bubble with "Child Mode" and a switch that the character
// screen shows next to its info button while child mode is on. Moving the
// switch opens one grown-up gate on a window overlay and pauses the screen;
// only a passed gate changes child mode (through the application delegate),
// a failed or closed one puts the switch back. After child mode was turned
// off the bubble asks to be closed and ignores the switch. When the bubble
// goes away its overlay goes with it.
// Create it with initWithDelegate(). Main thread only.

#include <memory>

#include "Classes/character/prompts/KxParentalGateView.h"
#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"

// The character screen: what the bubble asks of it. Each defaults to nothing.
class KxChildModeBubbleDelegate {
public:
    virtual ~KxChildModeBubbleDelegate() = default;
    // Take the bubble away.
    virtual void closeAboutBubble() {}
    // While the gate shows, and after it closed.
    virtual void pauseAnimations() {}
    virtual void resumeAnimations() {}
};

class KxChildModeBubble : public ui::Control, public KxParentalGateViewDelegate {
public:
    static constexpr double kOldSystemExtraWidth = 10;

    static std::shared_ptr<KxChildModeBubble> initWithDelegate(std::weak_ptr<KxChildModeBubbleDelegate> delegate);
    ~KxChildModeBubble() override;

    // Asks the delegate to close the bubble, unless a gate shows.
    void closeBubble();
    // The user moved the switch: a gate, unless one is open already or the
    // switch agrees with child mode.
    void childModeChanged();
    void gateWaySuccess() override;
    void gateWayFailiure() override;
    bool answersGateWayFailiure() const override { return true; }

    // --- accessors ---
    ui::Switch* childFriendlyModeSwitch() const { return switch_.get(); }
    std::shared_ptr<KxChildModeBubbleDelegate> delegate() const { return delegate_.lock(); }
    bool doNotShowParental() const { return doNotShowParental_; }
    void setDoNotShowParental(bool v) { doNotShowParental_ = v; }
    const std::shared_ptr<KxVeilpane>& popUp() const { return popUp_; }
    void setPopUp(std::shared_ptr<KxVeilpane> popUp) { popUp_ = std::move(popUp); }
    KxLabel* label() const { return label_.get(); }
    ui::ImageView* pictureView() const { return picture_.get(); }

    KxChildModeBubble() = default;

private:
    void build();
    void removePopUp();

    std::shared_ptr<ui::Switch> switch_;
    std::weak_ptr<KxChildModeBubbleDelegate> delegate_;
    bool doNotShowParental_ = false;
    std::shared_ptr<KxVeilpane> popUp_;
    std::shared_ptr<ui::ImageView> picture_;
    std::shared_ptr<KxLabel> label_;
};
