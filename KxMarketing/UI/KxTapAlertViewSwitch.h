#pragma once

#include <any>
#include <mutex>

#include "platform/ui/Switch.h"

// An on/off switch that carries a value for the caller's use.
class KxTapAlertViewSwitch : public ui::Switch {
public:
    using ui::Switch::Switch;

    // Safe from any thread.
    std::any tagObject() const;
    void setTagObject(std::any value);

private:
    mutable std::mutex tagMutex_;
    std::any tagObject_;
};
