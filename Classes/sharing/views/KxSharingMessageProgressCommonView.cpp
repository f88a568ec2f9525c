/*
 * Lays out the icon, message and progress widgets that several sharing stages have in common, and
 * reports an alert's dismissal to the state manager. loadViewWithFrame builds the subviews and has
 * to run before setProgressType and the update and appearance methods, which use them without a
 * null check. After that, setProgressType swaps the bar or the indicator in and places the label,
 * while the update methods fill in the content. An alert's tap comes back to the view through a
 * small forwarder object.
 */
#include "Classes/sharing/views/KxSharingMessageProgressCommonView.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/screen/KxSharingCommonState.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "platform/ui/Window.h"

namespace flowId = KxSharingFlowId;

// The view owns the forwarder, and the forwarder refers to the view weakly, so the two form no
// ownership cycle. A tap that arrives after the view is gone finds lock() empty and is dropped.
class KxSharingMessageProgressCommonView::AlertForwarder : public ui::AlertViewDelegate {
public:
    explicit AlertForwarder(std::weak_ptr<ui::View> view) : view_(std::move(view)) {}
    void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override {
        if (auto v = std::dynamic_pointer_cast<KxSharingMessageProgressCommonView>(view_.lock()))
            v->alertClickedButtonAtIndex(index);
    }

private:
    std::weak_ptr<ui::View> view_;
};

// Ends with auto-lock on whatever the setting was before, so it also undoes an earlier
// disableIdleTimer. A caller that wants the device kept awake must not use it.
void KxSharingMessageProgressCommonView::nudgeIdleTimer() {
    auto& app = ui::Application::shared();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
}

void KxSharingMessageProgressCommonView::disableIdleTimer() { ui::Application::shared().setIdleTimerDisabled(true); }

// Picks a base name by flow and then adds the device's suffix: the mail flow gives
// share_progress_mail_logo_ipad.png on a tablet and share_progress_mail_logo.png elsewhere. The
// test flow borrows the Facebook logo. An id that matches no row leaves base null and throws, so a
// new flow needs a row here before updateFlowView can show it.
std::string KxSharingMessageProgressCommonView::findIconForFlowId(const std::string& id) {
    const char* base = nullptr;
    if (id == flowId::kPhotos) base = "share_progress_photos_logo";
    else if (id == flowId::kMail) base = "share_progress_mail_logo";
    else if (id == flowId::kFacebook || id == flowId::kTest) base = "share_progress_facebook_logo";
    else if (id == flowId::kTwitter) base = "share_progress_twitter_logo";
    else if (id == flowId::kYouTube) base = "share_progress_youtube_logo";
    else if (id == flowId::kRenren) base = "share_progress_renren_logo";
    if (!base) throw KxInvalidArgumentException("Unknown icon ID: " + id);
    return std::string(base) + (isTablet() ? "_ipad.png" : ".png");
}

void KxSharingMessageProgressCommonView::loadViewWithFrame(const ui::Rect& frame) {
    KxSharingCommonView::loadViewWithFrame(frame);
    bool tablet = isTablet();
    iconImageView_ = std::make_shared<ui::ImageView>();
    // The icon goes into this view itself, while the label, bar and indicator go into
    // backgroundView_; their coordinates therefore have different origins.
    addSubview(iconImageView_);

    ui::Rect panel = panelFrame();
    double lw = tablet ? 400 : 230, lh = tablet ? 84 : 56;
    progressLabel_ = std::make_shared<KxSharingLabel>(ui::Rect(0, 0, lw, lh));
    progressLabel_->setText("[Change me]");
    progressLabel_->setCenter(ui::Point{whole(panel.width() / 2), whole(panel.height() / 2)});
    backgroundView_->addSubview(progressLabel_);

    // The bar and the indicator are created here but stay out of the view tree until
    // setProgressType adds one of them, which matches the initial kMessageOnly.
    progressBar_ = std::make_shared<KxProgressBar>(ui::Rect(), 0);
    progressBar_->setCenter(ui::Point{whole(panel.width() / 2), progressBar_->center().y});

    indeterminateProgress_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    indeterminateProgress_->setCenter(
        ui::Point{whole(panel.width() / 2), whole(panel.height() / 2 + (tablet ? 70 : 50))});
    // The icon was added after the base class had loaded, so the close button is raised again to
    // stay on top.
    bringSubviewToFront(closeButton_.get());
}

