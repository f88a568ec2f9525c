// The character's end of a recording: after the screen has stopped it, a stop
// by the record button or by the time limit opens the sharing screen; a stop
// because something else takes over the screen just ends. The sharing screen
// comes from the app context's opener; while it is up the screen stays
// paused, and closing it resumes the screen, where an interstitial may follow.
#include "Classes/character/MewzieSharingScreens.h"
#include "Classes/character/MewzieViewController.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"

void MewzieViewController::stopAnimationRecording(bool openSharing, bool stopAudio) {
    PurrvoViewController::stopAnimationRecording(openSharing, stopAudio);
    if (!openSharing) return;
    // The banner rests under the sharing screen; its close brings it back.
    showAds(false);
    this->openSharing();
}

void MewzieViewController::openSharing() {
    ++sharingRequests_;
    auto opener = foundation::Context::current().find<MewzieSharingScreens>();
    if (opener && opener->openVideoSharing(*this)) return;
    // Nothing to share with: the screen must not stay paused, nor the
    // banner hidden.
    if (isSingleSignOnStart()) {
        host().clearSingleSignOnStart();
        initViews();
    } else {
        resumeAnimations();
    }
    showAds(true);
}

bool MewzieViewController::willInitViewsAndStartAnimations() {
    if (!isSingleSignOnStart()) return true;
    performAfter("openSharing", 0, [this] { openSharing(); });
    return false;
}

void MewzieViewController::onSharingViewClose() {
    if (isSingleSignOnStart()) {
        // The view set-up that waited for the sharing screen of a start that
        // came back from a social login.
        host().clearSingleSignOnStart();
        initViews();
    } else {
        resumeAnimations();
    }
    // The sharing screen is presented over the screen's navigation
    // controller; the dismissal finds it there. An interstitial may follow it.
    std::weak_ptr<MewzieViewController> weak = std::dynamic_pointer_cast<MewzieViewController>(shared_from_this());
    dismissCompatibleViewControllerAnimated(true, foundation::bindWeak(weak, [](auto& self) {
                                                self.showAds(true);
                                                self.displayInterstitalAdOverScreen();
                                            }));
}
