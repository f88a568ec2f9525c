/*
 * Lays out a logo, a caption, a text box and an OK button, and shifts them out of the keyboard's
 * way. Loading computes a resting and a moved frame for the caption and the box; keyboard
 * notifications animate between them, and viewMovedByKeyboard_ changes when an animation
 * completes. OK and close share one path that either acts at once or parks the action until the
 * hide animation ends. updateView copies the flow's text in, fillFlowWithData copies the edited
 * text back, and the keyboard is observed from viewDidAppear to viewWillDisappear.
 */
#include "Classes/sharing/views/KxSharingEditMessageView.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/screen/KxSharingCommonState.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "Classes/sharing/views/KxSharingButtonFactory.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

namespace flowId = KxSharingFlowId;

namespace {
ui::Rect movedDown(const ui::Rect& r, double dy) { return ui::Rect(r.minX(), r.minY() + dy, r.width(), r.height()); }
}  // namespace

KxSharingEditMessageView::~KxSharingEditMessageView() = default;

double KxSharingEditMessageView::fontSize() { return isTablet() ? 20 : 16; }

void KxSharingEditMessageView::loadViewWithFrame(const ui::Rect& frame) {
    // Must come first: the layout below reads the panel's frame, and the last step needs the close
    // button.
    KxSharingCommonView::loadViewWithFrame(frame);
    bool tablet = isTablet(), tall = isTallPhone(), other = !tablet && !tall;
    double fs = fontSize();
    double captionHeight = tablet ? 30 : 20;
    ui::Rect panel = panelFrame();
    double width = frame.width();
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock()); };

    backgroundButton_ = std::make_shared<ui::Button>(frame);
    backgroundButton_->setExclusiveTouch(true);
    backgroundButton_->addTarget(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto s = self()) s->hideKeyboard();
    });
    // At the very back, so the text box and the buttons in front of it get their own taps first.
    insertSubviewAt(backgroundButton_, 0);

    iconImageView_ = std::make_shared<ui::ImageView>();
    addSubview(iconImageView_);

    ui::ImagePtr box = ui::Image::named(tablet ? "share_textview_background_ipad.png" : "share_textview_background.png");
    ui::Size bs = box ? box->size() : ui::Size{};
    // On a small phone with the panel's top at 0 the caption spans 160 to 180 and the box starts
    // at 184; with the keyboard up they start at 190 and 214.
    originalMessageLabelFrame_ =
        ui::Rect(whole((width - bs.width) / 2), whole(panel.minY() + (tablet ? 240 : tall ? 204 : 160)), bs.width,
                 captionHeight);
    // Only small phones get a different moved frame; on tablets and tall phones the two frames are
    // equal and just the whole view slides.
    movedMessageLabelFrame_ = movedDown(originalMessageLabelFrame_, other ? 30 : 0);
    messageLabel_ = std::make_shared<KxSharingLabel>(originalMessageLabelFrame_, fs);
    messageLabel_->setTextAlignment(ui::TextAlignment::Left);
    messageLabel_->setText("[Change me]");
    addSubview(messageLabel_);

    originalMessageViewFrame_ =
        ui::Rect(whole((width - bs.width) / 2), whole(originalMessageLabelFrame_.maxY() + 4), bs.width, bs.height);
    movedMessageViewFrame_ = movedDown(originalMessageViewFrame_, other ? 30 : 0);
    messageBackgroundView_ = std::make_shared<ui::ImageView>(box);
    messageBackgroundView_->setFrame(originalMessageViewFrame_);
    addSubview(messageBackgroundView_);

    messageView_ = std::make_shared<ui::TextView>(originalMessageViewFrame_);
    messageView_->setFont(ui::Font::systemFont(fs));
    messageView_->setTextColor(ui::Color::rgb(0.85, 0.85, 0.85));
    messageView_->setBackgroundColor(ui::Color::clear());
    addSubview(messageView_);

    // The factory sizes the button from its plate, not its text, so updateView can replace this
    // placeholder without a new layout.
    okButton_ = KxSharingButtonFactory::buttonWithText("[Change me]", true, false);
    okButton_->setCenter(
        ui::Point{whole(panel.midX()), whole(panel.minY() + (tablet ? 570 : tall ? 480 : 430))});
    okButton_->setExclusiveTouch(true);
    okButton_->addTarget(ui::ControlEvent::TouchUpInside, [self](ui::Control&) {
        if (auto s = self()) s->onOkPress();
    });
    addSubview(okButton_);
    // The views added above would otherwise lie over the close button.
    bringSubviewToFront(closeButton_.get());
}

