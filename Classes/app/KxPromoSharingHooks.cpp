/*
 * Adapts the app's age-screening view and rate dialog to the interfaces the sharing code calls, so
 * sharing reaches them through base-class pointers only. Both adapters hold no state and forward
 * to KxAgeScreeningView and KxRateApp. An age screen's button events come back to the screen
 * itself, which passes them to the callbacks given when it was made.
 */
#include "Classes/app/KxPromoSharingHooks.h"

#include <memory>

#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/promo/KxRateApp.h"
#include "Classes/sharing/KxSharingHooks.h"
#include "Classes/sharing/views/KxSharingButtonFactory.h"

namespace {

// The gate as the sharing main view opens it: its own delegate, handing the
// answers to the main view's callbacks.
class SharingAgeScreeningView : public KxAgeScreeningView, public KxAgeScreeningViewDelegate {
public:
    SharingAgeScreeningView(const ui::Rect& frame, std::shared_ptr<ui::Button> pressed, KxSharingAgeGate::Answers answers)
        : KxAgeScreeningView(frame, std::move(pressed), KxAgeScreeningView::Sharing), answers_(std::move(answers)) {}

    // An empty std::function throws when called, so each of the three answers is tested first and
    // an unset one is skipped.
    void okButtonPressed(KxAgeScreeningView&) override {
        if (answers_.okButtonPressed) answers_.okButtonPressed();
    }
    void shareToPhotos(KxAgeScreeningView&) override {
        if (answers_.shareToPhotos) answers_.shareToPhotos();
    }
    void removeAgeScreenView(KxAgeScreeningView&) override {
        if (answers_.removeAgeScreenView) answers_.removeAgeScreenView();
    }

private:
    KxSharingAgeGate::Answers answers_;
};

class PromoAgeGate : public KxSharingAgeGate {
public:
    bool showAgeScren() override { return KxAgeScreeningView::showAgeScren(); }
    std::shared_ptr<ui::View> makeAgeScreen(const ui::Rect& panelFrame, ui::ImagePtr panelImage,
                                            std::shared_ptr<ui::Button> pressed, Answers answers) override {
        auto gate = std::make_shared<SharingAgeScreeningView>(panelFrame, std::move(pressed), std::move(answers));
        // Set here, not in the constructor: the shared pointer that owns the gate exists only once
        // make_shared has returned. The cast pointer shares that ownership.
        gate->setDelegate(std::static_pointer_cast<KxAgeScreeningViewDelegate>(gate));
        gate->setPhotosButtonMaker([](const std::string& text, const std::string& icon) {
            return KxSharingButtonFactory::buttonWithText(text, icon);
        });
        // Runs last, so the delegate and the button maker are already in place for whatever it
        // sets up.
        gate->viewSetUp(std::move(panelImage));
        return gate;
    }
};

class PromoRateDialog : public KxSharingRateDialog {
public:
    bool hasUserRatedApplication() override { return KxRateApp::hasUserRatedApplication(); }
    void showUserApplicationRateDialog() override {
        // An empty weak pointer locks to null, so no delegate hears from the dialog.
        KxRateApp::sharedRateApp().showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate>());
    }
};

}  // namespace

std::shared_ptr<KxSharingAgeGate> KxPromoSharingHooks::ageGate() { return std::make_shared<PromoAgeGate>(); }

std::shared_ptr<KxSharingRateDialog> KxPromoSharingHooks::rateDialog() { return std::make_shared<PromoRateDialog>(); }
