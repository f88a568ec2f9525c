/*
 * Lays out the share buttons from the flow list and turns a press into an action for the state
 * manager. Loading builds the buttons first, since their number and heights decide where the
 * column starts, then places and adds everything from top to bottom. A button carries only its
 * flow's index as its tag, and the press, age and publish handlers all find the flow again through
 * it. A press passes the connection check, then the age gate, whose answers lead back into the
 * same press handler. The publish callbacks disable finished buttons and leave a flag that the
 * next appearance reads.
 */
#include "Classes/sharing/views/KxSharingMainView.h"

#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/KxSharingHooks.h"
#include "Classes/sharing/flows/KxSharingClasses.h"
#include "Classes/sharing/screen/KxSharingCommonState.h"
#include "Classes/sharing/screen/KxUiStateManager.h"
#include "Classes/sharing/views/KxSharingButtonFactory.h"
#include "Classes/sharing/views/KxSharingLabel.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/UI/KxBorderLabel.h"
#include "platform/foundation/Context.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace flowId = KxSharingFlowId;

namespace {


struct ButtonSpec {
    const char* id;
    const char* title;
    const char* icon;  // without "_ipad.png" / ".png"; empty: none
};
// An id without a row here makes createButtonForId throw while the view loads, so a new flow needs
// its row before it can be listed.
constexpr ButtonSpec kButtons[] = {
    {flowId::kPhotos, "Photos", "share_button_photos_icon"},
    {flowId::kMail, "Mail", "share_button_mail_icon"},
    {flowId::kFacebook, "Facebook", "share_button_facebook_icon"},
    {flowId::kTwitter, "Twitter", "share_button_twitter_icon"},
    {flowId::kYouTube, "YouTube", "share_button_youtube_icon"},
    {flowId::kRenren, "Renren", "share_button_renren_icon"},
    {flowId::kSinaWeibo, "Sina Weibo", "share_button_weibo_icon"},
    {flowId::kTest, "Test", ""},
};

std::string deviceImage(const std::string& base) {
    return base + (KxSharingCommonView::isTablet() ? "_ipad.png" : ".png");
}

// Goes by class instead of id, and through isFlowOfClass also accepts classes derived from these
// four.
bool isFacebookFlow(const KxSharingFlow& flow) {
    for (const char* cls : {"KxFacebookTextSharingFlow", "KxFacebookImageSharingFlow", "KxFacebookIos6VideoSharingFlow",
                            "KxFacebookVideoSharingFlow"})
        if (KxSharingMainView::isFlowOfClass(flow, cls)) return true;
    return false;
}

}  // namespace

// Equal names match at once; the class table is asked only when they differ.
bool KxSharingMainView::isFlowOfClass(const KxSharingFlow& flow, const std::string& className) {
    return className == flow.className() || KxSharingClasses::isClassOrDerived(flow.className(), className);
}

KxSharingMainView::KxSharingMainView(std::vector<KxSharingFlowPtr> flows) : flows_(std::move(flows)) {}

std::shared_ptr<ui::Button> KxSharingMainView::createButtonForId(const std::string& id) {
    for (const auto& b : kButtons) {
        if (id != b.id) continue;
        if (!*b.icon) return KxSharingButtonFactory::buttonWithText(b.title, false, false);
        return KxSharingButtonFactory::buttonWithText(b.title, deviceImage(b.icon));
    }
    throw KxInvalidArgumentException("Unknown button ID: " + id);
}

// Link screens exist for these two ids alone. Another id throws in the middle of
// loadViewWithFrame, before any button is made; findDoneStringForLinkFlow must know the same ids.
std::string KxSharingMainView::findIconForLinkFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == flowId::kFacebook) return deviceImage("share_progress_facebook_logo");
    if (id == flowId::kYouTube) return deviceImage("share_progress_youtube_logo");
    throw KxInvalidArgumentException("Unknown icon for flow: " + id);
}

std::string KxSharingMainView::findDoneStringForLinkFlow(const KxSharingFlow& flow) {
    std::string id = flow.idOrEmpty();
    if (id == flowId::kFacebook) return "Your video was uploaded to Facebook.";
    if (id == flowId::kYouTube) return "Your video was uploaded to YouTube.";
    throw KxInvalidArgumentException("Unknown done-string for flow: " + id);
}

