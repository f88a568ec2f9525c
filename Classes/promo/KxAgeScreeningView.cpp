/*
 * Asks for the year of birth on a wheel, stores the resulting age and tells the ad manager and the
 * apps grid which side of kAdultAge it falls on. create() builds the object and then its contents;
 * choosing a year on the wheel enables OK, and okPressed() acts on the age kept by didSelectRow().
 * A player below the limit gets the panel closed or, when it was opened for sharing, turned into
 * an offer to save to Photos; the others are passed to the delegate. The view never takes itself
 * off the screen: closing, too, is left to the delegate.
 */
#include "Classes/promo/KxAgeScreeningView.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Events/KxEventItem.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/UI/KxNiceButton.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/UI/KxUniversalResources.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace {

bool screeningOnTallPhone() { return !foundation::isTablet() && KxPurrvoUtils::realScreenHeight() >= 568; }
using foundation::localizedString;
// tm_year counts from 1900, so 124 stands for 2024. Local time is used, so the year changes at the
// device's own midnight.
int yearNow() {
    std::time_t t = static_cast<std::time_t>(foundation::Clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_year + 1900;
}

}  // namespace

// A grid that has no value for the setting counts as off.
bool KxAgeScreeningView::showAgeScren() { return KxAppsGrid::sharedAppsGrid().ageScreenEnabled().value_or(false); }

// Answers 0 for "no usable answer", which covers stored values outside 1 to kMaxAge. The range is
// checked on the 64-bit value, before narrowing could wrap a huge number into it.
int KxAgeScreeningView::getUserSelectedAge() {
    const std::int64_t age = foundation::UserDefaults::standard().integerForKey(kUserSelectedAgeKey);
    return age >= 1 && age <= kMaxAge ? static_cast<int>(age) : 0;
}

// Two steps, because viewSetUp() needs shared_from_this() and weak_from_this(), which don't work
// until a shared_ptr owns the view. A view made in another way must be held by one before
// viewSetUp() runs.
std::shared_ptr<KxAgeScreeningView> KxAgeScreeningView::create(const ui::Rect& frame, ui::ImagePtr image,
                                                                std::shared_ptr<ui::Button> button, int location) {
    auto view = std::make_shared<KxAgeScreeningView>(frame, std::move(button), location);
    view->viewSetUp(std::move(image));
    return view;
}

KxAgeScreeningView::KxAgeScreeningView(const ui::Rect& frame, std::shared_ptr<ui::Button> button, int location)
    : ui::View(frame), selectedButton_(button), loc_(location) {}

// Wraps a call on this view as a button handler. The view owns its buttons, so the handler holds
// it weakly to avoid a cycle; it does nothing once the view is gone and keeps the view alive while
// the call runs.
template <class F>
std::function<void(ui::Control&)> KxAgeScreeningView::action(F f) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    return [weak, f](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxAgeScreeningView>(weak.lock())) f(*self);
    };
}

