#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// The factory of the library's skinned buttons: an icon and a title on a
// fixed background ("niceButton.png", tablets "niceButtonIpad.png"), a big
// icon with a caption under it, a title on a horizontally stretchable
// background ("niceButtonResizable.png" / "niceButtonResizableIpad.png")
// and underlined link buttons. Each answers a new button; the caller adds
// it to a view and its actions. Main thread only.
class KxNiceButton : public ui::Button {
public:
    using ui::Button::Button;

    // Device-family constants (phones share one column).
    static constexpr double kIconMarginTablet = 13, kIconMarginPhone = 10;
    static constexpr double kTitleFontTablet = 24, kTitleFontPhone = 18;
    static constexpr double kCaptionFontTablet = 18, kCaptionFontPhone = 12;
    static constexpr double kLinkFontTablet = 20, kLinkFontPhone = 14;
    static constexpr double kResizableLeftCapTablet = 23, kResizableLeftCapPhone = 22;

    // buttonWithText:andIcon:atPoint: the background's size at `point`, the
    // icon at the left margin and the title centred between the insets.
    static std::shared_ptr<KxNiceButton> buttonWithText(const std::string& title, const std::string& iconName,
                                                        ui::Point point);
    // buttonWithText:andBigIcon: the icon at the top centre, the caption
    // on one line under it.
    static std::shared_ptr<KxNiceButton> buttonWithText(const std::string& caption, const std::string& bigIconName);
    // buttonWithExpandableText:andFrame: the given width, the background's
    // height.
    static std::shared_ptr<KxNiceButton> buttonWithExpandableText(const std::string& title, const ui::Rect& frame);
    // Adds a 1-pt line in the text colour under the label's text, 5 % wider
    // than the text; answers the same label.
    static std::shared_ptr<ui::Label> setLabelUnderline(const std::shared_ptr<ui::Label>& label);
    // buttonLinkWithExpandableText:andFrame:andTextColor: an underlined
    // bold label on a plain button; the default colour is RGB 49, 82, 113.
    static std::shared_ptr<KxNiceButton> buttonLinkWithExpandableText(const std::string& text, const ui::Rect& frame);
    static std::shared_ptr<KxNiceButton> buttonLinkWithExpandableText(const std::string& text, const ui::Rect& frame,
                                                                      ui::Color textColor);
};
