#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxPopupDialog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

// The skinned alert popup: a panel ("general_popup.png") with an optional
// title over a line ("popup_lineSplitter.png"), a subtitle and one or two
// buttons ("general_popup_button.png"), laid out for the device family.
// A touch-down on a button reports its index (0 or 1) and closes the popup.
//
// Usage: std::make_shared<KxAlertPopupDialog>(title, subtitle); setButtons;
// optionally setTag; setDelegate; showDialog().
class KxAlertPopupDialog : public KxPopupDialog {
public:
    // Starting panel height, title and subtitle sizes by device family.
    static constexpr double kStartHeightTablet = 300, kStartHeightPhone = 200;
    static constexpr double kTitleSizeTablet = 50, kTitleSizePhone = 25;
    static constexpr double kSubtitleSizeTablet = 36, kSubtitleSizePhone = 18;

    // initWithTitle:andSubtitle: with the default fonts and colours. No
    // title: no title row.
    KxAlertPopupDialog(std::optional<std::string> title, std::string subtitle);

    // Builds the panel, then shows it.
    void showDialog() override;
    void btn1Pressed() { buttonWithIndexSelected(0); }
    void btn2Pressed() { buttonWithIndexSelected(1); }

    // Only the fonts' face names are used; the sizes are the family's.
    const ui::Font& titleFont() const { return titleFont_; }
    void setTitleFont(const ui::Font& f) { titleFont_ = f; }
    const ui::Font& textFont() const { return textFont_; }
    void setTextFont(const ui::Font& f) { textFont_ = f; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(std::string s) { subtitle_ = std::move(s); }
    ui::Color buttonColor() const { return buttonColor_; }
    void setButtonColor(ui::Color c) { buttonColor_ = c; }
    ui::Color textColor() const { return textColor_; }
    void setTextColor(ui::Color c) { textColor_ = c; }
    // One or two button titles; a third or later is never shown.
    const std::vector<std::string>& buttons() const { return buttons_; }
    void setButtons(std::vector<std::string> b) { buttons_ = std::move(b); }

    // The parts of the built panel (none before showDialog()).
    ui::ImageView* backgroundView() const { return background_.get(); }
    KxLabel* titleLabel() const { return titleLabel_.get(); }
    ui::ImageView* lineView() const { return line_.get(); }
    KxLabel* subtitleLabel() const { return subtitleLabel_.get(); }
    ui::Button* button1() const { return button1_.get(); }
    ui::Button* button2() const { return button2_.get(); }

private:
    std::shared_ptr<ui::Button> makeButton(const ui::ImagePtr& image, const ui::Rect& frame, const std::string& title,
                                           const ui::Font& font, void (KxAlertPopupDialog::*pressed)());

    ui::Font titleFont_{"HelveticaNeue-Bold", 1};
    ui::Font textFont_{"HelveticaNeue", 1};
    std::optional<std::string> title_;
    std::string subtitle_;
    ui::Color buttonColor_ = ui::Color::rgb255(49, 82, 113);
    ui::Color textColor_ = ui::Color::white();
    std::vector<std::string> buttons_;

    std::shared_ptr<ui::ImageView> background_;
    std::shared_ptr<KxLabel> titleLabel_;
    std::shared_ptr<ui::ImageView> line_;
    std::shared_ptr<KxLabel> subtitleLabel_;
    std::shared_ptr<ui::Button> button1_;
    std::shared_ptr<ui::Button> button2_;
};
