#include "platform/ui/TableView.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

// --- cell ---

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    content_ = std::make_shared<View>();
    addSubview(content_);
    text_ = std::make_shared<Label>();
    text_->setFont(Font::boldSystemFont(style == TableViewCellStyle::Subtitle ? 17 : 18));
    detail_ = std::make_shared<Label>();
    detail_->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 13 : 17));
    detail_->setTextColor(style == TableViewCellStyle::Value1 ? Color::rgb(0.22, 0.33, 0.53) : Color::gray());
    image_ = std::make_shared<ImageView>();
    content_->addSubview(image_);
    content_->addSubview(text_);
    if (style != TableViewCellStyle::Default) content_->addSubview(detail_);
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool on, bool) {
    selected_ = on;
    markChanged();
}

void TableViewCell::setHighlighted(bool on, bool) {
    highlighted_ = on;
    markChanged();
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double accessoryWidth = 0;
    if (accessoryView_) {
        Size s = accessoryView_->bounds().size;
        accessoryView_->setFrame(Rect(b.maxX() - 10 - s.width, (b.height() - s.height) / 2, s.width, s.height));
        accessoryWidth = s.width + 10;
    } else if (accessory_ != TableViewCellAccessory::None) {
        accessoryWidth = 30;
    }
    Rect content(0, 0, std::max(0.0, b.width() - accessoryWidth), b.height());
    content_->setFrame(content);
    double x = 10;
    if (auto img = image_->image()) {
        Size s = img->size();
        image_->setFrame(Rect(x, (b.height() - s.height) / 2, s.width, s.height));
        x += s.width + 10;
    } else {
        image_->setFrame(Rect());
    }
    double w = std::max(0.0, content.width() - x - 10);
    switch (style_) {
        case TableViewCellStyle::Default:
            text_->setFrame(Rect(x, 0, w, b.height()));
            break;
        case TableViewCellStyle::Value1: {
            double dw = std::min(w / 2, text::sizeWithFont(detail_->text(), detail_->font()).width);
            detail_->setTextAlignment(TextAlignment::Right);
            detail_->setFrame(Rect(content.width() - 10 - dw, 0, dw, b.height()));
            text_->setFrame(Rect(x, 0, std::max(0.0, w - dw - 6), b.height()));
            break;
        }
        case TableViewCellStyle::Subtitle:
            text_->setFrame(Rect(x, b.height() * 0.1, w, b.height() * 0.45));
            detail_->setFrame(Rect(x, b.height() * 0.55, w, b.height() * 0.35));
            break;
    }
}

void TableViewCell::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
        ctx.setFillColor(selectionStyle_ == TableViewCellSelectionStyle::Blue ? Color::rgb(0.02, 0.55, 0.96)
                                                                               : Color::rgb(0.85, 0.85, 0.85));
        ctx.fillRect(b);
    }
    if (accessory_ != TableViewCellAccessory::None && !accessoryView_) {
        double cx = b.maxX() - 18, cy = b.midY();
        ctx.saveState();
        ctx.setStrokeColor(accessory_ == TableViewCellAccessory::Checkmark ? Color::rgb(0.2, 0.4, 0.8) : Color::gray());
        ctx.setLineWidth(2);
        cairo_t* cr = ctx.cairo();
        if (accessory_ == TableViewCellAccessory::DisclosureIndicator) {
            cairo_move_to(cr, cx - 3, cy - 6);
            cairo_line_to(cr, cx + 3, cy);
            cairo_line_to(cr, cx - 3, cy + 6);
        } else {
            cairo_move_to(cr, cx - 6, cy);
            cairo_line_to(cr, cx - 2, cy + 5);
            cairo_line_to(cr, cx + 6, cy - 6);
        }
        Color c = ctx.strokeColor();
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_stroke(cr);
        ctx.restoreState();
    }
}

// --- table ---

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style), headerHeight_(style == TableViewStyle::Grouped ? 30 : 22) {
    if (style == TableViewStyle::Grouped) setBackgroundColor(Color::rgb(0.94, 0.94, 0.96));
    else setBackgroundColor(Color::white());
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    reloadData();
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[section].rowY.size());
}

