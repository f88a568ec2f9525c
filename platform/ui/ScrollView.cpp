#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets e) {
    inset_ = e;
    setContentOffset(clampedOffset(contentOffset()));
}

Point ScrollView::clampedOffset(Point p) const {
    Size b = bounds().size;
    double minX = -inset_.left, minY = -inset_.top;
    double maxX = std::max(minX, contentSize_.width + inset_.right - b.width);
    double maxY = std::max(minY, contentSize_.height + inset_.bottom - b.height);
    return {std::clamp(p.x, minX, maxX), std::clamp(p.y, minY, maxY)};
}

void ScrollView::setContentOffset(Point p, bool animated) {
    Rect b = bounds();
    if (p == b.origin) return;
    if (!animated) {
        setBounds(Rect(p, b.size));
        setNeedsLayout();
        didScroll();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(kScrollDuration, 0, AnimationOptions{AnimationCurve::EaseInOut, true},
                  [&] { setBounds(Rect(p, b.size)); }, [weak](bool) {
                      if (auto self = std::static_pointer_cast<ScrollView>(weak.lock()))
                          if (auto d = self->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*self);
                  });
    setNeedsLayout();
    didScroll();
}

void ScrollView::didScroll() {
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Rect b = bounds();
    Point o = b.origin;
    if (r.minX() < o.x) o.x = r.minX();
    else if (r.maxX() > o.x + b.width()) o.x = r.maxX() - b.width();
    if (r.minY() < o.y) o.y = r.minY();
    else if (r.maxY() > o.y + b.height()) o.y = r.maxY() - b.height();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    tracking_ = true;
    dragging_ = false;
    startWindowPoint_ = touches.front()->locationInWindow();
    startOffset_ = contentOffset();
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event&) {
    if (!tracking_ || !scrollEnabled_ || touches.empty()) return;
    // The distance in this view's own units, from where the finger began.
    Point now = convertPointFromView(touches.front()->locationInWindow(), nullptr);
    Point start = convertPointFromView(startWindowPoint_, nullptr);
    double dx = now.x - start.x, dy = now.y - start.y;  // both taken at the current offset
    if (!dragging_) {
        if (std::hypot(dx, dy) < kDragThreshold) return;
        dragging_ = true;
        if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    }
    bool canX = contentSize_.width + inset_.left + inset_.right > bounds().width();
    Point target{canX ? startOffset_.x - dx : startOffset_.x, startOffset_.y - dy};
    setContentOffset(clampedOffset(target));
}

void ScrollView::endDrag() {
    tracking_ = false;
    if (!dragging_) return;
    dragging_ = false;
    if (paging_) {
        Size b = bounds().size;
        Point o = contentOffset();
        Point page{b.width > 0 ? std::round(o.x / b.width) * b.width : o.x,
                   b.height > 0 ? std::round(o.y / b.height) * b.height : o.y};
        setContentOffset(clampedOffset(page), true);
    }
    if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, false);
}

void ScrollView::touchesEnded(const TouchSet&, const Event&) { endDrag(); }
void ScrollView::touchesCancelled(const TouchSet&, const Event&) { endDrag(); }

}  // namespace ui
