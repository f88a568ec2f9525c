// The character screen's video gallery, app links and info screen: it opens
// each over itself, paused, and is their delegate through a small answerer
// that holds it weakly (an answer after the screen is gone changes nothing).

#include <memory>
#include <utility>
#include <vector>

#include "Classes/character/PurrvoViewController.h"
#include "Classes/character/PurrvoGalleryPromoSurfaces.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAppUrlUtils.h"
#include "Classes/promo/KxRateApp.h"
#include "Classes/promo/NewsletterController.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"
#include "KxMarketing/News/KxUpdateAppBanner.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

namespace {

class ScreenPromoAnswers : public KxMediaGalleryViewControllerDelegate, public KxAboutViewControllerDelegate {
public:
    explicit ScreenPromoAnswers(std::weak_ptr<PurrvoViewController> screen) : screen_(std::move(screen)) {}

    void dissmissMediaGallery() override {
        if (auto s = screen_.lock()) s->dissmissMediaGallery();
    }
    // False means the screen is gone and the link was not taken. True means it was handed to the
    // screen's delayed opening, not that it has already opened.
    std::optional<bool> openNewsLinkInApp(const std::string& url) override {
        auto s = screen_.lock();
        if (!s) return false;
        s->openAppUrlWithDelay(url);
        return true;
    }
    void closeVandrelAbout() override {
        if (auto s = screen_.lock()) s->closeVandrelAbout();
    }

private:
    std::weak_ptr<PurrvoViewController> screen_;
};

// The answerers of the app context's screens.
struct ScreenPromoAnswerTable {
    // The key is weak and the answerer strong: the table keeps answerers alive but not screens. An
    // entry whose screen is gone stays until the next answersFor() call clears it out.
    std::vector<std::pair<std::weak_ptr<PurrvoViewController>, std::shared_ptr<ScreenPromoAnswers>>> entries;
};

// One answerer per screen, alive as long as the screen.
std::shared_ptr<ScreenPromoAnswers> answersFor(PurrvoViewController& screen) {
    auto& table = foundation::Context::current().object<ScreenPromoAnswerTable>().entries;
    // Dead entries go first, so the table doesn't grow as screens come and go. With screens A and
    // B entered and A destroyed, a call for B erases A's entry and then returns B's existing
    // answerer.
    std::erase_if(table, [](const auto& e) { return e.first.expired(); });
    auto self = std::dynamic_pointer_cast<PurrvoViewController>(screen.shared_from_this());
    // The search compares the locked owner, not a raw address, so a new screen placed where an old
    // one stood can't pick up the old one's answerer.
    for (const auto& [weak, answers] : table)
        if (weak.lock() == self) return answers;
    auto answers = std::make_shared<ScreenPromoAnswers>(self);
    table.emplace_back(self, answers);
    return answers;
}

}  // namespace

// --- the video gallery ---

void PurrvoViewController::showMediaOnMusicVideoId(const std::optional<std::string>& musicVideoId) {
    showMedia(true, musicVideoId);
}

// The presented controller itself is the record of an open gallery. The cast gives null when
// nothing is presented and also when something other than the gallery is.
ui::ViewController* PurrvoViewController::mediaGalleryScreen() const {
    return dynamic_cast<KxMediaGalleryViewController*>(presentedViewController());
}

// This and aboutDelegate() return the same object through two interfaces, so the gallery and the
// info screen share one answerer for each screen.
std::shared_ptr<KxMediaGalleryViewControllerDelegate> PurrvoViewController::galleryDelegate() {
    return answersFor(*this);
}

std::shared_ptr<KxAboutViewControllerDelegate> PurrvoViewController::aboutDelegate() { return answersFor(*this); }

// --- the info screen ---

void PurrvoViewController::showInfoScreen(const std::optional<std::string>& itemId) {
    // One presented screen at a time: a request made while the gallery or the info screen is open
    // is dropped before anything is paused.
    if (presentedViewController()) return;
    // Recording is stopped and the character paused before the info screen covers them;
    // closeInfoScreen() resumes the character once the dismissal is done.
    stopRecording();
    pauseAnimations();
    auto self = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    KxAboutViewController::presentOnController(self, aboutDelegate(), getBackgroundImage(), itemId);
}

