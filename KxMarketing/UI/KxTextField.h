#pragma once

#include "platform/ui/TextField.h"

// A text field whose text keeps an inner margin of 8 pt on both sides, the
// same while editing, centred vertically.
class KxTextField : public ui::TextField {
public:
    explicit KxTextField(const ui::Rect& frame = {});

    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override;
};
