/*
 * Builds a mail composer, shows it from a screen and translates its result into feedback calls.
 * The steps run as makeComposer, present and finish, with the calling flow keeping the screen and
 * feedback in between, since nothing is stored here. Both ends are tied to the screen's
 * transitions: the start is reported from the presentation's callback, the outcome from the
 * dismissal's.
 */
#include "Classes/sharing/device/KxMailComposing.h"

#include "KxMarketing/UI/KxViewController.h"

std::shared_ptr<services::MailComposeViewController> KxMailComposing::makeComposer(
    std::weak_ptr<services::MailComposeViewControllerDelegate> delegate, const std::optional<std::string>& subject,
    const std::optional<std::string>& message) {
    auto composer = std::make_shared<services::MailComposeViewController>();
    composer->setMailComposeDelegate(std::move(delegate));
    composer->setSubject(subject.value_or(std::string()));
    composer->setMessageBody(message.value_or(std::string()), true);
    return composer;
}

void KxMailComposing::present(const std::shared_ptr<services::MailComposeViewController>& composer,
                              const std::shared_ptr<KxViewController>& screen, const KxTaskFeedbackPtr& feedback) {
    // The presentation style has to be chosen before the composer is presented.
    composer->useFormSheetOnTabletsElseFlip();
    if (!screen) return;
    screen->presentCompatibleViewController(composer, true, [feedback] {
        if (feedback) feedback->onStart();
    });
}

void KxMailComposing::finish(const std::shared_ptr<KxViewController>& screen, const KxTaskFeedbackPtr& feedback,
                             services::MailComposeResult result, const foundation::OptError& error) {
    // Captures copies, because the report may run after this method has returned and its reference
    // parameters are gone.
    auto report = [feedback, result, error] {
        if (!feedback) return;
        switch (result) {
        case services::MailComposeResult::Cancelled: feedback->onCancel(); break;
        // The result travels as an int inside std::any, so a receiver has to cast it to int.
        case services::MailComposeResult::Saved: feedback->onFinish(std::any(kResultSaved)); break;
        case services::MailComposeResult::Sent: feedback->onFinish(std::any(kResultSent)); break;
        case services::MailComposeResult::Failed:
            // A failure that brings no error of its own still reports one, built from the
            // composer's write-failed code.
            feedback->onError(error.value_or(foundation::Error{services::MailComposeViewController::kErrorDomain,
                                                               services::MailComposeViewController::kWriteFailed,
                                                               "The mail could not be sent"}));
            break;
        }
    };
    if (screen)
        screen->dismissCompatibleViewControllerAnimated(true, report);
    else
        report();
}
