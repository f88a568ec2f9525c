#pragma once

// Whether the signed-in account has a channel on the video host: a GET of
// "/youtube/v3/channels?part=status&mine=true" with the access token. Reports
// onStart, then onFinish with a bool that is true when the account has no
// linked channel, or onError ("Could not parse YouTube response." 2 for an
// answer of another shape; the transport error as it came). Asynchronous;
// main thread.

#include <variant>

#include "Classes/sharing/feedback/KxTaskFeedback.h"

class KxYouTubeUnlinkedAccountTester {
public:
    static constexpr const char* kChannelsPath = "/youtube/v3/channels?part=status&mine=true";
    static constexpr const char* kParseErrorDomain = "Could not parse YouTube response.";
    static constexpr long kParseErrorCode = 2;

    void testUserAccount(KxTaskFeedbackPtr feedback);

    // An answer's meaning: unlinked (true), linked (false), or the error.
    static std::variant<bool, foundation::Error> readAnswer(const std::string& body);
};
