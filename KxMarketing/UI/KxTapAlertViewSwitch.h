#pragma once

#include "KxMarketing/UI/KxTagObjectCarrier.h"
#include "platform/ui/Switch.h"

// An on/off switch that carries a value for the caller's use (safe from any
// thread).
class KxTapAlertViewSwitch : public ui::Switch, public KxTagObjectCarrier {
public:
    using ui::Switch::Switch;
};