std::string KxSharingEditMessageView::findMessageLabelStringForFlow(const KxSharingFlow& flow) const {
    // Facebook links are the one case known here. Subclasses try their own cases first and fall
    // back to this, so the exception marks a flow that neither knows.
    if (flow.shareType() == KxShareTypeLink && flow.idOrEmpty() == flowId::kFacebook) return "Add your comment:";
    throw KxInvalidArgumentException("Unknown message-label for flow: " + flow.idOrEmpty());
}

std::string KxSharingEditMessageView::findOkStringForFlow(const KxSharingFlow& flow) const {
    if (flow.shareType() == KxShareTypeLink && flow.idOrEmpty() == flowId::kFacebook) return "Post to Facebook";
    throw KxInvalidArgumentException("Unknown OK-string for flow: " + flow.idOrEmpty());
}

std::string KxSharingEditMessageView::findIconForFlowId(const std::string& id) {
    const char* base = nullptr;
    if (id == flowId::kFacebook || id == flowId::kTest) base = "share_progress_facebook_logo";
    else if (id == flowId::kYouTube) base = "share_progress_youtube_logo";
    else if (id == flowId::kRenren) base = "share_progress_renren_logo";
    if (!base) throw KxInvalidArgumentException("Unknown icon ID: " + id);
    return std::string(base) + (isTablet() ? "_ipad.png" : ".png");
}

void KxSharingEditMessageView::updateIcon(ui::ImagePtr image) {
    ui::Size s = image ? image->size() : ui::Size{};
    iconImageView_->setImage(image);
    double cy = panelFrame().minY() + (isTablet() || isTallPhone() ? 130 : 86);
    iconImageView_->setFrame(
        ui::Rect(whole((bounds().width() - s.width) / 2), whole(cy - s.height / 2), s.width, s.height));
}

void KxSharingEditMessageView::updateMessage(const std::optional<std::string>& message) {
    // A missing message empties the box, so the text of an earlier flow does not linger.
    messageView_->setText(message.value_or(""));
}

void KxSharingEditMessageView::updateView(const KxSharingFlowPtr& flow) {
    if (!flow) return;
    // The lookups throw for an unknown flow, and whatever was set before the throwing one stays
    // set.
    updateIcon(ui::Image::named(findIconForFlowId(flow->idOrEmpty())));
    messageLabel_->setText(findMessageLabelStringForFlow(*flow));
    updateMessage(flow->message());
    okButton_->setTitle(findOkStringForFlow(*flow));
}

void KxSharingEditMessageView::fillFlowWithData(const KxSharingFlowPtr& flow) {
    if (flow) flow->setMessage(messageView_->text());
}

void KxSharingEditMessageView::hideKeyboard() {
    ui::Window* w = window();
    auto* editing = w ? dynamic_cast<ui::View*>(w->firstResponder()) : nullptr;
    // Leaves the keyboard alone when the text being edited belongs to a view outside this one.
    if (editing && editing->isDescendantOf(this)) editing->resignFirstResponder();
}

void KxSharingEditMessageView::viewWillAppear() {
    // Undoes the disabling in pressOnceKeyboardHides, which is not reversed when the parked press
    // runs; without this a view shown again would not react.
    backgroundButton_->setEnabled(true);
    okButton_->setEnabled(true);
    closeButton_->setEnabled(true);
}

void KxSharingEditMessageView::viewDidAppear() {
    auto& app = ui::Application::shared();
    app.setIdleTimerDisabled(true);
    // The flag ends up cleared, so the device may still go to sleep while the user is writing.
    app.setIdleTimerDisabled(false);
    observeKeyboard(true);
}

void KxSharingEditMessageView::viewWillDisappear() { observeKeyboard(false); }

void KxSharingEditMessageView::observeKeyboard(bool on) {
    // Dropping the old tokens first means at most one pair is held, even if observing is switched
    // on twice.
    showToken_.reset();
    hideToken_.reset();
    if (!on) return;
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto& center = foundation::NotificationCenter::defaultCenter();
    showToken_ = center.addObserver(ui::Keyboard::kWillShowNotification, nullptr,
                                    [weak](const foundation::Notification& n) {
                                        if (auto s = std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock()))
                                            s->keyboardWillShow(n);
                                    });
    hideToken_ = center.addObserver(ui::Keyboard::kWillHideNotification, nullptr,
                                    [weak](const foundation::Notification& n) {
                                        if (auto s = std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock()))
                                            s->keyboardWillHide(n);
                                    });
}

