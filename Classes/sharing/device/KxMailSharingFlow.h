#pragma once

// What the link's and the video's mail flows share, over their own base flow
// `Base`: offered where mail can be sent; the composer stands in for the
// publishing view; the saved data adds "mailSubject"; the publish's feedback
// and screen are kept while the composer is up and handed to
// KxMailComposing::finish when it is done. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "Classes/sharing/device/KxMailComposing.h"
#include "platform/services/ui/MailComposeViewController.h"

template <class Base>
class KxMailSharingFlow : public Base, public services::MailComposeViewControllerDelegate {
public:
    void saveDataToDictionary(nlohmann::json& dictionary) const override {
        Base::saveDataToDictionary(dictionary);
        this->saveProperty(mailSubject_, "mailSubject", dictionary);
    }
    void restoreDataFromDictionary(const nlohmann::json& dictionary) override {
        Base::restoreDataFromDictionary(dictionary);
        if (auto v = this->loadTextForKey("mailSubject", dictionary)) mailSubject_ = v;
    }

    bool isAvailable() const override { return services::MailComposeViewController::canSendMail(); }
    bool shouldShowPublishingView() const override { return false; }
    void mailComposeControllerDidFinish(services::MailComposeViewController&, services::MailComposeResult result,
                                        const foundation::OptError& error) override {
        auto feedback = std::move(taskFeedback_);
        auto screen = std::move(originalViewController_);
        taskFeedback_.reset();
        originalViewController_.reset();
        KxMailComposing::finish(screen, feedback, result, error);
    }

    const std::optional<std::string>& mailSubject() const { return mailSubject_; }
    void setMailSubject(const std::optional<std::string>& s) { mailSubject_ = s; }
    const KxTaskFeedbackPtr& taskFeedback() const { return taskFeedback_; }
    const std::shared_ptr<KxViewController>& originalViewController() const { return originalViewController_; }

protected:
    // A composer with the mail subject and the message, this flow its delegate.
    std::shared_ptr<services::MailComposeViewController> makeComposer() {
        std::weak_ptr<services::MailComposeViewControllerDelegate> delegate =
            std::shared_ptr<services::MailComposeViewControllerDelegate>(this->shared_from_this(), this);
        return KxMailComposing::makeComposer(delegate, mailSubject_, this->message());
    }
    // Keeps the feedback and the screen until the composer is done, and
    // presents it from the screen.
    void presentComposer(const std::shared_ptr<services::MailComposeViewController>& composer,
                         KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
        taskFeedback_ = feedback;
        originalViewController_ = screen;
        KxMailComposing::present(composer, screen, feedback);
    }

private:
    std::optional<std::string> mailSubject_;
    KxTaskFeedbackPtr taskFeedback_;
    std::shared_ptr<KxViewController> originalViewController_;
};
