/*
 * Hands out the current context's host, or else one shared default object, so callers need no null
 * check.
 */
#include "Classes/promo/KxAboutScreenHost.h"

#include "platform/foundation/Context.h"

std::shared_ptr<KxAboutScreenHost> KxAboutScreenHost::current() {
    if (auto host = foundation::Context::current().find<KxAboutScreenHost>()) return host;
    static const auto none = std::make_shared<KxAboutScreenHost>();
    return none;
}