std::string KxSharingMainView::findNoInternetConnectionMessageForFlow(const KxSharingFlow& flow) {
    switch (flow.shareType()) {
    case KxShareTypeImage:
        return "This image cannot be uploaded because you are currently not connected to the internet. Please make "
               "sure you have an internet connection and try again.";
    case KxShareTypeVideo:
        return "This video cannot be uploaded because you are currently not connected to the internet. Please make "
               "sure you have an internet connection and try again.";
    case KxShareTypeLink:
        return "Please make sure you have an internet connection and try again.";
    default:
        throw KxInvalidArgumentException("Unknown share type " + std::to_string(flow.shareType()));
    }
}

void KxSharingMainView::loadViewWithFrame(const ui::Rect& frame) {
    KxSharingCommonView::loadViewWithFrame(frame);
    bool tablet = isTablet(), tall = isTallPhone();
    double width = frame.width();
    double panelTop = panelFrame().minY();
    double top;
    std::vector<std::shared_ptr<ui::View>> header;
    if (linkSharingFlow_) {
        auto logo = std::make_shared<ui::ImageView>(ui::Image::named(findIconForLinkFlow(*linkSharingFlow_)));
        logo->setCenter(ui::Point{whole(width / 2), whole(panelTop + (tablet ? 98 : tall ? 114 : 70))});
        double lw = tablet ? 420 : 230, lh = tablet ? 76 : 48;
        auto label = std::make_shared<KxSharingLabel>(
            ui::Rect(whole((width - lw) / 2), whole(panelTop + (tablet || tall ? 158 : 114)), lw, lh), tablet ? 24 : 16);
        label->setText(findDoneStringForLinkFlow(*linkSharingFlow_));
        header = {logo, label};
        // The column starts 14 below the text. On a phone that is not tall this is about 114 + 48
        // + 14 = 176 below the panel's top.
        top = label->frame().maxY() + 14;
    } else {
        top = panelTop + (tablet ? 123 : tall ? 111 : 67);
    }

    // Emptied first, so that loading again does not double the buttons.
    buttons_.clear();
    for (size_t i = 0; i < flows_.size(); ++i) {
        if (!flows_[i]->isAvailable()) continue;
        auto button = createButtonForId(flows_[i]->idOrEmpty());
        // The tag is the index in flows_, not in buttons_, because unavailable flows are skipped:
        // with the second of three flows unavailable, the second button has tag 2. flowForButton
        // relies on flows_ keeping its order.
        button->setTag(static_cast<int>(i));
        button->setExclusiveTouch(true);
        // The view owns the button and the button owns this handler, so a strong pointer to either
        // would form a cycle and neither would be freed. weak_from_this also needs the view to be
        // held by a shared_ptr already; otherwise the presses do nothing.
        std::weak_ptr<ui::View> weakSelf = weak_from_this();
        std::weak_ptr<ui::Button> weakButton = button;
        button->addTarget(ui::ControlEvent::TouchUpInside, [weakSelf, weakButton](ui::Control&) {
            auto self = std::dynamic_pointer_cast<KxSharingMainView>(weakSelf.lock());
            if (auto b = weakButton.lock(); self && b) self->onSharePress(b);
        });
        buttons_.push_back(button);
    }

    // Play takes a row like a flow button. Five flows and Play on a phone give n = 6, so the
    // column starts 9 higher with gaps of 7. The link screen counts its share buttons alone and
    // keeps its top, which the header has fixed.
    size_t n = buttons_.size() + (playButtonVisible_ ? 1 : 0);
    double spacing = 16;
    if (linkSharingFlow_) {
        spacing = buttons_.size() == 4 ? 7 : buttons_.size() == 5 ? 2 : 16;
    } else if (n <= 6) {
        top -= tablet ? (playButtonVisible_ ? 36 : 30) : 9;
        spacing = n == 6 ? 7 : 16;
    } else {
        // Seven rows, or more (seven flows and Play): rows 2 apart from
        // higher up, so that they stay on the panel.
        top -= tablet ? 65 : 16;
        spacing = 2;
    }

    double titleHeight = tablet ? 62 : 50;
    if (playButtonVisible_)
        playButton_ = KxSharingButtonFactory::playButtonWithText("Play", deviceImage("share_button_play_icon"));
    if (!linkSharingFlow_) {
        // Rows that would still run past the panel's bottom edge move up, but
        // not under the close button.
        double rows = titleHeight + spacing;
        if (playButton_) rows += playButton_->frame().height() + spacing;
        for (size_t i = 0; i < buttons_.size(); ++i)
            rows += buttons_[i]->frame().height() + (i + 1 < buttons_.size() ? spacing : 0);
        const ui::Rect panel = panelFrame();
        const double bottom = panel.maxY() - (tablet ? kPanelInsetTablet : kPanelInset);
        const double highest = closeButton_ ? closeButton_->frame().maxY() : panel.minY();
        // The last button adds no gap below it. If seven phone buttons were 44 high with gaps of
        // 2, rows would be 50 + 2 + 7 * 44 + 6 * 2 = 372; with the bottom limit at 392, top
        // becomes 20. If the close button ends at 30, top is 30 instead: keeping clear of that
        // button wins over the bottom edge.
        if (top + rows > bottom) top = std::max(highest, bottom - rows);
    }

    if (playButton_) {
        ui::Rect pf = playButton_->frame();
        playButton_->setFrame(ui::Rect(whole((width - pf.width()) / 2), whole(top), pf.width(), pf.height()));
        std::weak_ptr<ui::View> weakSelf = weak_from_this();
        playButton_->addTarget(ui::ControlEvent::TouchUpInside, [weakSelf](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<KxSharingMainView>(weakSelf.lock())) self->onPlayPress();
        });
        top += pf.height() + spacing;
    }

    titleLabel_ = std::make_shared<KxBorderLabel>(ui::Rect(0, whole(top), width, titleHeight));
    titleLabel_->setText(linkSharingFlow_ ? "Share link:" : "Share to:");

    auto shade = std::make_shared<ui::ImageView>(
        ui::Image::named(tablet ? "share_content_shade_ipad.png" : "share_content_shade_portrait.png"));
    ui::Size ss = shade->frame().size;
    // The shade's upper edge lies at the middle of the title, so the two overlap; it is added
    // before the title below to stay behind it.
    shade->setFrame(ui::Rect(whole((width - ss.width) / 2), whole(top + titleHeight / 2), ss.width, ss.height));

    double rowTop = top + titleHeight + spacing;
    double b = tablet ? 332 : 244;
    for (auto& button : buttons_) {
        ui::Size s = button->frame().size;
        // All buttons share one left edge, taken from a fixed column width and not from their own
        // widths: on a view 320 wide it is (320 - 244) / 2 = 38.
        button->setFrame(ui::Rect(whole((width - b) / 2), whole(rowTop), s.width, s.height));
        rowTop += s.height + spacing;
    }

    for (auto& v : header) addSubview(v);
    if (playButton_) addSubview(playButton_);
    addSubview(shade);
    addSubview(titleLabel_);
    for (auto& button : buttons_) addSubview(button);
    // The views just added lie above older ones, so the close button is raised again to stay
    // visible and pressable.
    bringSubviewToFront(closeButton_.get());
    // Comes last because it needs the buttons placed and added: it keeps the Photos button's
    // height on the screen and takes the others out of the view.
    hideAllNotAllowedButtons();
}

