#pragma once

#include "platform/ui/TextView.h"

// A text view that ignores touches except a finished one, which it passes
// on to the next responder (the view behind it).
class UITextViewWithLinks : public ui::TextView {
public:
    using ui::TextView::TextView;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override {}
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override {}
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override {}
};
