#pragma once

// The mail composer: a sheet with three buttons, "Send", "Save draft" and
// "Cancel", in its bar, and below it what is sent: the recipients ("To:"),
// the subject ("Subject:"), the message (an HTML one as its text) and each
// attachment with its name and size. Send and Save draft write the
// mail as an RFC 5322 message (.eml; the body and every attachment base64
// encoded) into "Outbox" or "Drafts" under the app home; the delegate then
// hears the result (a mail that could not be written is a failure with its
// error). The composer does not dismiss itself. Main thread.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace services {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeViewController& controller, MailComposeResult result,
                                                const foundation::OptError& error) = 0;
};

class MailComposeViewController : public ui::ViewController, public ui::NamedTouchTargets {
public:
    static constexpr const char* kErrorDomain = "MailComposeErrorDomain";
    static constexpr long kWriteFailed = 1;
    static constexpr const char* kOutboxFolder = "Outbox";
    static constexpr const char* kDraftsFolder = "Drafts";
    static constexpr const char* kSendTitle = "Send";
    static constexpr const char* kSaveDraftTitle = "Save draft";
    static constexpr const char* kCancelTitle = "Cancel";

    // Whether mail can be written: the outbox under the app home can be made.
    static bool canSendMail();
    static std::filesystem::path outboxFolder();
    static std::filesystem::path draftsFolder();

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setSubject(const std::string& subject);
    void setToRecipients(const std::vector<std::string>& recipients);
    void setMessageBody(const std::string& body, bool isHTML);
    void addAttachmentData(std::string data, const std::string& mimeType, const std::string& fileName);

    static constexpr const char* kToCaption = "To:";
    static constexpr const char* kSubjectCaption = "Subject:";
    // An attachment's size as the sheet shows it: "512 bytes", "34 KB",
    // "1.2 MB" (units of 1000).
    static std::string sizeText(std::size_t bytes);

    const std::string& subject() const { return subject_; }
    const std::string& messageBody() const { return body_; }
    bool isHTML() const { return isHTML_; }
    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };
    const std::vector<Attachment>& attachments() const { return attachments_; }

    // What the buttons do.
    void send();
    void saveDraft();
    void cancel();
    // The file the last Send or Save draft wrote.
    const std::optional<std::filesystem::path>& writtenFile() const { return writtenFile_; }

    // The message text with the given date and boundary (for tests).
    std::string messageText(double date, const std::string& boundary) const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;

private:
    void finish(MailComposeResult result, const foundation::OptError& error);
    // Puts what is sent into the sheet's fields and lays them out.
    void refreshFields();
    void store(const std::filesystem::path& folder, MailComposeResult result);

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::string subject_;
    std::vector<std::string> to_;
    std::string body_;
    bool isHTML_ = false;
    std::vector<Attachment> attachments_;
    std::optional<std::filesystem::path> writtenFile_;
    bool finished_ = false;
    std::shared_ptr<ui::Button> sendButton_, draftButton_, cancelButton_;
    // A field's row: its caption, its value and the rule below.
    struct Row {
        std::shared_ptr<ui::Label> caption, value;
        std::shared_ptr<ui::View> rule;
    };
    std::shared_ptr<ui::View> bar_, barRule_;
    std::vector<Row> rows_;
    std::shared_ptr<ui::ScrollView> fields_;
    std::shared_ptr<ui::Label> toLabel_, subjectLabel_, bodyLabel_;
    std::shared_ptr<ui::View> attachmentsView_;
};

}  // namespace services
