#pragma once

// Sends the exported video by mail ("MAIL") through the mail composer, in
// place of the publishing view. The attachment is the whole export, named
// niceShareFileName with the export's extension ("Mewzie.mp4", or
// "Mewzie.avi" for an AVI export), "video/mp4" or "video/x-msvideo". Offered
// where mail can be sent. Saved data adds "mailSubject". Main thread.

#include "Classes/sharing/device/KxMailSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"

class KxMailVideoSharingFlow : public KxMailSharingFlow<KxAbstractVideoSharingFlow> {
public:
    static constexpr const char* kClassName = "KxMailVideoSharingFlow";
    static constexpr const char* kErrorDomain = "KxMailVideoSharingFlow";
    static constexpr long kNoVideoError = 1;  // the export cannot be read

    const char* className() const override { return kClassName; }
    void publishWithFeedback(KxTaskFeedbackPtr feedback, std::shared_ptr<KxViewController> screen) override;

    const std::optional<std::string>& niceShareFileName() const { return niceShareFileName_; }
    void setNiceShareFileName(const std::optional<std::string>& s) { niceShareFileName_ = s; }

    // "video/mp4" for an ".mp4" file, else "video/x-msvideo".
    static std::string attachmentMimeType(const std::string& shareFile);
    // `niceName` with its extension replaced by the share file's.
    static std::string attachmentFileName(const std::string& niceName, const std::string& shareFile);

private:
    std::optional<std::string> niceShareFileName_;
};