void PurrvoViewController::closeInfoScreen(std::function<void()> completion) {
    std::weak_ptr<PurrvoViewController> weak = std::dynamic_pointer_cast<PurrvoViewController>(shared_from_this());
    // The block holds the screen weakly, because the dismissal may finish after the screen is
    // gone. The caller's completion still runs in that case, and otherwise runs after the
    // animations were resumed.
    KxAboutViewController::dismissFromController(*this, [weak, completion] {
        if (auto s = weak.lock()) s->resumeAnimations();
        if (completion) completion();
    });
}

ui::ViewController* PurrvoViewController::infoScreen() const {
    // The info screen is looked for as the first controller of a presented navigation controller,
    // so it is found even when further pages were pushed above it. A navigation controller with
    // another root gives null.
    auto* nav = dynamic_cast<ui::NavigationController*>(presentedViewController());
    if (!nav || nav->viewControllers().empty()) return nullptr;
    return dynamic_cast<KxAboutViewController*>(nav->viewControllers().front().get());
}

// --- the surfaces the app installs ---

bool PurrvoGalleryPromoSurfaces::isGalleryReady() const {
    return KxMediaGalleryHelper::sharedGalleryHelper().isGalleryReady();
}

std::shared_ptr<ui::ViewController> PurrvoGalleryPromoSurfaces::createMediaGallery(
    const std::shared_ptr<PurrvoViewController>& screen, const std::optional<std::string>& musicVideoId) {
    // A gallery without its content in the cache does not open.
    if (!screen || !isGalleryReady()) return nullptr;
    // The screen's answerer becomes the gallery's delegate, so the gallery's dismissal and its
    // news links lead back to this screen without the gallery being given the screen itself.
    return KxMediaGalleryViewController::initWithDelegate(screen->galleryDelegate(), musicVideoId);
}

bool PurrvoGalleryPromoSurfaces::isRateDialogShown() const { return KxRateThisApp::isShown(); }

bool PurrvoGalleryPromoSurfaces::hasUserRatedApplication() const { return KxRateApp::hasUserRatedApplication(); }

void PurrvoGalleryPromoSurfaces::showUserApplicationRateDialog(const std::shared_ptr<PurrvoViewController>& screen) {
    // Here the screen itself is the delegate rather than its answerer, passed as a weak pointer so
    // the handover adds no owner.
    KxRateApp::sharedRateApp().showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate>(screen));
}

bool PurrvoGalleryPromoSurfaces::checkIfUserHasSubscribedToNewsletter(
    const std::shared_ptr<PurrvoViewController>& screen) {
    return NewsletterController::sharedNewsletter().checkIfUserHasSubscribedToNewsletter(screen);
}

bool PurrvoGalleryPromoSurfaces::didShowNewsletterAlert() const {
    return NewsletterController::sharedNewsletter().didShowNewsletterAlert();
}

void PurrvoGalleryPromoSurfaces::showUpdateBannerOnView(ui::View& view, bool shouldSwapViewSizes, double topOffset,
                                                        double delay) {
    KxUpdateAppBanner::showUpdateBannerOnView(view, shouldSwapViewSizes, topOffset, delay);
}

void PurrvoGalleryPromoSurfaces::removeUpdateBanner() { KxUpdateAppBanner::removeUpdateBanner(); }

bool PurrvoGalleryPromoSurfaces::isValidAppUrl(const std::string& url) const { return KxAppUrlUtils::isValidAppUrl(url); }

bool PurrvoGalleryPromoSurfaces::openAppUrl(const std::string& url, const std::shared_ptr<ui::ViewController>& parent,
                                            const std::function<void()>& onWillOpen) {
    auto screen = std::dynamic_pointer_cast<PurrvoViewController>(parent);
    // The link needs the info screen's delegate, which a PurrvoViewController supplies. Any other
    // parent, or a null one, gets false and nothing is opened.
    if (!screen) return false;
    return KxAppUrlUtils::openAppUrl(url, parent, onWillOpen, screen->aboutDelegate());
}
