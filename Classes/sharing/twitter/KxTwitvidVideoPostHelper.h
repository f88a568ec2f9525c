#pragma once

// Uploads one video file to the video host ("/api/upload" on the configured
// host; https or the loopback only, since the OAuth Echo travels with it)
// in the name of a Twitter account: form fields
// "x_verify_credentials_authorization" (the echo), "x_auth_service_provider"
// (the credential check's URL), "message" (the title), "format" "json",
// "description", and the file as "media" ("video/<extension>"); 15 s
// time-out, 3 retries after a time-out. An answer whose "rsp" has "stat"
// "ok" and a "media_url" finishes with that address; any other answer is an
// error in kErrorDomain with "rsp"/"err"'s "code" (0 when absent) and "msg"
// as description. Main thread.

#include <memory>
#include <string>
#include <variant>

#include "Classes/sharing/feedback/KxFormUploadHelper.h"
#include "Classes/sharing/twitter/KxTwitterOAuthData.h"

class KxTwitvidVideoPostHelper : public KxFormUploadHelper {
public:
    static constexpr const char* kErrorDomain = "KxTwitvidVideoPostHelperErrorDomain";
    static constexpr const char* kPath = "/api/upload";
    static constexpr double kTimeout = 15.0;
    static constexpr int kRetries = 3;

    // Reports on `feedback`: start, progress, then finish with the video's
    // address (a std::string), cancel or error.
    void uploadVideo(const std::string& path, const std::string& title, const std::string& description,
                     const KxTwitterOAuthData& oAuthData, KxTaskFeedbackPtr feedback);

    static std::variant<std::string, foundation::Error> readAnswer(const std::string& text);
};
