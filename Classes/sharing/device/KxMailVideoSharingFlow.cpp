/*
 * Mails the exported video as an attachment. The file is read first, and only then is a composer
 * made, filled and presented, so an unreadable export reports an error and no composer appears.
 */
#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "platform/foundation/Files.h"

#include <filesystem>

std::string KxMailVideoSharingFlow::attachmentMimeType(const std::string& shareFile) {
    return std::filesystem::path(shareFile).extension() == ".mp4" ? "video/mp4" : "video/x-msvideo";
}

std::string KxMailVideoSharingFlow::attachmentFileName(const std::string& niceName, const std::string& shareFile) {
    std::filesystem::path name(niceName);
    // Replaces the extension, or appends one when the name has none: "Video" with "out.mp4" gives
    // "Video.mp4".
    name.replace_extension(std::filesystem::path(shareFile).extension());
    return name.string();
}

void KxMailVideoSharingFlow::publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) {
    const std::string file = shareFile().value_or(std::string());
    auto data = foundation::readFile(file);
    if (data.isError()) {
        // A mail without its video is no share.
        if (feedback) feedback->onError(foundation::Error{kErrorDomain, kNoVideoError, "The video cannot be read"});
        return;
    }
    auto composer = makeComposer();
    // Without a nice name the attachment is called "Video" plus the export's extension.
    composer->addAttachmentData(data.releaseValue(), attachmentMimeType(file),
                                attachmentFileName(niceShareFileName_.value_or("Video"), file));
    presentComposer(composer, std::move(feedback), std::move(screen));
}