void KxAgeScreeningView::viewSetUp(ui::ImagePtr image) {
    const bool tablet = foundation::isTablet();
    KxEventManager::addEvent(KxEventManager::eventWithId(kQuestionEvent, std::string(kEventGroup)));

    setBackgroundColor(ui::Color::black(120.0 / 255));
    // The view covers the whole screen, whatever frame the constructor was given.
    setFrame(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));

    const bool ownImage = image != nullptr;
    ui::ImagePtr panelImage =
        ownImage ? image : ui::Image::named(tablet ? "share_content_background_ipad.png" : "general_about_background.jpg");
    background_ = std::make_shared<ui::ImageView>(panelImage);
    // A tablet shows the panel at its image's own size in the middle of the screen. On a phone the
    // frame is replaced below by the full screen, so pw and ph must be read after that.
    background_->setFrame(ui::Rect(ui::Point{0, 0}, ui::sizeOf(panelImage)));
    background_->setCenter(ui::Point{bounds().midX(), bounds().midY()});
    background_->setUserInteractionEnabled(true);
    if (!tablet) background_->setFrame(frame());
    const double pw = background_->bounds().width(), ph = background_->bounds().height();

    // Shifts the title, and with it the wheel and OK, which are placed from it. Just a caller's
    // image on a phone does so: 46 down on a tall one, 8 up on a short one.
    const double y0 = (tablet || !ownImage) ? 0 : (screeningOnTallPhone() ? 46 : -8);

    ui::ImagePtr closeImage = ui::Image::named(tablet ? "ButtonCloseIpad.png" : "KxResources.bundle/images/close.png");
    const ui::Size closeSize = ui::sizeOf(closeImage);
    // On a tablet the close button sticks out of the panel's top right corner by 10 both ways.
    const double o = tablet ? 10 : 0;
    close_ = std::make_shared<ui::Button>(ui::Rect(pw - closeSize.width + o, -o, closeSize.width, closeSize.height));
    close_->setAccessibilityLabel("close");
    close_->setBackgroundImage(closeImage);
    close_->addTarget(ui::ControlEvent::TouchDown, action([](KxAgeScreeningView& s) { s.closePressed(); }));
    // Hidden rather than left out, since the title's place and width are taken from this button.
    close_->setHidden(loc_ == NoClose);

    const double w = closeSize.width;
    // Keeps one button width free on both sides, so the centred title clears the close button. The
    // height is 0.4 of a third of the panel: 80 for a panel 600 high.
    titleLabel_ = std::make_shared<KxLabel>(ui::Rect(w, y0 + close_->frame().maxY(), pw - 2 * w, ph / 3 * 0.4));
    titleLabel_->setFont(ui::Font::systemFont(tablet ? 50 : 25));
    titleLabel_->setText(localizedString("Dear player, what year were you born in?"));
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextColor(ui::Color::white());
    titleLabel_->setShadowColor(ui::Color::black(60.0 / 255));
    titleLabel_->setShadowOffset(ui::Size{0, 1});
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->adjustFontSizeToFit();

    const double gap = tablet ? 30 : (screeningOnTallPhone() ? 20 : 10);
    // The wheel gets the middle third plus what rounding leaves over: a panel 320 wide gives 106
    // on either side and 108 for the wheel.
    const double third = std::floor(pw / 3);
    picker_ = std::make_shared<ui::PickerView>(ui::Rect(third, titleLabel_->frame().maxY() + gap, pw - 2 * third, 216));
    auto self = std::dynamic_pointer_cast<KxAgeScreeningView>(shared_from_this());
    picker_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));

    ui::ImagePtr okImage = KxUniversalResources::universalImageNamed("general_popup_button.png");
    const ui::Size okImageSize = ui::sizeOf(okImage);
    if (okImage) okImage = okImage->stretchableImage(okImageSize.width / 2, okImageSize.height / 2);
    const double factor = tablet ? 1.0 : 1.2;
    button_ = std::make_shared<ui::Button>(ui::Rect(0, 0, okImageSize.width * factor, okImageSize.height * factor));
    button_->setBackgroundImage(okImage);
    const double wheelBottom = picker_->frame().maxY();
    const double b = std::floor(ui::Application::foundationVersionNumber() > 993 ? wheelBottom - 20 : wheelBottom);
    const double k = tablet ? 44 : (screeningOnTallPhone() ? 40 : 30);
    // OK sits halfway between the wheel's bottom and the panel's, then k higher. With a panel 568
    // high, b at 380 and k at 40 the centre is 380 + 94 - 40 = 434.
    button_->setCenter(ui::Point{pw / 2, std::floor(b + (ph - b) / 2 - k)});
    button_->setTitle(localizedString("OK"));
    button_->titleLabel()->setFont(ui::Font("HelveticaNeue-Bold", tablet ? 44 : 20));
    button_->setTitleColor(ui::Color::rgb255(49, 82, 113));
    button_->setTitleShadowColor(ui::Color::white(1.0, 0));
    button_->titleLabel()->setShadowOffset(ui::Size{0, 1});
    button_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button_->addTarget(ui::ControlEvent::TouchDown, action([](KxAgeScreeningView& s) { s.okPressed(); }));
    button_->setAlpha(kDisabledAlpha);
    // OK stays off until didSelectRow() reports a year, so okPressed() can't store an age nobody
    // chose.
    button_->setEnabled(false);

    // Read once, so the wheel's years don't shift if the year turns while the panel is open.
    currentYear_ = yearNow();

    const std::string privacyText = localizedString("Privacy Policy");
    ui::Label measure;
    measure.setFont(ui::Font::boldSystemFont(tablet ? 20 : 14));
    measure.setText(privacyText);
    // The generous limit lets the text keep its natural width on one line; the link is then made
    // 1.4 times as wide, 140 for a text of 100.
    const ui::Size textSize = measure.sizeThatFits(ui::Size{10000, 10000});
    privacy_ = KxNiceButton::buttonLinkWithExpandableText(privacyText, ui::Rect(0, 0, 1.4 * textSize.width, textSize.height),
                                                          ui::Color::rgb255(21, 244, 238));
    privacy_->setCenter(ui::Point{pw / 2, ph - (tablet ? 54 : 20)});
    privacy_->addTarget(ui::ControlEvent::TouchUpInside, action([](KxAgeScreeningView& s) { s.privacyClicked(); }));

    addSubview(background_);
    background_->addSubview(titleLabel_);
    background_->addSubview(close_);
    background_->addSubview(privacy_);
    background_->addSubview(picker_);
    background_->addSubview(button_);

    // The wheel opens on "---". (Rows beyond the wheel's 120 are never
    // selected: the wheel keeps the row the user chose.)
    picker_->selectRow(kNoAnswerRow, 0, true);
}

// --- the wheel ---

std::string KxAgeScreeningView::rowText(int row, int year) {
    // Years run downwards from the current one, and rows after "---" count one less so that no
    // year is lost. Were kNoAnswerRow 10 and the year 2024, row 9 would read "2015", row 10 "---"
    // and row 11 "2014".
    if (row == kNoAnswerRow) return "---";
    return std::to_string(year - (row < kNoAnswerRow ? row : row - 1));
}

