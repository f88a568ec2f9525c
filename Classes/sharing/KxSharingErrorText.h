#pragma once

// The texts of the sharing views' error alerts. Service and error texts are
// put together piece by piece, never used as a format, so a "%" in them is
// shown as it is. Main thread.

#include <string>

#include "platform/foundation/Error.h"

class KxSharingErrorText {
public:
    // "<message>\n\nError: <domain> (<code>)".
    static std::string alertMessage(const std::string& message, const foundation::Error& error);
    // The test flow's message: "Error <code>: <description>".
    static std::string testMessage(const foundation::Error& error);
};
