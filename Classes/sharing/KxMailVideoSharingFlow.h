#pragma once

// Sends the exported video by mail ("MAIL") through the mail composer, in
// place of the publishing view. The attachment is the whole export, named
// niceShareFileName with the export's extension ("Mewzie.mp4", or
// "Mewzie.avi" for an AVI export), "video/mp4" or "video/x-msvideo". Offered
// where mail can be sent. Saved data adds "mailSubject". Main thread.

#include "Classes/sharing/KxAbstractVideoSharingFlow.h"
#include "platform/services/MailComposeViewController.h"

class KxMailVideoSharingFlow : public KxAbstractVideoSharingFlow, public services::MailComposeViewControllerDelegate {
public:
    static constexpr const char* kClassName = "KxMailVideoSharingFlow";
    static constexpr const char* kErrorDomain = "KxMailVideoSharingFlow";
    static constexpr long kNoVideoError = 1;  // the export cannot be read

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
    const std::optional<std::string>& niceShareFileName() const { return niceShareFileName_; }
    void setNiceShareFileName(const std::optional<std::string>& s) { niceShareFileName_ = s; }
    const KxTaskFeedbackPtr& taskFeedback() const { return taskFeedback_; }
    const std::shared_ptr<KxViewController>& originalViewController() const { return originalViewController_; }

    // "video/mp4" for an ".mp4" file, else "video/x-msvideo".
    static std::string attachmentMimeType(const std::string& shareFile);
    // `niceName` with its extension replaced by the share file's.
    static std::string attachmentFileName(const std::string& niceName, const std::string& shareFile);

private:
    std::optional<std::string> mailSubject_;
    std::optional<std::string> niceShareFileName_;
    KxTaskFeedbackPtr taskFeedback_;
    std::shared_ptr<KxViewController> originalViewController_;
};
