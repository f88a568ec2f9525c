#pragma once

// Posts a status with a link or an image through the system compose sheet of
// Facebook (kind 1), Twitter (2) or Sina Weibo (3). The sheet opens with the
// status and one blank; the link is an attachment, never part of the text.
// A sheet made by the availability test is used by the next post; after a
// post the controller holds none, so each post gets a fresh one. The idle
// timer runs, restarted, while the sheet is up and is off again afterwards
// when it was off before. Twitter and Sina Weibo sheets are dismissed by
// the controller before the completion runs (a Facebook sheet goes by
// itself). The completion runs once, on the main loop: YES when the post
// was sent, NO otherwise, also when no sheet could be made or shown.
// Another kind is a programming error ("Unknown service type %lu"). Main
// thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/ui/ComposeViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

class KxIos6SharingController {
public:
    using Completion = std::function<void(bool sent)>;

    explicit KxIos6SharingController(unsigned long serviceType) : serviceType_(serviceType) {}

    unsigned long serviceType() const { return serviceType_; }
    bool isAvailable();
    std::shared_ptr<services::ComposeViewController> createComposeViewController();
    const std::shared_ptr<services::ComposeViewController>& composeController() const { return composeController_; }

    void postStatus(const std::string& status, const std::optional<std::string>& url,
                    std::shared_ptr<ui::ViewController> viewController, Completion completion);
    void postStatusWithImage(const std::string& status, ui::ImagePtr image, const std::optional<std::string>& url,
                             std::shared_ptr<ui::ViewController> viewController, Completion completion);
    void postWithComposer(std::shared_ptr<services::ComposeViewController> composer,
                          std::shared_ptr<ui::ViewController> viewController, Completion completion);

    // The presenting part both controllers share: `dismissByController`
    // tells whether the controller dismisses the sheet when it reports.
    static void presentSheet(std::shared_ptr<services::ComposeViewController> composer,
                             std::shared_ptr<ui::ViewController> viewController, bool dismissByController,
                             Completion completion);
    // A completion that runs once, later on the main loop.
    static void completeLater(Completion completion, bool sent);

private:
    unsigned long serviceType_;
    std::shared_ptr<services::ComposeViewController> composeController_;
};
