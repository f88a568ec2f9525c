/*
 * Insets a text field's text and centres it vertically.
 */
#include "KxMarketing/UI/KxTextField.h"

KxTextField::KxTextField(const ui::Rect& frame) : ui::TextField(frame) {
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
}

ui::Rect KxTextField::textRectForBounds(const ui::Rect& bounds) const {
    // A field 200 wide leaves 184 for the text, starting at x 8.
    return ui::Rect(8, 0, bounds.width() - 16, bounds.height());
}

ui::Rect KxTextField::editingRectForBounds(const ui::Rect& bounds) const { return textRectForBounds(bounds); }
