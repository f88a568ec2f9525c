#pragma once

// The texts of the sharing views' error alerts. Service and error texts are
// put together piece by piece, never used as a format, so a "%" in them is
// shown as it is. A flow the views have no texts for (mail, Renren's login,
// a flow added later) gets the generic alert: "Error" and the "not
// uploaded" message of its share type. Main thread.

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class KxSharingFlow;

class KxSharingErrorText {
public:
    // "<message>\n\nError: <domain> (<code>)".
    static std::string alertMessage(const std::string& message, const foundation::Error& error);
    // The test flow's message: "Error <code>: <description>".
    static std::string testMessage(const foundation::Error& error);

    // The generic alert's title and message.
    static constexpr const char* kGenericTitle = "Error";
    static std::string genericMessage(unsigned shareType);

    // An alert's title and message: the view's own texts for `flow`, or the
    // generic alert's when the view lacks either (a log line then names the
    // view's `what` and the flow's identifier).
    struct Texts {
        std::string title;
        std::string message;
    };
    static Texts ownOrGeneric(std::optional<std::string> title, std::optional<std::string> message,
                              const KxSharingFlow& flow, const std::string& what);
};
