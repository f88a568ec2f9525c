#pragma once

// What the two mail flows share: presenting the mail composer from the
// sharing screen (a form sheet on tablets, flipping in elsewhere; onStart
// once it is on screen) and turning the composer's result into the publish
// outcome once the composer is gone: cancelled onCancel, saved as a draft
// onFinish with 1, sent onFinish with 2, failed onError with the composer's
// error. Main thread.

#include <memory>

#include "Classes/sharing/feedback/KxTaskFeedback.h"
#include "platform/services/ui/MailComposeViewController.h"

class KxViewController;

class KxMailComposing {
public:
    static constexpr int kResultSaved = 1;
    static constexpr int kResultSent = 2;

    // A composer with the subject and the message as its HTML body.
    static std::shared_ptr<services::MailComposeViewController> makeComposer(
        std::weak_ptr<services::MailComposeViewControllerDelegate> delegate, const std::optional<std::string>& subject,
        const std::optional<std::string>& message);
    static void present(const std::shared_ptr<services::MailComposeViewController>& composer,
                        const std::shared_ptr<KxViewController>& screen, const KxTaskFeedbackPtr& feedback);
    // Dismisses the composer from `screen`, then reports on `feedback`.
    static void finish(const std::shared_ptr<KxViewController>& screen, const KxTaskFeedbackPtr& feedback,
                       services::MailComposeResult result, const foundation::OptError& error);
};
