/*
 * Runs a system compose sheet from its creation to its answer. isAvailable makes a sheet and keeps
 * it; postStatusWithImage takes that sheet, or makes one, fills it and passes it through
 * postWithComposer to presentSheet. The sheet's answer hops to the main loop, where the idle timer
 * is put back before the completion runs. Paths that find no sheet, or cannot show it, go through
 * completeLater, so they answer as well.
 */
#include "Classes/sharing/device/KxIos6SharingController.h"

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/facebook/KxFacebookSsoManager.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/ui/Window.h"

namespace {

services::AccountService serviceFor(unsigned long kind) {
    switch (kind) {
        case 1: return services::AccountService::Facebook;
        case 2: return services::AccountService::Twitter;
        case 3: return services::AccountService::SinaWeibo;
        default: throw KxInvalidArgumentException("Unknown service type " + std::to_string(kind));
    }
}

}  // namespace

bool KxIos6SharingController::isAvailable() {
    // A held sheet answers at once; without this test each call would make another one.
    if (composeController_) return true;
    if (!KxFacebookSsoManager::isFacebookSupported()) return false;
    composeController_ = createComposeViewController();
    return composeController_ != nullptr;
}

std::shared_ptr<services::ComposeViewController> KxIos6SharingController::createComposeViewController() {
    const auto service = serviceFor(serviceType_);
    if (!services::ComposeViewController::isAvailableForServiceType(service)) return nullptr;
    return services::ComposeViewController::composeViewControllerForServiceType(service);
}

void KxIos6SharingController::postStatus(const std::string& status, const std::optional<std::string>& url,
                                         std::shared_ptr<ui::ViewController> viewController, Completion completion) {
    postStatusWithImage(status, nullptr, url, std::move(viewController), std::move(completion));
}

void KxIos6SharingController::postStatusWithImage(const std::string& status, ui::ImagePtr image,
                                                  const std::optional<std::string>& url,
                                                  std::shared_ptr<ui::ViewController> viewController,
                                                  Completion completion) {
    if (!composeController_) composeController_ = createComposeViewController();
    // Taken out of the member before presenting, so a sheet serves one post and the next call
    // makes a new one.
    auto sheet = std::move(composeController_);
    composeController_.reset();
    if (!sheet) return completeLater(std::move(completion), false);
    sheet->setInitialText(status + " ");
    // Clears whatever attachments the sheet holds, so it carries only this post's image and link.
    sheet->removeAllImages();
    sheet->removeAllURLs();
    if (image) sheet->addImage(image);
    if (url) sheet->addURL(*url);
    postWithComposer(sheet, std::move(viewController), std::move(completion));
}

void KxIos6SharingController::postWithComposer(std::shared_ptr<services::ComposeViewController> composer,
                                               std::shared_ptr<ui::ViewController> viewController,
                                               Completion completion) {
    // Kind 1 gives false for dismissByController, kinds 2 and 3 give true.
    presentSheet(std::move(composer), std::move(viewController), serviceType_ != 1, std::move(completion));
}

void KxIos6SharingController::completeLater(Completion completion, bool sent) {
    // Posted rather than called, so the completion does not run inside the caller's own post call.
    foundation::TaskRunner::main().post([completion = std::move(completion), sent] {
        if (completion) completion(sent);
    });
}

void KxIos6SharingController::presentSheet(std::shared_ptr<services::ComposeViewController> composer,
                                           std::shared_ptr<ui::ViewController> viewController,
                                           bool dismissByController, Completion completion) {
    // A sheet that cannot be shown still answers, so the stage never waits.
    if (!composer || !viewController || !viewController->isViewLoaded() || !viewController->view()->window() ||
        viewController->presentedViewController())
        return completeLater(std::move(completion), false);
    auto& app = ui::Application::shared();
    // Read before the two calls below, which leave the idle timer enabled and would hide the
    // earlier state.
    const bool wasDisabled = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
    // The sheet stores the handler, so a strong pointer to the sheet inside it would form a cycle
    // that keeps the sheet alive.
    std::weak_ptr<services::ComposeViewController> weakSheet = composer;
    composer->setCompletionHandler([weakSheet, wasDisabled, dismissByController,
                                    completion = std::move(completion)](services::ComposeResult result) {
        // Sheets may answer from any thread: handled on the main loop.
        foundation::TaskRunner::main().post([weakSheet, wasDisabled, dismissByController, completion, result] {
            if (wasDisabled) ui::Application::shared().setIdleTimerDisabled(true);
            // Any result other than Done counts as not sent.
            const bool sent = result == services::ComposeResult::Done;
            auto sheet = weakSheet.lock();
            // A sheet that is already gone or no longer presented is not dismissed; its completion
            // runs directly at the end.
            if (dismissByController && sheet && sheet->presentingViewController()) {
                sheet->dismissViewController(false, [completion, sent] {
                    if (completion) completion(sent);
                });
                // The dismissal's callback reports in this case; falling through would run the
                // completion twice.
                return;
            }
            if (completion) completion(sent);
        });
    });
    viewController->presentViewController(composer, true);
}
