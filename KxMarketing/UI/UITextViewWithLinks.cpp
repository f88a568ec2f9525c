/*
 * Hands a finished touch to the next responder, if there is one.
 */
#include "KxMarketing/UI/UITextViewWithLinks.h"

void UITextViewWithLinks::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (auto* next = nextResponder()) next->touchesEnded(touches, event);
}
