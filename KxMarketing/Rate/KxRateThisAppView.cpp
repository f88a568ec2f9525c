/*
 * Builds the square rating dialog and leads the user through it. Pressing stars reveals the OK
 * button; five stars then lead to the store screen, one to four to the comment screen. Each screen
 * is built on first use and afterwards hidden or shown again, and the hidden flags also tell the
 * close button which event to log. The ways out meet in closeView, which reports to the delegate
 * once. While a comment is typed, keyboard notifications set keyboardHeight_, from which
 * parentFrameChanged works out the dialog's position.
 */
#include "KxMarketing/Rate/KxRateThisAppView.h"

#include <cmath>

#include "KxMarketing/Rate/KxRateThisApp.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/UI/KxQuorvelLabel.h"
#include "KxMarketing/UI/KxUniversalResources.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

namespace {

using foundation::localizedString;

// Moves the view without resizing it, so a view must have its final size before it is centred.
void centre(ui::View& view, double x, double y) { view.setCenter(ui::Point{x, y}); }

}  // namespace

// The screens place their parts as fractions of the side, so the tablet dialog keeps the phone's
// proportions at twice the size; fonts and insets are chosen separately.
KxRateThisAppView::Metrics KxRateThisAppView::metrics() {
    if (foundation::isTablet()) return {600, 45, 45, 55, 45, 40, 30, {5, 5}, {-3, 19}};
    return {300, 24, 25, 34, 25, 25, 16, {2, 4}, {0, 3}};
}

KxRateThisAppView::KxRateThisAppView() = default;

KxRateThisAppView::~KxRateThisAppView() = default;

// Setup cannot run in the constructor: it takes weak and shared pointers to the view, which exist
// once make_shared owns it. A view made without this call stays empty.
std::shared_ptr<KxRateThisAppView> KxRateThisAppView::create() {
    auto view = std::make_shared<KxRateThisAppView>();
    view->setup();
    return view;
}

ui::ImagePtr KxRateThisAppView::universalImageNamed(const std::string& name) {
    return KxUniversalResources::universalImageNamed(std::string(kResourceFolder) + name);
}

// The analytics wrapper's event, logged on the service client directly.
void KxRateThisAppView::rateEvent(const std::string& name, const nlohmann::json& args) {
    services::AnalyticsService::shared().logEvent(name, args);
}

void KxRateThisAppView::setup() {
    const Metrics m = metrics();
    const auto& style = KxRateThisApp::sharedRateApp();
    setFrame(ui::Rect(0, 0, m.side, m.side));
    setBackgroundColor(ui::Color::clear());

    ui::ImagePtr background = style.backgroundImage() ? style.backgroundImage() : universalImageNamed("rateBg.png");
    // Stretched from its middle: caps of half its width and height.
    if (background) background = background->stretchableImage(background->size().width / 2, background->size().height / 2);
    backView_ = std::make_shared<ui::ImageView>(bounds());
    backView_->setImage(background);
    addSubview(backView_);

    ui::ImagePtr closeImage =
        ui::Image::named(foundation::isTablet() ? "KxResources.bundle/images/ipad-close.png" : "KxResources.bundle/images/close.png");
    ui::Size offset = style.closeButtonOffset();
    // A zero offset counts as not set, so a style cannot ask for exactly zero in both directions;
    // one non-zero part is enough to replace the whole default.
    if (offset.width == 0 && offset.height == 0) offset = m.defaultCloseOffset;
    ui::Size closeSize = ui::sizeOf(closeImage);
    btnClose_ = std::make_shared<ui::Button>(
        ui::Rect(bounds().width() - closeSize.width + offset.width, offset.height, closeSize.width, closeSize.height));
    btnClose_->setAccessibilityLabel("close");
    btnClose_->setImage(closeImage);
    // The view owns the button and the button keeps the handler, so a strong pointer here would
    // keep the view alive for good. The same holds for the handlers on the other screens.
    std::weak_ptr<ui::View> weak = weak_from_this();
    btnClose_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->userClickedCloseButton();
    });
    addSubview(btnClose_);

    // What the overlay tells its popups.
    setOperation("parentFrameChanged", [weak] {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->parentFrameChanged();
    });
    setOperation("parentFrameTouchBegan", [weak] {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->parentFrameTouchBegan();
    });

    showRateAppView();
}

