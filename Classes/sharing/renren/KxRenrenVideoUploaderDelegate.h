#pragma once

// What the Renren uploader reports: started once, progress (0 to 1), then
// exactly one of cancelled, finished or error.

#include "platform/foundation/Error.h"

class KxRenrenVideoUploaderDelegate {
public:
    virtual ~KxRenrenVideoUploaderDelegate() = default;
    virtual void renrenVideoUploadStarted() = 0;
    virtual void renrenVideoUploadProgress(float progress) = 0;
    virtual void renrenVideoUploadCanceled() = 0;
    virtual void renrenVideoUploadFinished() = 0;
    virtual void renrenVideoUploadError(const foundation::Error& error) = 0;
};