KxSharingFlowPtr KxSharingMainView::flowForButton(const ui::Button& button) const {
    int tag = button.tag();
    if (tag < 0 || static_cast<size_t>(tag) >= flows_.size()) return nullptr;
    return flows_[static_cast<size_t>(tag)];
}

// Runs for a user's press and again from the age gate's answers. The second run reaches the action
// only if an age has been stored by then or the flow is Photos.
void KxSharingMainView::onSharePress(const std::shared_ptr<ui::Button>& button) {
    KxSharingFlowPtr flow = button ? flowForButton(*button) : nullptr;
    if (!flow) return;
    std::string id = flow->idOrEmpty();
    // Photos and Mail are not in this list, so they go on without a connection.
    bool internet = id == flowId::kFacebook || id == flowId::kTwitter || id == flowId::kRenren ||
                    id == flowId::kYouTube || id == flowId::kSinaWeibo || id == flowId::kTest;
    if (internet && !KxReachabilityObserver::sharedObserver().hasInternetReachability()) {
        showNoInternetConnectionDialogForFlow(*flow);
        return;
    }
    // An age of 0 means that none has been chosen yet. Photos never asks for it. With no gate
    // registered, a gate that declines, or no screen made, control falls through to the action
    // below.
    if (KxAgeScreeningView::getUserSelectedAge() == 0 && id != flowId::kPhotos) {
        auto gate = foundation::Context::current().find<KxSharingAgeGate>();
        if (gate && gate->showAgeScren()) {
            // The answers are handed over and may outlive this view or the button, so they hold
            // both weakly and do nothing once the view is gone.
            std::weak_ptr<ui::View> weakSelf = weak_from_this();
            auto self = [weakSelf] { return std::dynamic_pointer_cast<KxSharingMainView>(weakSelf.lock()); };
            std::weak_ptr<ui::Button> weakButton = button;
            KxSharingAgeGate::Answers answers{
                [self, weakButton] {
                    if (auto s = self()) s->okButtonPressed(weakButton.lock());
                },
                [self] {
                    if (auto s = self()) s->removeAgeScreenView();
                },
                [self] {
                    if (auto s = self()) s->shareToPhotos();
                }};
            ageScreen_ = gate->makeAgeScreen(panelFrame(), backgroundView_ ? backgroundView_->image() : nullptr, button,
                                             std::move(answers));
            if (ageScreen_) {
                addSubview(ageScreen_);
                return;
            }
        }
    }
    if (stateManager_) stateManager_->fireAction(KxSharingActionFlowSelected, flow);
}

