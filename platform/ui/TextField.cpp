#include "platform/ui/TextField.h"

#include "platform/foundation/Text.h"

#include "platform/ui/Window.h"

namespace ui {

TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    text_ = text;
    markChanged();
}

Rect TextField::textRectForBounds(const Rect& bounds) const {
    double inset = border_ == TextBorderStyle::None ? 0 : 7;
    return bounds.insetBy(inset, 0);
}

Rect TextField::editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!window()->setFirstResponder(this)) return false;
    editing_ = true;
    markChanged();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    if (d) d->textFieldDidBeginEditing(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return View::resignFirstResponder();
    auto d = delegate();
    if (d && !d->textFieldShouldEndEditing(*this) && window()) return false;
    editing_ = false;
    View::resignFirstResponder();
    markChanged();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (d) d->textFieldDidEndEditing(*this);
    return true;
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    Control::touchesEnded(touches, event);
    if (inside && isEnabled()) becomeFirstResponder();
}

bool TextField::replace(size_t location, size_t length, const std::string& replacement) {
    if (location > text_.size()) location = text_.size();
    if (length > text_.size() - location) length = text_.size() - location;
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, location, length, replacement))
        return false;
    text_.replace(location, length, replacement);
    markChanged();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    return true;
}

void TextField::insertText(const std::string& s) {
    if (!editing_ || s.empty()) return;
    replace(text_.size(), 0, s);
}

void TextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    size_t n = foundation::utf8LastCharacterLength(text_);
    replace(text_.size() - n, n, "");
}

void TextField::returnKey() {
    if (!editing_) return;
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

void TextField::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (border_ != TextBorderStyle::None) {
        ctx.saveState();
        if (border_ == TextBorderStyle::RoundedRect || border_ == TextBorderStyle::Bezel) {
            ctx.setFillColor(Color::white());
            ctx.fillRect(b);
        }
        ctx.setStrokeColor(Color::lightGray());
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
        ctx.restoreState();
    }
    Rect r = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    bool showPlaceholder = text_.empty();
    std::string shown = text_;
    if (secure_ && !showPlaceholder) {
        shown.clear();
        for (size_t n = foundation::utf8Length(text_); n > 0; --n) shown += "\u2022";
    }
    if (showPlaceholder) shown = placeholder_;
    if (shown.empty()) return;
    Size s = text::sizeWithFont(shown, font_);
    ctx.saveState();
    ctx.clipToRect(r);
    ctx.setColor(showPlaceholder ? Color::white(0.7) : textColor_);
    ctx.drawText(shown, Rect(r.x(), r.y() + (r.height() - s.height) / 2, r.width(), s.height), font_, alignment_,
                 LineBreakMode::Clip, 1);
    ctx.restoreState();
}

}  // namespace ui
