/*
 * Fills a Twitter compose sheet and has KxIos6SharingController present it. The post calls narrow
 * down to one path: text and link, then an optional image, then a finished composer.
 */
#include "Classes/sharing/twitter/KxTwitterSharingController.h"

bool KxTwitterSharingController::isAvailable() const {
    return services::ComposeViewController::isAvailableForServiceType(services::AccountService::Twitter);
}

void KxTwitterSharingController::postStatus(const std::string& status, const std::optional<std::string>& url,
                                            std::shared_ptr<ui::ViewController> viewController, Completion completion) {
    postStatusWithImage(status, nullptr, url, std::move(viewController), std::move(completion));
}

void KxTwitterSharingController::postStatusWithImage(const std::string& status, ui::ImagePtr image,
                                                     const std::optional<std::string>& url,
                                                     std::shared_ptr<ui::ViewController> viewController,
                                                     Completion completion) {
    // The availability check and the making of the sheet are separate steps, so a null sheet is
    // still handled here: the completion is told false through completeLater and nothing is
    // presented.
    auto sheet = services::ComposeViewController::composeViewControllerForServiceType(services::AccountService::Twitter);
    if (!sheet) return KxIos6SharingController::completeLater(std::move(completion), false);
    sheet->setInitialText(status + " ");
    // Image and link are attached only when present, so a plain status leaves the sheet with its
    // text alone: "Hi" goes in as "Hi " and nothing else.
    if (image) sheet->addImage(image);
    if (url) sheet->addURL(*url);
    postWithComposer(sheet, std::move(viewController), std::move(completion));
}

void KxTwitterSharingController::postWithComposer(std::shared_ptr<services::ComposeViewController> composer,
                                                  std::shared_ptr<ui::ViewController> viewController,
                                                  Completion completion) {
    KxIos6SharingController::presentSheet(std::move(composer), std::move(viewController), true, std::move(completion));
}
