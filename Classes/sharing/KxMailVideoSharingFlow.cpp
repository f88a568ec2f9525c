/*
 * Mails a video as an attachment: the file is read whole into memory, given a readable name and a
 * content type, and added to a composer. An unreadable file is reported as an error before any
 * composer is made or any state is kept. Otherwise the feedback and the screen stay in the flow
 * until the composer's finish call takes them out.
 */
#include "Classes/sharing/KxMailVideoSharingFlow.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/sharing/KxMailComposing.h"
#include "KxMarketing/UI/KxViewController.h"

void KxMailVideoSharingFlow::saveDataToDictionary(nlohmann::json& dictionary) const {
    KxAbstractVideoSharingFlow::saveDataToDictionary(dictionary);
    saveProperty(mailSubject_, "mailSubject", dictionary);
}

void KxMailVideoSharingFlow::restoreDataFromDictionary(const nlohmann::json& dictionary) {
    KxAbstractVideoSharingFlow::restoreDataFromDictionary(dictionary);
    if (auto v = loadTextForKey("mailSubject", dictionary)) mailSubject_ = v;
}

bool KxMailVideoSharingFlow::isAvailable() const { return services::MailComposeViewController::canSendMail(); }

std::string KxMailVideoSharingFlow::attachmentMimeType(const std::string& shareFile) {
    // "a.mp4" gives "video/mp4"; a file with another extension, such as "a.avi", gives
    // "video/x-msvideo".
    return std::filesystem::path(shareFile).extension() == ".mp4" ? "video/mp4" : "video/x-msvideo";
}

std::string KxMailVideoSharingFlow::attachmentFileName(const std::string& niceName, const std::string& shareFile) {
    std::filesystem::path name(niceName);
    // The extension comes from the real file, so name and content agree: "Holiday" with
    // "/tmp/render.mp4" gives "Holiday.mp4".
    name.replace_extension(std::filesystem::path(shareFile).extension());
    return name.string();
}

void KxMailVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    const std::string file = shareFile().value_or(std::string());
    std::ifstream in(file, std::ios::binary);
    std::ostringstream data;
    if (in) data << in.rdbuf();
    // A missing file, or no share file at all, fails to open. The regular-file test also catches a
    // directory, which some systems open without an error.
    if (!in || in.bad() || !std::filesystem::is_regular_file(file)) {
        // A mail without its video is no share.
        if (feedback) feedback->onError(foundation::Error{kErrorDomain, kNoVideoError, "The video cannot be read"});
        return;
    }
    // Stored only after the file has been read, so the error return above leaves nothing behind.
    taskFeedback_ = feedback;
    originalViewController_ = screen;
    std::weak_ptr<services::MailComposeViewControllerDelegate> delegate =
        std::shared_ptr<services::MailComposeViewControllerDelegate>(shared_from_this(), this);
    auto composer = KxMailComposing::makeComposer(delegate, mailSubject_, message());
    // Moving the stream lets str() hand over its buffer instead of making a second copy of the
    // whole video.
    composer->addAttachmentData(std::move(data).str(), attachmentMimeType(file),
                                attachmentFileName(niceShareFileName_.value_or("Video"), file));
    KxMailComposing::present(composer, screen, feedback);
}

void KxMailVideoSharingFlow::mailComposeControllerDidFinish(services::MailComposeViewController&,
                                                            services::MailComposeResult result,
                                                            const foundation::OptError& error) {
    // Emptied before the result is passed on, so the flow is ready for another share by then.
    auto feedback = std::move(taskFeedback_);
    auto screen = std::move(originalViewController_);
    taskFeedback_.reset();
    originalViewController_.reset();
    KxMailComposing::finish(screen, feedback, result, error);
}