void KxSharingMessageProgressCommonView::setProgressType(unsigned type) {
    if (type == progressType_) return;
    // Thrown before anything is changed, so the current type and layout survive a bad value. The
    // type is unsigned, so an upper bound is enough.
    if (type > kIndicator) throw KxInvalidArgumentException("Unknown progressType " + std::to_string(type));
    progressType_ = type;
    ui::Rect panel = panelFrame();
    // Top of the label, in the panel's coordinates, for the two types that show a widget;
    // kMessageOnly centres the label instead.
    double labelTop = isTablet() ? 340 : isTallPhone() ? 290 : 180;
    ui::Rect lf = progressLabel_->frame();
    switch (type) {
    case kMessageOnly:
        progressBar_->removeFromSuperview();
        indeterminateProgress_->removeFromSuperview();
        progressLabel_->setCenter(ui::Point{whole(panel.width() / 2), whole(panel.height() / 2)});
        break;
    case kBar:
        indeterminateProgress_->removeFromSuperview();
        backgroundView_->addSubview(progressBar_);
        progressLabel_->setFrame(ui::Rect(whole((panel.width() - lf.width()) / 2), labelTop, lf.width(), lf.height()));
        break;
    case kIndicator:
        progressBar_->removeFromSuperview();
        backgroundView_->addSubview(indeterminateProgress_);
        progressLabel_->setFrame(ui::Rect(whole((panel.width() - lf.width()) / 2), labelTop, lf.width(), lf.height()));
        break;
    }
    // The bar hangs directly below the label's new place: with a top of 180 and a label 56 high it
    // lands at y 236. Only y changes; x and the size are kept.
    ui::Rect bf = progressBar_->frame();
    progressBar_->setFrame(ui::Rect(bf.minX(), progressLabel_->frame().maxY(), bf.width(), bf.height()));
}

void KxSharingMessageProgressCommonView::updateFlowView(const KxSharingFlow& flow) {
    updateIcon(ui::Image::named(findIconForFlowId(flow.id().value_or(""))));
    closeButton_->setEnabled(true);
}

void KxSharingMessageProgressCommonView::updateIcon(ui::ImagePtr image) {
    // Without an image the size is 0 x 0, so the icon view takes up no room.
    ui::Size s = image ? image->size() : ui::Size{};
    iconImageView_->setImage(image);
    // The panel's top is added because the icon is positioned in this view. With a panel at y 20
    // on a small phone cy is 106, and an icon 60 high starts at 76.
    double cy = panelFrame().minY() + (isTablet() ? 180 : isTallPhone() ? 130 : 86);
    iconImageView_->setFrame(
        ui::Rect(whole((bounds().width() - s.width) / 2), whole(cy - s.height / 2), s.width, s.height));
}

void KxSharingMessageProgressCommonView::updateMessage(const std::string& text) {
    progressLabel_->updateTextWithFontSizeAdjustment(text);
}

void KxSharingMessageProgressCommonView::updateProgressValue(float progress) { progressBar_->setProgress(progress); }

void KxSharingMessageProgressCommonView::viewWillAppear() { indeterminateProgress_->startAnimating(); }

void KxSharingMessageProgressCommonView::viewDidDisappear() { indeterminateProgress_->stopAnimating(); }

void KxSharingMessageProgressCommonView::onClosePress() {
    // Stays disabled until updateFlowView enables it for the next flow.
    closeButton_->setEnabled(false);
    KxSharingCommonView::onClosePress();
}

// Callers get a weak pointer that keeps nothing alive, so the forwarder is stored in the view and
// reused for later alerts. The view must already be owned by a shared_ptr; otherwise
// weak_from_this is empty and the taps reach nobody.
std::weak_ptr<ui::AlertViewDelegate> KxSharingMessageProgressCommonView::alertDelegate() {
    if (!alertForwarder_) alertForwarder_ = std::make_shared<AlertForwarder>(weak_from_this());
    return alertForwarder_;
}

// The index is ignored, so every button counts as a dismissal; a subclass whose alert offers a
// choice overrides this.
void KxSharingMessageProgressCommonView::alertClickedButtonAtIndex(int) { fireErrorDismissed(); }

void KxSharingMessageProgressCommonView::fireErrorDismissed() {
    if (stateManager_) stateManager_->fireAction(KxSharingActionErrorDismissed);
}
