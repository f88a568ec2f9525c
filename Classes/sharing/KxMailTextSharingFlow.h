#pragma once

// Sends a link by mail ("MAIL"): the link is inside the message, which the
// composer gets as its HTML body; no attachment. Offered where mail can be
// sent. Saved data adds "mailSubject". Main thread.

#include "Classes/sharing/KxAbstractTextSharingFlow.h"
#include "platform/services/MailComposeViewController.h"

class KxMailTextSharingFlow : public KxAbstractTextSharingFlow, public services::MailComposeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "KxMailTextSharingFlow";

    const char* className() const override { return kClassName; }
    void saveDataToDictionary(nlohmann::json& dictionary) const override;
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override;

    bool isAvailable() const override;
    bool shouldShowPublishingView() const override { return false; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;
    void mailComposeControllerDidFinish(services::MailComposeViewController& controller,
                                        services::MailComposeResult result,
                                        const foundation::OptError& error) override;

    const std::optional<std::string>& mailSubject() const { return mailSubject_; }
    void setMailSubject(const std::optional<std::string>& s) { mailSubject_ = s; }
    const KxTaskFeedbackPtr& taskFeedback() const { return taskFeedback_; }
    const std::shared_ptr<KxViewController>& originalViewController() const { return originalViewController_; }

private:
    std::optional<std::string> mailSubject_;
    KxTaskFeedbackPtr taskFeedback_;
    std::shared_ptr<KxViewController> originalViewController_;
};
