#pragma once

// Mails the developer logs: a composer with the subject "App logs" and every
// regular file of the log folder attached as text, presented from a parent
// screen (a form sheet on tablets, the flip transition elsewhere). Where no
// mail can be written it says so in an alert. Main thread.

#include <memory>

#include "KxMarketing/UI/KxViewController.h"
#include "platform/services/ui/MailComposeViewController.h"

class KxAppLogMailViewController : public services::MailComposeViewControllerDelegate,
                                   public std::enable_shared_from_this<KxAppLogMailViewController> {
public:
    static constexpr const char* kSubject = "App logs";

    static std::shared_ptr<KxAppLogMailViewController> initWithParentView(std::weak_ptr<KxViewController> parent);

    void emailLogs() { sendMailWithLogs(); }
    void sendMailWithLogs();
    // The composer on show, if any.
    std::shared_ptr<services::MailComposeViewController> composer() const { return composer_; }

    void mailComposeControllerDidFinish(services::MailComposeViewController& controller,
                                        services::MailComposeResult result,
                                        const foundation::OptError& error) override;

private:
    KxAppLogMailViewController() = default;

    std::weak_ptr<KxViewController> parent_;
    std::shared_ptr<services::MailComposeViewController> composer_;
    // Kept alive while the composer is on show.
    std::shared_ptr<KxAppLogMailViewController> self_;
};
