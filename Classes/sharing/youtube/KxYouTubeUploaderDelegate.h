#pragma once

// What the video host's uploader reports, on the main thread: the file
// transfer began, its progress (0 to 1), then one of cancelled, finished
// (the watch address and the thumbnail address, if any) or failed (the
// error; none only where no error exists to pass on).

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class KxYouTubeUploaderDelegate {
public:
    virtual ~KxYouTubeUploaderDelegate() = default;
    virtual void youTubeUploadStarted() = 0;
    virtual void youTubeUploadProgress(float fraction) = 0;
    virtual void youTubeUploadCanceled() = 0;
    virtual void youTubeUploadFinished(const std::string& watchUrl, const std::optional<std::string>& thumbnailUrl) = 0;
    virtual void youTubeUploadError(const foundation::OptError& error) = 0;
};