void KxSharingEditMessageView::keyboardWillShow(const foundation::Notification& n) {
    ui::Rect r = ui::Keyboard::rectFromUserInfo(n.userInfo, ui::Keyboard::kBoundsUserInfoKey);
    moveViewForKeyboard(r.height(), kKeyboardSlide);
}

void KxSharingEditMessageView::keyboardWillHide(const foundation::Notification&) {
    restoreViewPositionForKeyboardIn(kKeyboardSlide);
}

void KxSharingEditMessageView::moveViewForKeyboard(double height, double seconds) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        seconds,
        [this, height] { moveViewForKeyboardBy(height); },
        [weak](bool) {
            // Set when the slide has finished, not when it starts, so a press during the slide up
            // is handled as if the view had not moved.
            if (auto s = std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock())) s->viewMovedByKeyboard_ = true;
        });
}

void KxSharingEditMessageView::moveViewForKeyboardBy(double height) {
    double margin = isTablet() ? 20 : 10;
    // The part of the keyboard that would cover the button and its margin. In a view 480 high with
    // the button's bottom at 455, 15 points are free below the margin, so a keyboard of 216 gives
    // a shift of 201.
    double shift = whole(height - (bounds().height() - (okButton_->frame().maxY() + margin)));
    if (shift >= 1) {
        ui::Rect f = frame();
        // The offset is absolute, not added to the present one, so a second notification while the
        // keyboard is up does not push the view further.
        setFrame(ui::Rect(f.minX(), -shift, f.width(), f.height()));
    }
    messageLabel_->setFrame(movedMessageLabelFrame_);
    messageBackgroundView_->setFrame(movedMessageViewFrame_);
    messageView_->setFrame(movedMessageViewFrame_);
}

void KxSharingEditMessageView::restoreViewPositionForKeyboardIn(double seconds) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    ui::View::animate(
        seconds, [this] { restoreViewPositionForKeyboard(); },
        [weak](bool) {
            auto s = std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock());
            if (!s) return;
            s->viewMovedByKeyboard_ = false;
            // Taken out and cleared before it runs, so it runs once and may itself park a new
            // action. The explicit reset is needed because a moved-from std::function has an
            // unspecified state.
            if (auto action = std::move(s->afterKeyboardHideSelector_)) {
                s->afterKeyboardHideSelector_ = nullptr;
                action();
            }
        });
}

void KxSharingEditMessageView::restoreViewPositionForKeyboard() {
    ui::Rect f = frame();
    // The view is taken to rest at the top of its parent, so the old y is not remembered.
    setFrame(ui::Rect(f.minX(), 0, f.width(), f.height()));
    messageLabel_->setFrame(originalMessageLabelFrame_);
    messageBackgroundView_->setFrame(originalMessageViewFrame_);
    messageView_->setFrame(originalMessageViewFrame_);
}

void KxSharingEditMessageView::onOkPress() { pressOnceKeyboardHides(&KxSharingEditMessageView::performOkPress); }

void KxSharingEditMessageView::onClosePress() { pressOnceKeyboardHides(&KxSharingEditMessageView::performCancelPress); }

void KxSharingEditMessageView::pressOnceKeyboardHides(void (KxSharingEditMessageView::*press)()) {
    if (viewMovedByKeyboard_) {
        // With the buttons off, a second press cannot replace the parked one during the slide
        // down.
        backgroundButton_->setEnabled(false);
        okButton_->setEnabled(false);
        closeButton_->setEnabled(false);
        std::weak_ptr<ui::View> weak = weak_from_this();
        afterKeyboardHideSelector_ = [weak, press] {
            if (auto s = std::dynamic_pointer_cast<KxSharingEditMessageView>(weak.lock())) ((*s).*press)();
        };
    } else {
        (this->*press)();
    }
    // Comes after the action is parked, because hiding the keyboard is what starts the animation
    // whose completion runs it.
    hideKeyboard();
}

void KxSharingEditMessageView::performOkPress() {
    if (stateManager_) stateManager_->fireAction(KxSharingActionOk);
}

// Names the base method explicitly; a virtual call would lead back into pressOnceKeyboardHides.
void KxSharingEditMessageView::performCancelPress() { KxSharingCommonView::onClosePress(); }