// The title is shown as given, so callers localize it first; makeLabel does that itself. The
// button takes its size from the image, which must therefore be known before the insets are worked
// out.
std::shared_ptr<ui::Button> KxRateThisAppView::buttonWithText(const std::string& title, const std::string& imageName) {
    const Metrics m = metrics();
    const auto& style = KxRateThisApp::sharedRateApp();
    ui::ImagePtr image = style.buttonImage() ? style.buttonImage() : universalImageNamed(imageName);
    ui::Size size = ui::sizeOf(image);
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, size.width, size.height));
    button->setTitle(title);
    button->setBackgroundImage(image);
    button->setTitleColor(style.buttonLabelColor());
    const ui::Font font = style.buttonFontName() ? ui::Font(*style.buttonFontName(), m.buttonFont)
                                                 : ui::Font::systemFont(m.buttonFont);
    button->titleLabel()->setFont(font);
    // A tenth of the width stays free on each side: a button 200 wide leaves 160 for the title,
    // which shrinks to fit below.
    button->setTitleEdgeInsets(ui::EdgeInsets{0, size.width / 10, 0, size.width / 10});
    button->titleLabel()->setNumberOfLines(1);
    // Without a shadow colour the style's shadow offset has no effect.
    if (style.buttonShadowColor()) {
        button->setTitleShadowColor(*style.buttonShadowColor());
        button->titleLabel()->setShadowOffset(style.buttonShadowOffset());
    }
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    return button;
}

// The result is always a KxQuorvelLabel, though typed as a plain label; the screens rely on this
// when they cast it to call adjustFontSizeToFit.
std::shared_ptr<ui::Label> KxRateThisAppView::makeLabel(const std::string& text, double fontSize, bool bold) {
    const auto& style = KxRateThisApp::sharedRateApp();
    auto label = std::make_shared<KxQuorvelLabel>();
    label->setShadowColor(style.labelShadowColor());
    label->setShadowOffset(ui::Size{1, 1});
    label->setText(localizedString(text));
    label->setTextColor(style.labelColor());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(bold ? ui::Font::boldSystemFont(fontSize) : ui::Font::systemFont(fontSize));
    return label;
}

// --- the screens ---

void KxRateThisAppView::showRateAppView() {
    // A screen already built is shown as it was left, with its stars still selected. Later style
    // changes do not reach it.
    if (viewRateApp_) {
        viewRateApp_->setHidden(false);
        return;
    }
    const Metrics m = metrics();
    viewRateApp_ = std::make_shared<ui::View>(bounds());
    const double w = viewRateApp_->bounds().width(), h = viewRateApp_->bounds().height();

    stars_ = std::make_shared<KxRateThisAppStarsView>(5);
    centre(*stars_, w / 2, h / 2);
    // Centring can put the origin on a half point, such as 49.5 for a row 201 wide in a width of
    // 300; this brings the frame to whole points.
    stars_->setFrame(stars_->frame().integral());
    // The delegate is an interface of this view, not of ui::View, hence the cast from the shared
    // pointer. The row holds it weakly, so there is no ownership cycle.
    stars_->setDelegate(std::dynamic_pointer_cast<KxRateThisAppStarsViewDelegate>(shared_from_this()));
    viewRateApp_->addSubview(stars_);

    viewRateAppButton_ = buttonWithText(localizedString("OK"), "yellowBtn.png");
    std::weak_ptr<ui::View> weak = weak_from_this();
    viewRateAppButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->userRatedApp();
    });
    // Stays hidden until a star is touched, so OK cannot be pressed without a rating. The close
    // button reads this flag too, to tell a chosen rating from none.
    viewRateAppButton_->setHidden(true);
    centre(*viewRateAppButton_, w / 2, 1.5 * (h / 2));
    viewRateApp_->addSubview(viewRateAppButton_);

    auto question = makeLabel("How much do you like this app?", m.questionFont);
    // The frame comes before the font fit, since the text is fitted to it. With a side of 300 the
    // label is 100 high and centred at 75, so it ends at 125, above the middle of the stars at
    // 150.
    question->setFrame(ui::Rect(0, 0, stars_->frame().width(), h / 3));
    question->setNumberOfLines(0);
    question->setLineBreakMode(ui::LineBreakMode::WordWrap);
    question->setAdjustsFontSizeToFitWidth(true);
    std::static_pointer_cast<KxQuorvelLabel>(question)->adjustFontSizeToFit();
    centre(*question, w / 2, 0.5 * (h / 2));
    viewRateApp_->addSubview(question);

    addSubview(viewRateApp_);
    // The screen covers the whole dialog and was added after the close button, so without this it
    // would lie over the button and take its touches.
    bringSubviewToFront(btnClose_.get());
}

