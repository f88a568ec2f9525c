#pragma once

// The older tweet sheet: available when the platform can send a tweet; every
// post opens a new sheet with the status and one blank, the image and the
// link attached, which the controller dismisses before the completion runs
// (YES when the tweet was sent). The completion runs once, on the main
// loop, also when no sheet could be made or shown. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/device/KxIos6SharingController.h"

class KxTwitterSharingController {
public:
    using Completion = KxIos6SharingController::Completion;

    bool isAvailable() const;
    void postStatus(const std::string& status, const std::optional<std::string>& url,
                    std::shared_ptr<ui::ViewController> viewController, Completion completion);
    void postStatusWithImage(const std::string& status, ui::ImagePtr image, const std::optional<std::string>& url,
                             std::shared_ptr<ui::ViewController> viewController, Completion completion);
    void postWithComposer(std::shared_ptr<services::ComposeViewController> composer,
                          std::shared_ptr<ui::ViewController> viewController, Completion completion);
};