bool TableView::valid(IndexPath ip) const {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

void TableView::reloadData() {
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        reuse_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    sections_.clear();
    auto ds = dataSource_.lock();
    auto del = delegate_.lock();
    double y = header_ ? header_->bounds().height() : 0;
    if (header_) header_->setFrame(Rect(0, 0, bounds().width(), header_->bounds().height()));
    int n = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < n; ++s) {
        Section sec;
        sec.title = ds->titleForHeaderInSection(*this, s);
        sec.headerY = y;
        sec.headerHeight = (!sec.title.empty() || style_ == TableViewStyle::Grouped) ? headerHeight_ : 0;
        y += sec.headerHeight;
        int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = rowHeight_;
            if (del)
                if (auto custom = del->heightForRowAtIndexPath(*this, IndexPath{s, r})) h = std::max(0.0, *custom);
            sec.rowY.push_back(y);
            sec.rowHeight.push_back(h);
            y += h;
        }
        sections_.push_back(std::move(sec));
    }
    if (selected_ && !valid(*selected_)) selected_.reset();
    setContentSize(Size{bounds().width(), y});
    setNeedsLayout();
    markChanged();
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
    if (!valid(ip)) return {};
    const Section& s = sections_[ip.section];
    return Rect(0, s.rowY[ip.row], bounds().width(), s.rowHeight[ip.row]);
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return Rect(0, sections_[section].headerY, bounds().width(), sections_[section].headerHeight);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[s];
        for (size_t r = 0; r < sec.rowY.size(); ++r)
            if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowHeight[r] && p.x >= 0 && p.x < bounds().width())
                return IndexPath{s, static_cast<int>(r)};
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

void TableView::layoutSubviews() {
    auto ds = dataSource_.lock();
    Rect view = bounds();
    // Cells that left the screen go to the reuse pool.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRowAtIndexPath(it->first);
        if (!valid(it->first) || r.intersection(view).isEmpty()) {
            it->second->removeFromSuperview();
            reuse_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (!ds) return;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            IndexPath ip{s, r};
            Rect rect = rectForRowAtIndexPath(ip);
            if (rect.intersection(view).isEmpty() || visible_.count(ip)) continue;
            auto cell = ds->cellForRowAtIndexPath(*this, ip);
            if (!cell) continue;
            cell->setFrame(rect);
            cell->setSelected(selected_ && *selected_ == ip);
            insertSubviewAt(cell, 0);
            visible_[ip] = cell;
        }
    }
}

void TableView::draw(GraphicsContext& ctx, const Rect&) {
    Rect view = bounds();
    ctx.saveState();
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& sec = sections_[s];
        if (sec.headerHeight > 0 && !sec.title.empty()) {
            Rect h = rectForHeaderInSection(s);
            if (style_ == TableViewStyle::Plain) {
                ctx.setFillColor(Color::rgb(0.97, 0.97, 0.97));
                ctx.fillRect(h);
            }
            ctx.setColor(Color::darkGray());
            Font f = Font::boldSystemFont(style_ == TableViewStyle::Plain ? 14 : 13);
            Size ts = text::sizeWithFont(sec.title, f);
            ctx.drawText(sec.title, Rect(15, h.maxY() - ts.height - 4, h.width() - 30, ts.height), f,
                         TextAlignment::Left, LineBreakMode::TruncateTail, 1);
        }
        ctx.setFillColor(separatorColor_);
        for (size_t r = 0; r < sec.rowY.size(); ++r) {
            double y = sec.rowY[r] + sec.rowHeight[r] - 0.5;
            if (y >= view.minY() && y <= view.maxY()) ctx.fillRect(Rect(15, y, view.width() - 15, 0.5));
        }
    }
    ctx.restoreState();
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool) {
    if (selected_)
        if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false);
    selected_ = ip && valid(*ip) ? ip : std::nullopt;
    if (selected_)
        if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(true);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool) {
    if (selected_ && *selected_ == ip) {
        if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false);
        selected_.reset();
    }
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, bool animated) {
    if (valid(ip)) scrollRectToVisible(rectForRowAtIndexPath(ip), animated);
}

void TableView::unhighlight() {
    if (touchRow_)
        if (auto c = cellForRowAtIndexPath(*touchRow_)) c->setHighlighted(false);
}

void TableView::touchesBegan(const TouchSet& touches, const Event& event) {
    ScrollView::touchesBegan(touches, event);
    if (touches.empty()) return;
    touchRow_ = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (touchRow_)
        if (auto c = cellForRowAtIndexPath(*touchRow_)) c->setHighlighted(true);
}

void TableView::touchesMoved(const TouchSet& touches, const Event& event) {
    ScrollView::touchesMoved(touches, event);
    if (isDragging()) {
        unhighlight();
        touchRow_.reset();
    }
}

void TableView::touchesEnded(const TouchSet& touches, const Event& event) {
    bool dragged = isDragging();
    ScrollView::touchesEnded(touches, event);
    unhighlight();
    auto row = touchRow_;
    touchRow_.reset();
    if (dragged || !row || touches.empty()) return;
    if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != row) return;
    auto keep = weak_from_this().lock();
    auto del = delegate_.lock();
    std::optional<IndexPath> target = del ? del->willSelectRowAtIndexPath(*this, *row) : row;
    if (!target || !valid(*target)) return;
    if (selected_ && *selected_ != *target) {
        IndexPath old = *selected_;
        deselectRowAtIndexPath(old, false);
        if (del) del->didDeselectRowAtIndexPath(*this, old);
    }
    selectRowAtIndexPath(target, false);
    if (del) del->didSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesCancelled(const TouchSet& touches, const Event& event) {
    ScrollView::touchesCancelled(touches, event);
    unhighlight();
    touchRow_.reset();
}

}  // namespace ui