void KxRateThisAppView::showRateAppInStoreView() {
    // The earlier screens are hidden, not removed; their hidden flags are what
    // userClickedCloseButton goes by.
    if (viewRateApp_) viewRateApp_->setHidden(true);
    if (viewRateComment_) viewRateComment_->setHidden(true);
    if (viewRateAppInStore_) {
        viewRateAppInStore_->setHidden(false);
        return;
    }
    const Metrics m = metrics();
    viewRateAppInStore_ = std::make_shared<ui::View>(bounds());
    const double w = viewRateAppInStore_->bounds().width(), h = viewRateAppInStore_->bounds().height();

    auto star = KxRateThisAppStarView::starWithType(KxRateThisAppStarView::Happy, true);
    star->setUserInteractionEnabled(false);
    auto thanks = makeLabel("Thanks!", m.thanksFont, true);
    thanks->setNumberOfLines(1);
    thanks->setLineBreakMode(ui::LineBreakMode::Clip);
    // The text's real size is needed here, because both the label's centre and the star's place
    // are derived from it.
    thanks->sizeToFit();
    // Shifted left by half a star so that text and star are centred as a pair. With a width of
    // 300, text 100 wide and a star 40 wide, the text runs from 80 to 180 and the star from 180 to
    // 220, around 150.
    centre(*thanks, w / 2 - star->frame().width() / 2, h / 4);
    ui::Rect tf = thanks->frame();
    // The star follows the text directly, with their bottom edges level.
    star->setFrame(ui::Rect(tf.maxX(), tf.maxY() - star->frame().height(), star->frame().width(), star->frame().height()));
    viewRateAppInStore_->addSubview(thanks);
    viewRateAppInStore_->addSubview(star);

    auto ask = makeLabel("Can you also rate it on the App Store?", m.storeFont);
    ask->setFrame(ui::Rect(0, 0, w * 0.75, h / 4));
    ask->setNumberOfLines(0);
    ask->setLineBreakMode(ui::LineBreakMode::WordWrap);
    ask->setAdjustsFontSizeToFitWidth(true);
    std::static_pointer_cast<KxQuorvelLabel>(ask)->adjustFontSizeToFit();
    centre(*ask, w / 2, 0.95 * (h / 2));
    viewRateAppInStore_->addSubview(ask);

    storeButton_ = buttonWithText(localizedString("RATE"), "yellowBtn.png");
    std::weak_ptr<ui::View> weak = weak_from_this();
    storeButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->userRateAppInStore();
    });
    centre(*storeButton_, w / 2, 1.5 * (h / 2));
    viewRateAppInStore_->addSubview(storeButton_);

    addSubview(viewRateAppInStore_);
    bringSubviewToFront(btnClose_.get());
}

void KxRateThisAppView::showRateComment() {
    if (viewRateApp_) viewRateApp_->setHidden(true);
    if (viewRateAppInStore_) viewRateAppInStore_->setHidden(true);
    // Coming back to this screen keeps the typed text, and the early return prevents a second pair
    // of keyboard observers.
    if (viewRateComment_) {
        viewRateComment_->setHidden(false);
        return;
    }
    const Metrics m = metrics();
    viewRateComment_ = std::make_shared<ui::View>(bounds());
    const double w = viewRateComment_->bounds().width(), h = viewRateComment_->bounds().height();
    // The rating screen fills the dialog's bounds just as this one does, so the fallback gives the
    // same prompt size when that screen was never built.
    const double starsWidth = viewRateApp_ ? viewRateApp_->bounds().width() : w;
    const double starsHeight = viewRateApp_ ? viewRateApp_->bounds().height() : h;

    auto prompt = makeLabel("Please let us know what you didn\u2019t like:", m.promptFont);
    prompt->setFrame(ui::Rect(0, 0, starsWidth * 0.75, starsHeight / 5));
    prompt->setNumberOfLines(0);
    prompt->setLineBreakMode(ui::LineBreakMode::WordWrap);
    prompt->setAdjustsFontSizeToFitWidth(true);
    std::static_pointer_cast<KxQuorvelLabel>(prompt)->adjustFontSizeToFit();
    centre(*prompt, w / 2, 0.5 * (h / 2));
    viewRateComment_->addSubview(prompt);

    auto fieldBackground = std::make_shared<ui::ImageView>(universalImageNamed("textField.png"));
    fieldBackground->setFrame(ui::Rect(0, 0, w * 0.75, h / 3));
    centre(*fieldBackground, w / 2, 1.05 * (h / 2));
    viewRateComment_->addSubview(fieldBackground);

    ui::Rect bf = fieldBackground->frame();
    // The inset is taken off both sides to keep the text inside the drawn border: an inset of 5 in
    // a background of 225 by 100 leaves 215 by 90.
    viewRateCommentText_ = std::make_shared<KxRateThisAppCommentTextField>(
        ui::Rect(bf.minX() + m.commentInset.width, bf.minY() + m.commentInset.height,
                 bf.width() - 2 * m.commentInset.width, bf.height() - 2 * m.commentInset.height));
    viewRateCommentText_->setFont(ui::Font::systemFont(m.commentFont));
    viewRateCommentText_->setTextColor(ui::Color::lightGray());
    viewRateCommentText_->setBackgroundColor(ui::Color::clear());
    viewRateCommentText_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    viewRateComment_->addSubview(viewRateCommentText_);

    viewRateCommentButton_ = buttonWithText(localizedString("SEND"), "btn.png");
    // The field starts empty; textViewDidChange enables the button once there is text.
    viewRateCommentButton_->setEnabled(false);
    std::weak_ptr<ui::View> weak = weak_from_this();
    viewRateCommentButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) self->userSendComment();
    });
    centre(*viewRateCommentButton_, w / 2, 1.6 * (h / 2));
    viewRateComment_->addSubview(viewRateCommentButton_);

    addSubview(viewRateComment_);
    bringSubviewToFront(btnClose_.get());

    // Must come before the field takes focus, or the notification for the keyboard that this
    // brings up would be missed and the dialog would not move.
    observeKeyboard();
    // On a phone in landscape the keyboard is not brought up at once; it waits until the user
    // touches the field.
    if (!isiPhoneLandscape()) viewRateCommentText_->becomeFirstResponder();
}

