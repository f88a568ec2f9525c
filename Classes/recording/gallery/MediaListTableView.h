#pragma once

// One tab of the older gallery: the videos of the tab as rows of 120 points
// (320 on tablets), its own data source and delegate. Selecting a row shows
// that cell's buttons and pushes the preview screen for the video on the
// parent navigation controller. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Classes/recording/gallery/KxYouTubeController.h"
#include "Classes/recording/gallery/MediaInfo.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

class MediaInfoTableViewCell;

class MediaListTableView : public ui::TableView,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public KxYouTubeControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "MediaListCell";

    static std::shared_ptr<MediaListTableView> create(const ui::Rect& frame, std::vector<MediaInfoPtr> tableData,
                                                      std::weak_ptr<ui::NavigationController> parent, bool tablet);
    MediaListTableView(const ui::Rect& frame, bool tablet);

    const std::vector<MediaInfoPtr>& tableData() const { return tableData_; }
    int selectedRow() const { return selectedRow_; }
    KxYouTubeController* ytc() const { return ytc_.get(); }

    // Removes the first row of the video: adjusts the selection, takes the
    // cell's buttons away and deletes the row.
    void removeCellById(const std::string& videoId);
    void selectRow(int row);
    void closeYoutubePreveiew() override;
    // Cancels a pending report press on the selected cell.
    void cancelSelectors();

    // The table's own questions and its answers as data source.
    using ui::TableView::cellForRowAtIndexPath;
    using ui::TableView::numberOfRowsInSection;
    int numberOfRowsInSection(ui::TableView&, int) override { return static_cast<int>(tableData_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

private:
    // The cell on show for the row, or null when it is off screen.
    MediaInfoTableViewCell* cellAt(int row);

    std::vector<MediaInfoPtr> tableData_;
    int selectedRow_ = -1;
    std::weak_ptr<ui::NavigationController> parent_;
    std::shared_ptr<KxYouTubeController> ytc_;
    bool tablet_;
};
