/*
 * Reads the permission from the shared configuration on each call; a missing or non-boolean value
 * means no.
 */
#include "platform/services/TextMessaging.h"

#include "platform/foundation/Config.h"

namespace services {

bool TextMessaging::canSendText() {
    auto v = foundation::Config::shared().value(kCanSendSetting);
    return v.is_boolean() && v.get<bool>();
}

}  // namespace services