// --- the answers ---

void KxRateThisAppView::starsSelectionChanged(int index) {
    if (viewRateAppButton_) viewRateAppButton_->setHidden(false);
    // The row counts from 0 and the rating from 1, so the fourth star, index 3, is stored as 4. An
    // index of -1 becomes 0, no rating.
    lastStarRating_ = index + 1;
}

void KxRateThisAppView::userRatedAppWithStars(int stars) {
    rateEvent(kRatingScreenEvent, {{"action", "rate"}, {"rating", std::to_string(stars)}});
    auto& defaults = foundation::UserDefaults::standard();
    // Stored before the next screen opens, so the rating is kept even if the user closes that
    // screen without going on.
    defaults.setInteger(stars, KxRateThisApp::kStarsKey);
    defaults.synchronize();
    // Just the full five count as praise: four stars still lead to the comment screen. Zero or
    // less ends the dialog as a negative answer.
    if (stars >= 5)
        showRateAppInStoreView();
    else if (stars >= 1)
        showRateComment();
    else
        closeView(false);
}

void KxRateThisAppView::userRateAppInStore() {
    rateEvent(kStoreScreenEvent, {{"action", "rate"}});
    // This is the one place that reports an accepted answer; five stars alone do not.
    closeView(true);
}

void KxRateThisAppView::userSendComment() {
    // The delegate may let go of the dialog during these calls, so this reference keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    // The comment goes out before closeView, while the delegate still has the dialog open. It
    // carries the last star rating along with the text.
    if (auto d = delegate()) d->sendRateComment(viewRateCommentText_ ? viewRateCommentText_->text() : "", lastStarRating_);
    rateEvent(kCommentScreenEvent, {{"action", "sent"}});
    closeView(false);
}

void KxRateThisAppView::userClickedCloseButton() {
    auto keep = shared_from_this();
    // The order matters. The OK button keeps its own flag when the rating screen around it is
    // hidden, so it still counts as visible on later screens; testing it first would log their
    // closing as a rating event.
    if (viewRateComment_ && !viewRateComment_->isHidden())
        rateEvent(kCommentScreenEvent, {{"action", "close"}});
    else if (viewRateAppInStore_ && !viewRateAppInStore_->isHidden())
        rateEvent(kStoreScreenEvent, {{"action", "close"}});
    else if (viewRateAppButton_ && !viewRateAppButton_->isHidden())
        rateEvent(kRatingScreenEvent, {{"action", "rated but closed"}});
    else
        rateEvent(kRatingScreenEvent, {{"action", "close"}});
    // Closing counts as not accepted on every screen, even on the store screen after five stars.
    closeView(false);
}

