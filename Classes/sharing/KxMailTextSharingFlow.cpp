/*
 * Opens a mail composer with the subject and the message, and passes its result to the caller's
 * feedback. The feedback and the screen are kept in the flow between presenting and the composer's
 * finish call, which empties both.
 */
#include "Classes/sharing/KxMailTextSharingFlow.h"

#include "Classes/sharing/KxMailComposing.h"
#include "KxMarketing/UI/KxViewController.h"

void KxMailTextSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractTextSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(mailSubject_, "mailSubject", dictionary);
}

void KxMailTextSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractTextSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("mailSubject", dictionary)) mailSubject_ = v;
}

bool KxMailTextSharingFlow::isAvailable() const { return services::MailComposeViewController::canSendMail(); }

void KxMailTextSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    taskFeedback_ = feedback;
    originalViewController_ = screen;
    // Shares ownership with the flow but points to its delegate base, which shared_from_this does
    // not give. The composer gets it weakly and so does not keep the flow alive.
    std::weak_ptr<services::MailComposeViewControllerDelegate> delegate =
        std::shared_ptr<services::MailComposeViewControllerDelegate>(shared_from_this(), this);
    KxMailComposing::present(KxMailComposing::makeComposer(delegate, mailSubject_, message()), screen, feedback);
}

void KxMailTextSharingFlow::mailComposeControllerDidFinish(services::MailComposeViewController&,
                                                           services::MailComposeResult result,
                                                           const foundation::OptError& error) {
    // Taken out before finishing, so a share started by the feedback does not lose its own values.
    auto feedback = std::move(taskFeedback_);
    auto screen = std::move(originalViewController_);
    taskFeedback_.reset();
    originalViewController_.reset();
    KxMailComposing::finish(screen, feedback, result, error);
}
