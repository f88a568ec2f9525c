/*
 * Draws columns of rows around a middle band and turns touches into one selected row per column. A
 * reload copies the row counts from the data source, and everything else works from that copy, so
 * changed data shows only after a reload. Titles, fonts, heights and widths are asked of the
 * delegate whenever they are needed. A touch picks its column as it begins, shifts that column's
 * drawing as it moves, and settles the selection as it ends.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

namespace ui {

PickerView::PickerView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

// Selections outlive a reload: resize keeps the old entries and starts added columns at row 0,
// then reloadComponent clamps each to its new count. Without a data source no columns remain.
void PickerView::reloadAllComponents() {
    auto ds = dataSource_.lock();
    int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
    rows_.assign(n, 0);
    selected_.resize(n, 0);
    for (int c = 0; c < n; ++c) reloadComponent(c);
    markChanged();
}

void PickerView::reloadComponent(int c) {
    auto ds = dataSource_.lock();
    if (!ds || c < 0 || c >= numberOfComponents()) return;
    rows_[c] = std::max(0, ds->numberOfRowsInComponent(*this, c));
    // With row 7 selected and 5 rows left, the selection becomes 4. An empty column stores 0, as
    // clamp needs an upper bound no lower than its lower one.
    selected_[c] = rows_[c] == 0 ? 0 : std::clamp(selected_[c], 0, rows_[c] - 1);
    markChanged();
}

int PickerView::numberOfRowsInComponent(int c) const {
    return c >= 0 && c < numberOfComponents() ? rows_[c] : 0;
}

void PickerView::selectRow(int row, int c, bool) {
    if (c < 0 || c >= numberOfComponents() || rows_[c] == 0) return;
    selected_[c] = std::clamp(row, 0, rows_[c] - 1);
    markChanged();
}

int PickerView::selectedRowInComponent(int c) const {
    if (c < 0 || c >= numberOfComponents() || rows_[c] == 0) return -1;
    return selected_[c];
}

// The floor of 1 matters because touchesEnded and draw divide by this height.
double PickerView::rowHeightForComponent(int c) const {
    if (auto d = delegate_.lock())
        if (auto h = const_cast<PickerViewDelegate&>(*d).rowHeightForComponent(const_cast<PickerView&>(*this), c))
            return std::max(1.0, *h);
    return kDefaultRowHeight;
}

Rect PickerView::rectForComponent(int c) const {
    int n = numberOfComponents();
    Rect b = bounds();
    if (c < 0 || c >= n) return {};
    // A width of -1 marks a column the delegate gave no width; such columns share what the fixed
    // ones leave. In a 320 wide view with widths 100, none and none, each of the last two gets
    // 110, and the third starts at 210.
    std::vector<double> widths(n, -1);
    double fixed = 0;
    int flexible = 0;
    auto d = delegate_.lock();
    for (int i = 0; i < n; ++i) {
        if (d)
            if (auto w = d->widthForComponent(const_cast<PickerView&>(*this), i)) widths[i] = std::max(0.0, *w);
        if (widths[i] < 0) ++flexible;
        else fixed += widths[i];
    }
    double flexWidth = flexible > 0 ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = b.x();
    for (int i = 0; i < c; ++i) x += widths[i] < 0 ? flexWidth : widths[i];
    return Rect(x, b.y(), widths[c] < 0 ? flexWidth : widths[c], b.height());
}

int PickerView::componentAt(Point p) const {
    for (int c = 0; c < numberOfComponents(); ++c)
        if (rectForComponent(c).contains(p)) return c;
    return -1;
}

// The selection is stored before the delegate hears of it, so a delegate that reads it back gets
// the new row. Landing on the row already selected tells it nothing.
void PickerView::choose(int c, int row) {
    if (rows_[c] == 0) return;
    row = std::clamp(row, 0, rows_[c] - 1);
    bool changed = row != selected_[c];
    selected_[c] = row;
    markChanged();
    if (changed)
        if (auto d = delegate_.lock()) d->didSelectRow(*this, row, c);
}

void PickerView::touchesBegan(const TouchSet& touches, const Event&) {
    if (touches.empty()) return;
    Point p = touches.front()->locationInView(this);
    trackComponent_ = componentAt(p);
    dragStartY_ = p.y;
    dragOffset_ = 0;
    moved_ = false;
}

void PickerView::touchesMoved(const TouchSet& touches, const Event&) {
    if (trackComponent_ < 0 || touches.empty()) return;
    double dy = touches.front()->locationInView(this).y - dragStartY_;
    // Once set, this stays set until the next touch begins, so a drag that returns to its start
    // does not become a tap.
    if (std::fabs(dy) >= 5) moved_ = true;
    dragOffset_ = dy;
    markChanged();
}

void PickerView::touchesEnded(const TouchSet& touches, const Event&) {
    int c = trackComponent_;
    trackComponent_ = -1;
    double offset = dragOffset_;
    dragOffset_ = 0;
    if (c < 0 || touches.empty()) return;
    double h = rowHeightForComponent(c);
    // At a row height of 32, a drag of 70 down rounds to 2 rows and moves the selection from 5 to
    // 3.
    if (moved_) {
        // Dragging down brings earlier rows into the band.
        choose(c, selected_[c] - static_cast<int>(std::lround(offset / h)));
    } else {
        // A tap counts rows from the middle line: in a view 216 high, one at y 150 is 42 below it
        // and selects the next row.
        double y = touches.front()->locationInView(this).y - bounds().midY();
        choose(c, selected_[c] + static_cast<int>(std::lround(y / h)));
    }
}

void PickerView::touchesCancelled(const TouchSet&, const Event&) {
    trackComponent_ = -1;
    dragOffset_ = 0;
    markChanged();
}

void PickerView::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    auto d = delegate_.lock();
    ctx.saveState();
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect col = rectForComponent(c);
        double h = rowHeightForComponent(c);
        double bandY = b.midY() - h / 2;
        ctx.setFillColor(Color::rgb(0.93, 0.95, 1.0));
        ctx.fillRect(Rect(col.x(), bandY, col.width(), h));
        double offset = c == trackComponent_ ? dragOffset_ : 0;
        // Rows drawn on either side of the selected one: a height of 216 with rows of 32 gives 6,
        // halved to 3, plus 2 makes 5.
        int span = static_cast<int>(b.height() / h) / 2 + 2;
        for (int i = -span; i <= span; ++i) {
            int row = selected_[c] + i;
            if (row < 0 || row >= rows_[c] || !d) continue;
            std::string title = d->titleForRow(*this, row, c);
            if (title.empty()) continue;
            const Font f = d->fontForRow(*this, row, c).value_or(Font::systemFont(std::min(21.0, h * 0.65)));
            Size ts = text::sizeWithFont(title, f);
            double y = bandY + i * h + offset + (h - ts.height) / 2;
            ctx.setColor(i == 0 && offset == 0 ? Color::black() : Color::gray());
            ctx.drawText(title, Rect(col.x() + 4, y, col.width() - 8, ts.height), f, TextAlignment::Center,
                         LineBreakMode::TruncateTail, 1);
        }
    }
    ctx.restoreState();
}

}  // namespace ui