void KxRateThisAppView::closeView(bool accepted) {
    // A second press while the overlay slides away ends nothing more.
    if (closed_) return;
    // Set before the delegate is called, so a call back into closeView from there ends at the
    // check above. Nothing here clears it again: a view serves for one dialog.
    closed_ = true;
    // Puts the keyboard away while the field is still on screen, before the delegate takes the
    // dialog down.
    if (viewRateCommentText_ && viewRateCommentText_->isFirstResponder()) viewRateCommentText_->resignFirstResponder();
    if (auto d = delegate()) d->rateDialogFinished(accepted);
}

void KxRateThisAppView::textViewDidChange(ui::TextView& view) {
    // Any character enables sending, blanks included; deleting the last one disables it again.
    if (viewRateCommentButton_) viewRateCommentButton_->setEnabled(!view.text().empty());
}

// --- keyboard and position ---

void KxRateThisAppView::observeKeyboard() {
    // Weak, so that waiting for keyboard notifications does not keep a finished dialog alive.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto& center = foundation::NotificationCenter::defaultCenter();
    showToken_ = center.addObserver(ui::Keyboard::kWillShowNotification, nullptr,
                                    [weak](const foundation::Notification& n) {
                                        if (auto s = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock()))
                                            s->keyboardWillShow(n);
                                    });
    hideToken_ = center.addObserver(ui::Keyboard::kWillHideNotification, nullptr,
                                    [weak](const foundation::Notification& n) {
                                        if (auto s = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock()))
                                            s->keyboardWillHide(n);
                                    });
}

void KxRateThisAppView::keyboardWillShow(const foundation::Notification& n) {
    ui::Rect r = ui::Keyboard::rectFromUserInfo(n.userInfo, ui::Keyboard::kBoundsUserInfoKey);
    // In this case the keyboard's rectangle is read as turned, and its height is found in the
    // width. parentFrameChanged swaps the screen's sides under the same condition, so the two
    // tests must stay alike.
    const bool turnedBounds = KxVeilpane::isiOS8() && isLandscape() && !KxVeilpane::isEnablediOS8Orientation();
    keyboardHeight_ = static_cast<int>(turnedBounds ? r.width() : r.height());
    animateToParentFrame();
}

void KxRateThisAppView::keyboardWillHide(const foundation::Notification&) {
    // With no keyboard the lift is zero, and the dialog glides back to the middle of the screen.
    keyboardHeight_ = 0;
    animateToParentFrame();
}

void KxRateThisAppView::animateToParentFrame() {
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The position is worked out inside the block, so the change of centre and frame is what gets
    // animated.
    ui::View::animate(0.25, [weak] {
        if (auto s = std::dynamic_pointer_cast<KxRateThisAppView>(weak.lock())) s->parentFrameChanged();
    });
}

bool KxRateThisAppView::isLandscape() {
    return ui::orientation::isLandscape(ui::Application::shared().statusBarOrientation());
}

bool KxRateThisAppView::isiPhoneLandscape() { return isLandscape() && !foundation::isTablet(); }

double KxRateThisAppView::liftForKeyboard(double keyboardHeight) {
    // A phone in landscape has little room, so the lift is larger: a keyboard of 162 gives 108 + 5
    // = 113, where half would give 81. The test against 1 keeps the extra 5 points away when there
    // is no keyboard.
    if (isiPhoneLandscape() && keyboardHeight > 1) return keyboardHeight * 2 / 3 + 5;
    return keyboardHeight / 2;
}

void KxRateThisAppView::parentFrameChanged() {
    ui::Rect screen = KxBaseViewController::currentOrientationScreenFrame();
    // The sides are swapped to match the turned screen: 320 by 480 is treated as 480 by 320.
    if (KxVeilpane::isiOS8() && isLandscape() && !KxVeilpane::isEnablediOS8Orientation())
        screen = ui::Rect(screen.minX(), screen.minY(), screen.height(), screen.width());
    // Always reckoned from the middle of the screen, not from the present position, so repeated
    // calls do not add up. A keyboard of 216 in portrait lifts the dialog by 108.
    setCenter(ui::Point{screen.midX(), screen.midY() - liftForKeyboard(keyboardHeight_)});
    setFrame(frame().integral());
}

void KxRateThisAppView::parentFrameTouchBegan() {
    // Giving up focus hides the keyboard, and the notification for that moves the dialog back.
    // With no keyboard up the touch does nothing.
    if (keyboardHeight_ > 0 && viewRateCommentText_) viewRateCommentText_->resignFirstResponder();
}

// A touch on the dialog beside its controls puts the keyboard away just as one on the overlay
// does.
void KxRateThisAppView::touchesBegan(const ui::TouchSet&, const ui::Event&) { parentFrameTouchBegan(); }