void KxSharingMainView::onPlayPress() {
    if (stateManager_) stateManager_->fireAction(KxSharingActionPlay);
}

void KxSharingMainView::showNoInternetConnectionDialogForFlow(const KxSharingFlow& flow) {
    // No delegate is given, since nothing waits for the answer: the flow has not started, and the
    // user presses its button again once online.
    auto alert = std::make_shared<ui::AlertView>("No internet connection", findNoInternetConnectionMessageForFlow(flow),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "OK");
    alert->show();
}

void KxSharingMainView::okButtonPressed(const std::shared_ptr<ui::Button>& selectedButton) {
    // Starting the flow may make the owner drop this view. This reference keeps it alive until
    // removeAgeScreenView has finished with its members.
    auto keep = std::dynamic_pointer_cast<KxSharingMainView>(shared_from_this());
    if (selectedButton) onSharePress(selectedButton);
    removeAgeScreenView();
}

void KxSharingMainView::removeAgeScreenView() {
    // The age may have been chosen just now, so the buttons are cut down here without waiting for
    // another load. The age screen only leaves the view tree; ageScreen_ still holds it, so it is
    // not destroyed while one of its own answers may be running.
    hideAllNotAllowedButtons();
    if (ageScreen_) ageScreen_->removeFromSuperview();
}

void KxSharingMainView::shareToPhotos() {
    removeAgeScreenView();
    for (auto& button : buttons_) {
        auto flow = flowForButton(*button);
        if (flow && flow->idOrEmpty() == flowId::kPhotos) {
            // Photos is exempt from both checks in onSharePress, so this goes straight to the
            // action. The loop ends at once, as the action may change the view. Without a Photos
            // button nothing is started.
            onSharePress(button);
            return;
        }
    }
}

void KxSharingMainView::hideAllNotAllowedButtons() {
    const int age = KxAgeScreeningView::getUserSelectedAge();
    // With no age chosen, all buttons stay, because the gate will ask at the press.
    if (age == 0 || age >= KxAgeScreeningView::kAdultAge) return;
    for (auto& button : buttons_) {
        auto flow = flowForButton(*button);
        if (flow && flow->idOrEmpty() == flowId::kPhotos) {
            button->setCenter(ui::Point{bounds().width() / 2, button->center().y});
        } else {
            // The button leaves the screen but stays in buttons_, so later loops still meet it and
            // a repeated call changes nothing more.
            button->removeFromSuperview();
        }
    }
}

void KxSharingMainView::onPublishFinishForFlow(const KxSharingFlowPtr& flow) {
    // Set even when no flow is given; viewDidAppear reads it to decide on the rating dialog.
    publishFinished_ = true;
    if (!flow) return;
    std::string id = flow->idOrEmpty();
    // These flows can be used once per load of the view. Others, such as Mail or Twitter, stay
    // enabled for sending again.
    bool once = id == flowId::kPhotos || id == flowId::kYouTube || id == flowId::kRenren || isFacebookFlow(*flow);
    if (!once) return;
    for (auto& button : buttons_)
        if (flowForButton(*button) == flow) button->setEnabled(false);
}

void KxSharingMainView::onPublishError(const foundation::Error&, const KxSharingFlowPtr& flow) {
    // Only a failed Photos flow loses its button; after other errors the user can press again.
    if (!flow || flow->idOrEmpty() != flowId::kPhotos) return;
    for (auto& button : buttons_)
        if (flowForButton(*button) == flow) button->setEnabled(false);
}

void KxSharingMainView::viewDidAppear() {
    auto& app = ui::Application::shared();
    app.setIdleTimerDisabled(true);
    // Whatever an earlier screen had set, the idle timer is running again after this call.
    app.setIdleTimerDisabled(false);
    if (publishFinished_ && !linkSharingFlow_) {
        auto rate = foundation::Context::current().find<KxSharingRateDialog>();
        if (rate && !rate->hasUserRatedApplication()) {
            rate->showUserApplicationRateDialog();
            // Cleared only once the dialog has been shown, so one finished upload asks at most
            // once. If no dialog is available now, the flag stays for the next appearance.
            publishFinished_ = false;
        }
    }
}
