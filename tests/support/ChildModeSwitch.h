#pragma once

// A child-mode source the test switches by hand (`on`), and that the app's
// own switches (the info screens', the first-start question's) write, as
// the settings' switch behind the app's source is written.
#include <memory>

#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/Context.h"

namespace zbtest {

class ChildModeSwitch : public KxChildMode {
public:
    explicit ChildModeSwitch(bool initially = false) : on(initially) {}
    bool on;

protected:
    bool value() const override { return on; }
    void setValue(bool v) override { on = v; }
};

// Installs a switch in the current context; answers it.
inline std::shared_ptr<ChildModeSwitch> installChildModeSwitch(bool on = false) {
    auto source = std::make_shared<ChildModeSwitch>(on);
    foundation::Context::current().provide<KxChildMode>(source);
    return source;
}

}  // namespace zbtest
