#pragma once

// What one URL the login page is about to open means: an ordinary page of
// the dialogue (none), the redirect with an authorization code (success),
// the user's refusal (cancel), or a failure (error). Main thread.

#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"

class KxYouTubeSessionManagerLoginData {
public:
    enum LoginType : unsigned { kNone = 0, kSuccess = 1, kCancel = 2, kError = 3 };

    KxYouTubeSessionManagerLoginData(unsigned loginType, std::optional<std::string> authorizationCode,
                                     foundation::OptError error)
        : loginType_(loginType), authorizationCode_(std::move(authorizationCode)), error_(std::move(error)) {}

    static KxYouTubeSessionManagerLoginData dataForNone() { return {kNone, std::nullopt, std::nullopt}; }
    static KxYouTubeSessionManagerLoginData dataForCancel() { return {kCancel, std::nullopt, std::nullopt}; }
    static KxYouTubeSessionManagerLoginData dataForSuccess(const std::string& code) { return {kSuccess, code, std::nullopt}; }
    static KxYouTubeSessionManagerLoginData dataForError(const foundation::Error& error) {
        return {kError, std::nullopt, error};
    }

    unsigned loginType() const { return loginType_; }
    const std::optional<std::string>& authorizationCode() const { return authorizationCode_; }
    const foundation::OptError& error() const { return error_; }

private:
    unsigned loginType_;
    std::optional<std::string> authorizationCode_;
    foundation::OptError error_;
};
