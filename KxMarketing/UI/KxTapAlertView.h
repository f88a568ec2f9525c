#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KxMarketing/UI/KxTagObjectCarrier.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class KxTapAlertView;

// Told when a tap alert was closed (after it left its superview).
class KxTapAlertViewDelegate {
public:
    virtual ~KxTapAlertViewDelegate() = default;
    virtual void tapAlertViewDidClose(KxTapAlertView& view) {}
};

// A message over an optional background image that closes when a finger
// lifts anywhere on it. It is placed directly on a view of the caller.
// Create it with std::make_shared. Main thread only.
class KxTapAlertView : public ui::View, public KxTagObjectCarrier {
public:
    static constexpr double kMessageFontSizeTablet = 30, kMessageFontSizePhone = 15;

    // initWithFrame:withMessage:withBackImage:withTextColor:withTextOffset:
    // No text colour: white.
    KxTapAlertView(const ui::Rect& frame, const std::string& message, ui::ImagePtr backImage,
                   std::optional<ui::Color> textColor, ui::Point textOffset);

    // Places `view`, keeping its size, centred in a view whose bounds have
    // `frame`'s size, on whole points.
    static void centerView(ui::View& view, const ui::Rect& frame);

    // Leaves the superview, then tells the delegate.
    void closeMe();

    std::shared_ptr<KxTapAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxTapAlertViewDelegate> d) { delegate_ = std::move(d); }

    ui::ImageView* backgroundView() const { return background_.get(); }
    ui::Label* messageLabel() const { return label_.get(); }
    ui::Button* closeButton() const { return button_.get(); }

private:
    std::weak_ptr<KxTapAlertViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Button> button_;
};
