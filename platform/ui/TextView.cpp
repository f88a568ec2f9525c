#include "platform/ui/TextView.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Window.h"

namespace ui {

TextView::TextView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

void TextView::setText(const std::string& text) {
    text_ = text;
    markChanged();
}

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    if (!window() || !editable_) return false;
    auto d = delegate();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!window()->setFirstResponder(this)) return false;
    editing_ = true;
    if (d) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!editing_) return View::resignFirstResponder();
    auto d = delegate();
    if (d && !d->textViewShouldEndEditing(*this) && window()) return false;
    editing_ = false;
    View::resignFirstResponder();
    if (d) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::touchesEnded(const TouchSet&, const Event&) {
    if (editable_) becomeFirstResponder();
}

bool TextView::replace(size_t location, size_t length, const std::string& replacement) {
    if (location > text_.size()) location = text_.size();
    if (length > text_.size() - location) length = text_.size() - location;
    auto d = delegate();
    if (d && !d->textViewShouldChangeText(*this, location, length, replacement)) return false;
    text_.replace(location, length, replacement);
    markChanged();
    if (d) d->textViewDidChange(*this);
    return true;
}

void TextView::insertText(const std::string& s) {
    if (editing_ && !s.empty()) replace(text_.size(), 0, s);
}

void TextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    size_t n = foundation::utf8LastCharacterLength(text_);
    replace(text_.size() - n, n, "");
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
    if (text_.empty()) return;
    Rect r = inset_.inset(bounds());
    ctx.saveState();
    ctx.setColor(textColor_);
    ctx.drawText(text_, Rect(r.x(), r.y(), r.width(), 1e6), font_, alignment_, LineBreakMode::WordWrap, 0);
    ctx.restoreState();
}

Size TextView::sizeThatFits(Size size) const {
    double w = size.width > 0 ? size.width : bounds().width();
    Size s = text::measure(text_, font_, std::max(0.0, w - inset_.left - inset_.right), LineBreakMode::WordWrap);
    return {w, s.height + inset_.top + inset_.bottom};
}

}  // namespace ui
