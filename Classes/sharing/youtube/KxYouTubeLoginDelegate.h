#pragma once

// What a login page of the video host reports: exactly one of cancelled,
// succeeded (the authorization code) or failed; `linkingSuccesfull` when the
// channel-creation page reached its end.

#include <string>

#include "platform/foundation/Error.h"

class KxYouTubeLoginDelegate {
public:
    virtual ~KxYouTubeLoginDelegate() = default;
    virtual void youTubeLoginCanceled() = 0;
    virtual void youTubeLoginSuccess(const std::string& code) = 0;
    virtual void youTubeLoginError(const foundation::Error& error) = 0;
    virtual void linkingSuccesfull() {}
};
