#pragma once

// A full-screen control that screens lay over their view before they open
// an outside link in child mode. It shows nothing but a grown-up gate and
// turns its answer into the confirm block (passed) or the cancel block
// (failed or closed; numbersDidNotMatch tells a wrong entry from a close).
// It keeps itself alive until the gate answered and runs at most one block,
// once; the caller's blocks remove it. The corner picture and the
// instruction text are kept but never shown.
// Create it with one of the init... operations. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "Classes/character/prompts/KxParentalGateView.h"
#include "KxMarketing/UI/KxLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"

class KxChildModeInstructionsControl : public ui::Control, public KxParentalGateViewDelegate {
public:
    // The device family's corner picture and the instruction text.
    static std::shared_ptr<KxChildModeInstructionsControl> initWithUniversalSettings();
    // Placed over the portrait screen.
    static std::shared_ptr<KxChildModeInstructionsControl> initWithCornerImage(ui::ImagePtr image, std::string text);
    static std::shared_ptr<KxChildModeInstructionsControl> initWithCornerImage(ui::ImagePtr image, std::string text,
                                                                               const ui::Rect& frame);

    // Runs the block of the answer when set and forgets both; once.
    void close(bool confirmed);
    void onConfirm() { close(true); }
    void onCancel() { close(false); }
    // Covers the portrait screen whatever `frame` says and puts a new gate
    // on itself.
    void positionInFrame(const ui::Rect& frame);

    void gateWaySuccess() override { onConfirm(); }
    void gateWayFailiure(KxParentalGateView& gate) override;
    bool answersGateWayFailiureWithGate() const override { return true; }

    // --- accessors ---
    // Never created in this app.
    ui::ImageView* bgImageView() const { return nullptr; }
    ui::ImageView* cornerImageView() const { return nullptr; }
    KxLabel* instrLabel() const { return nullptr; }
    ui::Button* bgButton() const { return nullptr; }
    ui::Switch* childFriendlyModeSwitch() const { return nullptr; }

    const ui::ImagePtr& cornerImage() const { return cornerImage_; }
    void setCornerImage(ui::ImagePtr image) { cornerImage_ = std::move(image); }
    const std::string& switchText() const { return switchText_; }
    void setSwitchText(std::string text) { switchText_ = std::move(text); }
    bool numbersDidNotMatch() const { return numbersDidNotMatch_; }
    void setNumbersDidNotMatch(bool v) { numbersDidNotMatch_ = v; }
    const std::function<void()>& onConfirmBlock() const { return onConfirm_; }
    void setOnConfirmBlock(std::function<void()> block) { onConfirm_ = std::move(block); }
    const std::function<void()>& onCancelBlock() const { return onCancel_; }
    void setOnCancelBlock(std::function<void()> block) { onCancel_ = std::move(block); }
    // The gate on the control.
    const std::shared_ptr<KxParentalGateView>& gate() const { return gate_; }

    KxChildModeInstructionsControl() = default;

private:
    ui::ImagePtr cornerImage_;
    std::string switchText_;
    bool numbersDidNotMatch_ = false;
    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    std::shared_ptr<KxParentalGateView> gate_;
    std::shared_ptr<KxChildModeInstructionsControl> self_;
    bool answered_ = false;
};
