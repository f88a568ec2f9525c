/*
 * Shows a title, an image and a background that depend on the control's state. The setters store a
 * value per state and call refresh(), as does a change of state; refresh() resolves the values for
 * the current state, pushes them into the label and the image view and asks for layout.
 * layoutSubviews() adds, places or removes those two views according to their content, while
 * draw() paints the background image. Measuring reads the label's text, so it reflects the last
 * refresh().
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The label and image view are created here but not added as subviews; layoutSubviews() does that
// once they have something to show.
Button::Button(const Rect& frame) : Control(frame) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextColor(Color::white());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setShadowOffset(Size{0, 0});
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    titleColors_[ControlState::Normal] = Color::white();
}

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // An exact entry wins even if its value is empty or null: an empty title stored for
    // Highlighted blanks the title in that state instead of falling back to Normal.
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Highlighted-and-selected falls back to selected, then to normal.
    if (state & ControlState::Selected)
        if (auto it = m.find(ControlState::Selected); it != m.end()) return it->second;
    if (auto it = m.find(ControlState::Normal); it != m.end()) return it->second;
    // Nothing stored at all: the getters supply their own defaults, such as an empty title or a
    // null image.
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) { titles_[state] = title; refresh(); }
std::string Button::title(unsigned state) const { return lookup(titles_, state).value_or(""); }
void Button::setTitleColor(Color c, unsigned state) { titleColors_[state] = c; refresh(); }
Color Button::titleColor(unsigned state) const { return lookup(titleColors_, state).value_or(Color::white()); }
void Button::setTitleShadowColor(Color c, unsigned state) { titleShadowColors_[state] = c; refresh(); }
Color Button::titleShadowColor(unsigned state) const {
    return lookup(titleShadowColors_, state).value_or(Color::clear());
}
void Button::setImage(ImagePtr image, unsigned state) { images_[state] = std::move(image); refresh(); }
ImagePtr Button::image(unsigned state) const { return lookup(images_, state).value_or(nullptr); }
void Button::setBackgroundImage(ImagePtr image, unsigned state) { backgrounds_[state] = std::move(image); refresh(); }
ImagePtr Button::backgroundImage(unsigned state) const { return lookup(backgrounds_, state).value_or(nullptr); }

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    unsigned s = state();
    titleLabel_->setText(title(s));
    titleLabel_->setTextColor(titleColor(s));
    titleLabel_->setShadowColor(titleShadowColor(s));
    imageView_->setImage(image(s));
    setNeedsLayout();
    markChanged();
}

// Measured with no width limit; titleRectForContentRect() does the shortening.
Size Button::titleSize() const {
    const std::string& t = titleLabel_->text();
    if (t.empty()) return {0, 0};
    return text::sizeWithFont(t, titleLabel_->font());
}

namespace {

// Fill takes the default branch: a width equal to the area's then lands on its left edge, a
// smaller one is centred.
double alignX(ContentHorizontalAlignment a, const Rect& area, double w) {
    switch (a) {
        case ContentHorizontalAlignment::Left: return area.x();
        case ContentHorizontalAlignment::Right: return area.maxX() - w;
        default: return area.x() + (area.width() - w) / 2;
    }
}

double alignY(ContentVerticalAlignment a, const Rect& area, double h) {
    switch (a) {
        case ContentVerticalAlignment::Top: return area.y();
        case ContentVerticalAlignment::Bottom: return area.maxY() - h;
        default: return area.y() + (area.height() - h) / 2;
    }
}

}  // namespace

Rect Button::imageRectForContentRect(const Rect& content) const {
    ImagePtr img = currentImage();
    if (!img) return {content.center(), Size{}};
    Size is = img->size();
    Size ts = titleSize();
    Rect area = imageInsets_.inset(content);
    // The image and the title, cut to the room left beside the image, are aligned as one group.
    // With content 200 wide from x 0, no insets, an image of 20 and a title of 60, the total is
    // 80, so centring puts the image at 60 and the title at 80.
    double total = is.width + std::min(ts.width, std::max(0.0, content.width() - is.width));
    double x = alignX(contentHorizontalAlignment(), area, total);
    double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? area.height() : is.height;
    // The image is stretched across only when there is no title to share the width with.
    double w = contentHorizontalAlignment() == ContentHorizontalAlignment::Fill && ts.width == 0 ? area.width()
                                                                                                 : is.width;
    return {x, alignY(contentVerticalAlignment(), area, h), w, h};
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    Size ts = titleSize();
    if (ts.width == 0) return {content.center(), Size{}};
    ImagePtr img = currentImage();
    double iw = img ? img->size().width : 0;
    Rect area = titleInsets_.inset(content);
    // The image keeps its width and the title gives way: a title of 60 beside an image of 20 in an
    // area of 70 gets 50, and the label truncates it in the middle.
    double w = std::min(ts.width, std::max(0.0, area.width() - iw));
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Fill) w = std::max(0.0, area.width() - iw);
    double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? area.height() : ts.height;
    double x;
    if (iw > 0) {
        Rect imageRect = imageRectForContentRect(content);
        // The title follows the image's right edge. Its insets move it by half their difference,
        // as they would when centring: left 10 and right 0 shift it by 5.
        x = imageRect.maxX() + (titleInsets_.left - titleInsets_.right) / 2;
    } else {
        x = alignX(contentHorizontalAlignment(), area, w);
    }
    return {x, alignY(contentVerticalAlignment(), area, h), w, h};
}

void Button::layoutSubviews() {
    Rect content = contentRectForBounds(bounds());
    // The image and the title lie below the views added to the button (a
    // caption over the image, an icon beside the title), the title above
    // the image.
    if (currentImage()) {
        // Inserted only when not yet a subview, so repeated layouts leave the order alone. Index 0
        // also puts a late image below a title already there.
        if (imageView_->superview() != this) insertSubviewAt(imageView_, 0);
        imageView_->setFrame(imageRectForContentRect(content));
    } else if (imageView_->superview() == this) {
        imageView_->removeFromSuperview();
    }
    if (!titleLabel_->text().empty()) {
        if (titleLabel_->superview() != this) {
            // The image was dealt with first, so its superview tells whether the title goes just
            // above it or to the very bottom.
            if (imageView_->superview() == this) insertSubviewAbove(titleLabel_, imageView_.get());
            else insertSubviewAt(titleLabel_, 0);
        }
        titleLabel_->setFrame(titleRectForContentRect(content));
    } else if (titleLabel_->superview() == this) {
        titleLabel_->removeFromSuperview();
    }
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
    ImagePtr bg = currentBackgroundImage();
    if (!bg) return;
    bg->drawInRect(ctx, backgroundRectForBounds(bounds()));
    // A background stored for Highlighted is already the pressed look, so no shade is added to it.
    bool ownHighlight = backgrounds_.count(ControlState::Highlighted) > 0;
    if (isHighlighted() && adjustsImage_ && !ownHighlight) {
        // A darker shade over the drawn background.
        ctx.saveState();
        // SourceAtop keeps the alpha of what is already drawn, so fully transparent parts of the
        // target stay transparent under the shade.
        ctx.setBlendMode(BlendMode::SourceAtop);
        ctx.setFillColor(Color::black(0.3));
        ctx.fillRect(backgroundRectForBounds(bounds()));
        ctx.restoreState();
    }
}

Size Button::sizeThatFits(Size) const {
    Size ts = titleSize();
    ImagePtr img = currentImage();
    Size is = img ? img->size() : Size{};
    double w = ts.width + is.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(ts.height, is.height) + contentInsets_.top + contentInsets_.bottom;
    // The background can only raise the size: a title of 60 by 18 beside an image of 20 by 20
    // without insets needs 80 by 20, and a background of 100 by 30 makes it 100 by 30.
    if (ImagePtr bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {w, h};
}

}  // namespace ui
