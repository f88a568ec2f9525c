#pragma once

// An empty view class the app keeps for its ad layout; nothing creates it.

#include "platform/ui/View.h"

class TJCAdView : public ui::View {
public:
    explicit TJCAdView(const ui::Rect& frame = {}) : ui::View(frame) {}
};
