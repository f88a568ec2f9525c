/*
 * Both calls look the source up afresh in the current context; nothing is cached here.
 */
#include "KxMarketing/Utils/KxChildMode.h"

#include "platform/foundation/Context.h"

bool KxChildMode::isOn() {
    auto source = foundation::Context::current().find<KxChildMode>();
    return source && source->value();
}

void KxChildMode::set(bool on) {
    if (auto source = foundation::Context::current().find<KxChildMode>()) source->setValue(on);
}
