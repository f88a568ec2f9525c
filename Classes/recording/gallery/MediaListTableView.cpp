/*
 * Shows one list of videos and keeps the selected row in step with the cells, the data and the
 * preview screen. A tap reaches selectRow, which clears the old cell, marks the new one and pushes
 * a KxYouTubeController whose delegate is this table. Cells are recycled, so cellForRowAtIndexPath
 * rebuilds their look from tableData_ and selectedRow_, and both must be up to date before a
 * layout or reload.
 */
#include "Classes/recording/gallery/MediaListTableView.h"

#include <algorithm>

#include "Classes/recording/gallery/MediaInfoTableViewCell.h"
#include "platform/ui/Image.h"

std::shared_ptr<MediaListTableView> MediaListTableView::create(const ui::Rect& frame, std::vector<MediaInfoPtr> data,
                                                               std::weak_ptr<ui::NavigationController> parent,
                                                               bool tablet) {
    // The table is its own data source and delegate and calls shared_from_this() later, so it has
    // to be owned by a shared_ptr before it is wired up.
    auto table = std::make_shared<MediaListTableView>(frame, tablet);
    table->tableData_ = std::move(data);
    table->parent_ = std::move(parent);
    table->setDataSource(table);
    table->setDelegate(table);
    return table;
}

MediaListTableView::MediaListTableView(const ui::Rect& frame, bool tablet) : ui::TableView(frame), tablet_(tablet) {
    setRowHeight(tablet ? 320 : 120);
    setSeparatorColor(ui::Color::rgb(0.8, 0.8, 0.8));
    setBackgroundColor(ui::Color::white());
}

std::shared_ptr<ui::TableViewCell> MediaListTableView::cellForRowAtIndexPath(ui::TableView&, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<MediaInfoTableViewCell>(dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<MediaInfoTableViewCell>(kCellIdentifier, tablet_);
        auto background = std::make_shared<ui::ImageView>(cell->bounds());
        background->setImage(ui::Image::named(tablet_ ? "movie-backgroundIpad.png" : "movie-background.png"));
        // Added only when a cell is created, so recycled cells do not pile up backgrounds.
        cell->contentView()->insertSubviewAt(background, 0);
    }
    if (ip.row < 0 || ip.row >= static_cast<int>(tableData_.size())) return cell;
    // A recycled cell may still carry the buttons of the row it showed before, so they go before
    // the new video is filled in.
    cell->removeButtons();
    cell->populateCellWithMedia(tableData_[ip.row]);
    cell->setSelected(ip.row == selectedRow_);
    if (ip.row == selectedRow_) cell->showButtons();
    return cell;
}

MediaInfoTableViewCell* MediaListTableView::cellAt(int row) {
    layoutIfNeeded();
    return dynamic_cast<MediaInfoTableViewCell*>(cellForRowAtIndexPath(ui::IndexPath{0, row}).get());
}

void MediaListTableView::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath ip) { selectRow(ip.row); }

void MediaListTableView::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(tableData_.size())) return;
    // An old cell that has scrolled off needs no clearing here, because cellForRowAtIndexPath
    // resets it on reuse. Selecting the same row again skips this step but still opens a new
    // preview.
    if (selectedRow_ >= 0 && selectedRow_ != row) {
        if (auto* old = cellAt(selectedRow_)) {
            old->setSelected(false);
            old->removeButtons();
        }
        deselectRowAtIndexPath(ui::IndexPath{0, selectedRow_}, false);
    }
    // Set before cellAt, whose layout pass can ask for cells that compare their row with
    // selectedRow_.
    selectedRow_ = row;
    const MediaInfoPtr media = tableData_[row];
    if (auto* cell = cellAt(row)) {
        cell->showButtons();
        cell->setSelected(true);
    }
    ytc_ = KxYouTubeController::initURL(media->mediaUrl);
    ytc_->setTitleText(media->title);
    ytc_->setDelegate(std::static_pointer_cast<MediaListTableView>(shared_from_this()));
    if (auto nav = parent_.lock()) nav->pushViewController(ytc_, true);
}

void MediaListTableView::closeYoutubePreveiew() {
    if (auto nav = parent_.lock()) nav->popViewController(true);
    ytc_.reset();
}

void MediaListTableView::cancelSelectors() {
    if (selectedRow_ < 0) return;
    if (auto* cell = cellAt(selectedRow_)) cell->cancelSelectors();
}

void MediaListTableView::removeCellById(const std::string& videoId) {
    const auto found = std::find_if(tableData_.begin(), tableData_.end(),
                                    [&](const MediaInfoPtr& m) { return m && m->videoId == videoId; });
    if (found == tableData_.end()) return;
    const int row = static_cast<int>(found - tableData_.begin());
    // The cell is looked up while row still matches the data, so before the erase.
    if (auto* cell = cellAt(row)) {
        cell->removeButtons();
        cell->setSelected(false);
    }
    // Keeps the selection on the same video: with row 5 selected, removing row 2 gives 4, removing
    // row 5 gives -1 and removing row 7 changes nothing.
    if (selectedRow_ == row) selectedRow_ = -1;
    else if (selectedRow_ > row) --selectedRow_;
    tableData_.erase(tableData_.begin() + row);
    // The table's own selection still holds the old index, so it is cleared; the reload then marks
    // the cell at selectedRow_ again.
    if (indexPathForSelectedRow()) deselectRowAtIndexPath(*indexPathForSelectedRow(), false);
    reloadData();
}