// Gives the age reached in the course of the current year, skipping the "---" row as rowText()
// does. Someone born this year counts as 1, because 0 means no answer.
int KxAgeScreeningView::ageOfRow(int row, int year) {
    if (row == kNoAnswerRow) return 0;
    int age = row < kNoAnswerRow ? row : row - 1;
    return age == 0 ? 1 : age;
}

std::string KxAgeScreeningView::titleForRow(ui::PickerView&, int row, int) { return rowText(row, currentYear_); }

std::optional<ui::Font> KxAgeScreeningView::fontForRow(ui::PickerView&, int, int) {
    return ui::Font::systemFont(foundation::isTablet() ? 30 : 26);
}

void KxAgeScreeningView::didSelectRow(ui::PickerView&, int row, int) {
    // A row outside the wheel changes nothing: the button and the age stay as they were.
    if (row < 0 || row >= kRows) return;
    // Going back to "---" leaves the earlier age in selectedAge_, but it can't be sent while OK is
    // disabled.
    if (row == kNoAnswerRow) {
        button_->setEnabled(false);
        button_->setAlpha(kDisabledAlpha);
        return;
    }
    button_->setEnabled(true);
    button_->setAlpha(1.0);
    selectedAge_ = ageOfRow(row, currentYear_);
}

// --- the answers ---

void KxAgeScreeningView::okPressed() {
    // The delegate may let go of the view during the calls below, so it is held until the method
    // ends.
    auto keep = shared_from_this();
    // Stored before anything else, so a delegate that asks getUserSelectedAge() already gets the
    // new answer.
    foundation::UserDefaults::standard().setInteger(selectedAge_, kUserSelectedAgeKey);
    auto event = KxEventManager::eventWithId(kEnabledEvent, std::string(kEventGroup));
    // An age equal to kAdultAge takes the other branch.
    if (selectedAge_ < kAdultAge) {
        event->addParam("no", std::string("p1"));
        KxAdManager::setAgeGateResponse(2);
        KxAppsGrid::sharedAppsGrid().analiticsSharingEnabled(false);
        // Everywhere but in sharing the panel has nothing more to offer a younger player.
        if (loc_ != Sharing) {
            closePressed();
        } else {
            const bool tablet = foundation::isTablet();
            const double pw = background_->bounds().width(), ph = background_->bounds().height();
            picker_->removeFromSuperview();
            titleLabel_->setText(localizedString("Sharing is not available but you can save your video to:"));
            ui::Rect f = titleLabel_->frame();
            // The label first gets half the panel's height so the longer text can be fitted, then
            // shrinks to the text around the same centre. In a panel 400 high it spans 50 to 250;
            // a text 120 high ends up at 90 to 210.
            titleLabel_->setFrame(ui::Rect(f.minX(), ph / 8, f.width(), ph / 2));
            titleLabel_->adjustFontSizeToFit();
            const ui::Point c = titleLabel_->center();
            ui::Size fitted = titleLabel_->sizeThatFits(ui::Size{f.width(), ph / 2});
            titleLabel_->setFrame(ui::Rect(c.x - fitted.width / 2, c.y - fitted.height / 2, fitted.width, fitted.height));
            button_->removeFromSuperview();
            const std::string icon = tablet ? "share_button_photos_icon_ipad.png" : "share_button_photos_icon.png";
            // The maker is optional and may answer null; a plain button half the panel wide then
            // takes its place. The handler is added below in either case.
            button_ = photosButtonMaker_ ? photosButtonMaker_(localizedString("Photos"), icon) : nullptr;
            if (!button_) {
                button_ = std::make_shared<ui::Button>(ui::Rect(0, 0, pw / 2, 44));
                button_->setTitle(localizedString("Photos"));
            }
            button_->addTarget(ui::ControlEvent::TouchDown, action([](KxAgeScreeningView& s) { s.photosButtonPressed(); }));
            const double t = titleLabel_->frame().maxY();
            const double e = tablet ? 40 : 20;
            // Centres the button between the text and the lower margin. On a phone with the text
            // ending at 210 in a panel 400 high that is 210 + (400 - 20 - 210) / 2 = 295.
            button_->setCenter(ui::Point{std::floor(pw / 2), std::floor(t + (ph - e - t) / 2)});
            background_->addSubview(button_);
        }
    } else {
        event->addParam("yes", std::string("p1"));
        KxAdManager::setAgeGateResponse(1);
        KxAppsGrid::sharedAppsGrid().analiticsSharingEnabled(true);
        // The panel stays up after this unless the delegate removes it.
        if (auto d = delegate()) d->okButtonPressed(*this);
    }
    KxEventManager::addEvent(event);
}

void KxAgeScreeningView::photosButtonPressed() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->shareToPhotos(*this);
}

// Also the way out for younger players from okPressed(). Closing without OK stores no age, and
// without a delegate nothing happens.
void KxAgeScreeningView::closePressed() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->removeAgeScreenView(*this);
}

void KxAgeScreeningView::privacyClicked() {
    auto host = KxHttpProxyHelper::primaryHost();
    // The host is expected bare, as scheme and path are added here. With no host known the tap has
    // no effect.
    if (host) KxHttpProxyHelper::openUrl("http://" + *host + "/privacy/");
}
