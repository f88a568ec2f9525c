#pragma once

// Posts one video file to the Graph API ("/me/videos" on the configured
// video-upload host; https or the loopback only, since the access token
// travels with it): a multipart form with "title", "description",
// "access_token" and the file as "source" ("video/<extension>"); 15 s
// time-out, 3 retries after a time-out. The answer is read whatever its
// status: "error_msg", or "error"/"message", is an error with that text as
// domain and code 1; an "id" finishes with the video's page
// ("photo.php?v=<id>" on the site); anything else is "UNKNOWN" 1. Main
// thread.

#include <memory>
#include <string>
#include <variant>

#include "Classes/sharing/feedback/KxFormUploadHelper.h"

class KxFacebookVideoPostHelper : public KxFormUploadHelper {
public:
    static constexpr const char* kPath = "/me/videos";
    static constexpr double kTimeout = 15.0;
    static constexpr int kRetries = 3;
    static constexpr const char* kUnknownDomain = "UNKNOWN";

    // Reports on `feedback`: start, progress, then finish with the page URL
    // (a std::string), cancel or error.
    void postVideo(const std::string& path, const std::string& title, const std::string& description,
                   const std::string& accessToken, KxTaskFeedbackPtr feedback);

    // The outcome of an answer text: the page URL or the error.
    static std::variant<std::string, foundation::Error> readAnswer(const std::string& text);
};
