#pragma once

// What Renren's login page reports: exactly one of cancelled (the cancel
// redirect or the page's close button), succeeded (the token is stored) or
// failed (a success redirect without a usable token or state).

#include "platform/foundation/Error.h"

class KxRenrenLoginDelegate {
public:
    virtual ~KxRenrenLoginDelegate() = default;
    virtual void renrenLoginCanceled() = 0;
    virtual void renrenLoginSuccess() = 0;
    virtual void renrenLoginError(const foundation::Error& error) = 0;
};
