#pragma once

// The base of the first-run progress figures: a view that is handed the
// preparation's progress (0..1). The base draws nothing. Main thread only.

#include "platform/ui/View.h"

class KxStartupProgressView : public ui::View {
public:
    using ui::View::View;
    virtual void setProgress(float progress) {}
};
