/*
 * Lays out a picture guide on a panel and passes its dismissal to a delegate. The constructor
 * works from top to bottom: each icon's frame gives the place of its label and of the arrow below,
 * and the arrow's lower edge gives the top of the next icon. Both the button and a touch end in
 * closePopup, which leaves removing the view to the delegate.
 */
#include "Classes/character/prompts/KxMicFixItPopup.h"

#include <cmath>
#include <string>

#include "Classes/character/prompts/KxPromptArt.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"


KxMicFixItPopup::KxMicFixItPopup()
    : ui::View(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight())) {
    setBackgroundColor(ui::Color::clear());
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    const ui::Size screen = bounds().size;
    // Only a phone that is wider than tall gets the lower, wider panel and the smaller margin;
    // tablets keep the tall layout in either orientation.
    const bool landscapePhone = !tablet && screen.width > screen.height;

    ui::ImagePtr panel = ui::Image::named("mic_push_popup.png");
    const ui::Size panelSize = ui::sizeOf(panel);
    // A picture 280 wide gives a 280 by 340 panel, or 320 by 310 on a landscape phone. The
    // picture's own height is not used.
    const double W = panelSize.width + (landscapePhone ? 40 : 0), H = landscapePhone ? 310 : 340;
    background_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, W, H));
    background_->setImage(kxprompts::stretchAtCentre(panel));
    background_->setCenter(bounds().center());
    background_->setUserInteractionEnabled(true);
    addSubview(background_);

    const double m = landscapePhone ? 15 : 30;
    ui::ImagePtr arrow = ui::Image::named("mic_push_popup_arrow.png");
    // Origins are in the panel's coordinates, and without a size the view takes that of its image.
    auto addImage = [&](ui::ImagePtr image, ui::Point origin, std::optional<ui::Size> size = std::nullopt) {
        auto view = std::make_shared<ui::ImageView>(image);
        view->setFrame(ui::Rect(origin, size.value_or(ui::sizeOf(image))));
        background_->addSubview(view);
        return view;
    };
    auto addLabel = [&](const ui::Rect& icon, const std::string& text) {
        // Truncation starts the text at a whole coordinate: an icon ending at 69.5 gives 81.5, cut
        // to 81. The label then reaches to the right margin, W - m.
        double x = std::trunc(icon.maxX() + 12);
        auto label = std::make_shared<KxLabel>(ui::Rect(x, icon.y(), W - m - x, icon.height()));
        label->setFont(ui::Font("HelveticaNeue-Light", 20));
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setNumberOfLines(0);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setBackgroundColor(ui::Color::clear());
        label->setText(KxPromptTexts::localized(text));
        // Fitting depends on the font, line settings and text, so it comes after all of them.
        label->adjustFontSizeToFit();
        background_->addSubview(label);
        return label;
    };
    // The next step's icon goes under an arrow centred under this one.
    auto arrowUnder = [&](const ui::Rect& icon) {
        ui::Size as = ui::sizeOf(arrow);
        // An icon at x 30, 40 wide, with an arrow 10 wide puts the arrow at 45. The caller uses
        // the returned lower edge as the next icon's top.
        auto view = addImage(arrow, ui::Point{icon.x() + (icon.width() - as.width) / 2, icon.maxY() + 2});
        return view->frame().maxY();
    };

    ui::Rect settings = addImage(ui::Image::named("mic_push_settings_icon.png"), ui::Point{m, m})->frame();
    addLabel(settings, "Settings");
    ui::Rect privacy =
        addImage(ui::Image::named("mic_push_popup_privacy_icon.png"), ui::Point{m, arrowUnder(settings)})->frame();
    addLabel(privacy, "Privacy");
    ui::Rect mic = addImage(ui::Image::named("mic_popup_mic_icon.png"), ui::Point{m, arrowUnder(privacy)})->frame();
    // This label's frame is kept because the switch picture below lines up with its left edge.
    ui::Rect micLabel = addLabel(mic, "Microphone")->frame();

    ui::ImagePtr icon = ui::Image::named(tablet ? "Icon-76.png" : "Icon-60.png");
    // The app icon is forced to the microphone icon's size, whatever the size of its file, so the
    // column stays even.
    appIcon_ = addImage(maskImage(icon, ui::Image::named("mic_push_appicon_mask.png")),
                        ui::Point{m, arrowUnder(mic)}, mic.size);
    ui::ImagePtr on = ui::Image::named("mic_popup_on_switch.png");
    ui::Size os = ui::sizeOf(on);
    // Subtracting half the switch's height from the icon's middle centres the two on one line.
    switch_ = addImage(on, ui::Point{micLabel.x(), appIcon_->frame().midY() - os.height / 2});

    ui::ImagePtr buttonImage = ui::Image::named("mic_push_button.png");
    ui::Size bs = ui::sizeOf(buttonImage);
    // The button sits flush in the panel's lower right corner, so its place follows from W and H.
    ok_ = std::make_shared<ui::Button>(ui::Rect(W - bs.width, H - bs.height, bs.width, bs.height));
    ok_->setBackgroundImage(buttonImage);
    ok_->setTitle(KxPromptTexts::localized("OK"));
    ok_->setTitleColor(ui::Color::rgb255(21, 126, 251));
    ok_->titleLabel()->setFont(ui::Font::boldSystemFont(17));
    ok_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    ok_->setTitleEdgeInsets(ui::EdgeInsets{0, 10, 0, 10});
    // A press that ends after the popup is gone does nothing.
    ok_->addTarget(ui::ControlEvent::TouchUpInside,
                   foundation::bindWeak(weakFactory_.handle(), [](KxMicFixItPopup& popup, ui::Control&) { popup.closePopup(); }));
    background_->addSubview(ok_);
}

ui::ImagePtr KxMicFixItPopup::maskImage(const ui::ImagePtr& image, const ui::ImagePtr& mask) {
    if (!image || !mask) return nullptr;
    return image->masked(*mask);
}

void KxMicFixItPopup::closePopup() {
    // Locking once gives a strong reference that keeps the delegate alive through both calls on
    // it.
    auto d = delegate_.lock();
    // Without a willing delegate nothing happens: the popup stays up and its pending calls are
    // kept.
    if (!d || !d->answersCloseMicFixView()) return;
    // The delegate may drop the last reference to the popup during closeMicFixView; this one holds
    // it until the function returns.
    auto keep = weak_from_this().lock();
    // Cancelled before the delegate is told, so no pending call is left to fire on a popup that
    // has been dismissed.
    cancelAllCalls();
    d->closeMicFixView();
}

// This reacts as soon as a finger goes down, whereas the button waits for the finger to lift
// inside it.
void KxMicFixItPopup::touchesBegan(const ui::TouchSet&, const ui::Event&) { closePopup(); }
