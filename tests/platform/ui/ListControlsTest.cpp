// Scroll view, table, picker, alert and spinner.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "UiTestSupport.h"

using namespace ui;

namespace {

class ListControlsTest : public uitest::UiTest {};

TEST_F(ListControlsTest, DraggingScrollsWithinTheContent) {
    auto w = makeKeyWindow();
    auto sv = std::make_shared<ScrollView>(Rect(0, 0, 320, 200));
    // 500 points of content in a view 200 high let the offset run from 0 to 300. The widths are
    // equal, so nothing scrolls sideways.
    sv->setContentSize(Size{320, 500});
    auto content = std::make_shared<View>(Rect(0, 0, 320, 500));  // takes no touches of its own
    sv->addSubview(content);
    w->addSubview(sv);
    struct D : ScrollViewDelegate {
        int scrolls = 0, begins = 0, ends = 0;
        void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
        void scrollViewWillBeginDragging(ScrollView&) override { ++begins; }
        void scrollViewDidEndDragging(ScrollView&, bool) override { ++ends; }
    };
    auto d = std::make_shared<D>();
    sv->setDelegate(d);
    w->touchDown(Point{100, 150});
    w->touchMove(Point{100, 145});  // under the threshold
    EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
    // The offset counts from the touch-down point, not from where the threshold was crossed: 150 -
    // 50 = 100.
    w->touchMove(Point{100, 50});
    EXPECT_EQ(sv->contentOffset(), (Point{0, 100}));
    w->touchMove(Point{100, -400});  // clamped at the end of the content
    // The finger is now 550 points above its start, but the offset stops at 300.
    EXPECT_EQ(sv->contentOffset(), (Point{0, 300}));
    w->touchUp(Point{100, -400});
    EXPECT_EQ(d->begins, 1);
    EXPECT_EQ(d->ends, 1);
    // At least one call for each of the two moves that changed the offset.
    EXPECT_GE(d->scrolls, 2);
    // The content moved on screen.
    EXPECT_EQ(content->convertPointToView(Point{0, 300}, nullptr), (Point{0, 0}));
    // The rectangle lies above the visible part, 300 to 500, so the view scrolls back just until
    // its top edge shows, at offset 10.
    sv->scrollRectToVisible(Rect(0, 10, 10, 10), false);
    EXPECT_EQ(sv->contentOffset(), (Point{0, 10}));
}

// Data source and delegate in one: two sections of 3 and 20 rows. It counts the cells it had to
// create, which shows how many were reused, and keeps the selections in order.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int made = 0;
    std::vector<IndexPath> selected;
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int s) override { return s == 0 ? 3 : 20; }
    std::string titleForHeaderInSection(TableView&, int s) override { return s == 0 ? "First" : "Second"; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "row");
            ++made;
        }
        // A reused cell still carries the texts of its former row, so both labels are set each
        // time.
        cell->textLabel()->setText("Row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
        cell->detailTextLabel()->setText("detail");
        return cell;
    }
    // No value leaves the height to the table, whose own row height is the 44 that the test below
    // counts with.
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath ip) override {
        if (ip.section == 0) return 60.0;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip); }
};

TEST_F(ListControlsTest, TableMakesOnlyVisibleCellsAndReusesThem) {
    auto w = makeKeyWindow();
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 300));
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    w->addSubview(table);
    // Layout is what fills the table with cells, so it runs before the visible rows and the made
    // count are read, and again after the offset changes.
    w->layoutIfNeeded();
    // Header 22, three rows of 60, header 22, rows of 44 from y 224.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{0, 2}), Rect(0, 142, 320, 60));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath{1, 0}), Rect(0, 224, 320, 44));
    EXPECT_EQ(table->contentSize().height, 224 + 20 * 44);
    // The row at 268 reaches down to 312, past the table's lower edge at 300, and still counts as
    // visible.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);  // 3 + rows at 224 and 268
    int madeFirst = rows->made;
    table->setContentOffset(Point{0, 600});
    w->layoutIfNeeded();
    EXPECT_FALSE(table->cellForRowAtIndexPath(IndexPath{0, 0}));
    // Row 1.9 starts at 224 + 9 * 44 = 620, inside the visible 600 to 900, while section 0 has
    // left the top.
    ASSERT_TRUE(table->cellForRowAtIndexPath(IndexPath{1, 9}));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{1, 9})->textLabel()->text(), "Row 1.9");
    // Rows 8 to 15 now touch the visible part: eight cells where five were enough before, so at
    // most three new ones.
    EXPECT_LE(rows->made, madeFirst + 3);  // mostly reused

    // A tap selects; a drag does not.
    Rect r = table->rectForRowAtIndexPath(IndexPath{1, 10});
    // Row rectangles are in content coordinates: row 1.10 has its middle at 686, which at offset
    // 600 is 86 on the screen. Taps need the latter.
    Point onScreen = table->convertPointToView(Point{100, r.midY()}, nullptr);
    w->tap(onScreen);
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (IndexPath{1, 10}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 10}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{1, 10})->isSelected());
    w->touchDown(onScreen);
    w->touchMove(Point{onScreen.x, onScreen.y - 40});
    w->touchUp(Point{onScreen.x, onScreen.y - 40});
    EXPECT_EQ(rows->selected.size(), 1u);
    table->reloadData();
    // A reload keeps the selected path.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 10}));
}

// Two wheels of 24 and 60 rows. Each pick is stored as row first, then component.
class Numbers : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::pair<int, int>> picks;
    int numberOfComponentsInPickerView(PickerView&) override { return 2; }
    int numberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 24 : 60; }
    std::string titleForRow(PickerView&, int row, int) override { return std::to_string(row); }
    void didSelectRow(PickerView&, int row, int c) override { picks.push_back({row, c}); }
};

TEST_F(ListControlsTest, PickerTurnsByRows) {
    auto w = makeKeyWindow();
    auto picker = std::make_shared<PickerView>();
    auto numbers = std::make_shared<Numbers>();
    picker->setDataSource(numbers);
    picker->setDelegate(numbers);
    w->addSubview(picker);
    EXPECT_EQ(picker->numberOfComponents(), 2);
    picker->selectRow(5, 0);
    picker->selectRow(99, 1);  // clamped
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    EXPECT_EQ(picker->selectedRowInComponent(1), 59);
    // Selecting from code does not call the delegate; only turns by touch are reported.
    EXPECT_TRUE(numbers->picks.empty());
    // Drag the left wheel up by three rows.
    w->touchDown(Point{80, 108});
    // A row is 32 points high and the band's middle is at y 108, so 96 points up turn the wheel
    // from row 5 to row 8.
    w->touchMove(Point{80, 108 - 3 * 32});
    w->touchUp(Point{80, 108 - 3 * 32});
    EXPECT_EQ(picker->selectedRowInComponent(0), 8);
    // Tap the row below the band on the right wheel: already at the end.
    w->tap(Point{240, 108 + 32});
    EXPECT_EQ(picker->selectedRowInComponent(1), 59);
    w->tap(Point{240, 108 - 32});
    EXPECT_EQ(picker->selectedRowInComponent(1), 58);
    // The tap past the last row changed nothing and so left no entry here.
    EXPECT_EQ(numbers->picks, (std::vector<std::pair<int, int>>{{8, 0}, {58, 1}}));
    EXPECT_FALSE(Renderer::snapshot(*picker, 1.0)->pixelAt(160, 108).a == 0);
}

TEST_F(ListControlsTest, AlertsAreListedAndPressedByScript) {
    auto w = makeKeyWindow();
    struct D : AlertViewDelegate {
        std::vector<std::string> log;
        void alertViewClickedButtonAtIndex(AlertView&, int i) override { log.push_back("clicked " + std::to_string(i)); }
        void alertViewDidDismissWithButtonIndex(AlertView& a, int i) override {
            // Notes whether the alert still counts as visible during this call. The log expected
            // below has no such mark, so the alert must be gone before the delegate hears of the
            // dismissal.
            log.push_back("dismissed " + std::to_string(i) + (a.isVisible() ? " visible" : ""));
        }
    };
    auto d = std::make_shared<D>();
    {
        // The test's own pointer ends with this block; being on show must keep the alert alive, or
        // openAlerts() would be empty below.
        auto alert = std::make_shared<AlertView>("Error", "Please ensure you have enough space left.", d, "OK",
                                                 std::vector<std::string>{"Retry"});
        EXPECT_EQ(alert->numberOfButtons(), 2);
        // The cancel button takes index 0 and the others follow, which makes "Retry" button 1.
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        alert->show();
    }
    ASSERT_EQ(AlertView::openAlerts().size(), 1u);
    EXPECT_EQ(AlertView::topAlert()->window(), w.get());
    // An unknown title presses nothing and leaves the alert open for the next call.
    EXPECT_FALSE(AlertView::pressButtonTitled("Nope"));
    EXPECT_TRUE(AlertView::pressButtonTitled("Retry"));
    EXPECT_EQ(d->log, (std::vector<std::string>{"clicked 1", "dismissed 1"}));
    EXPECT_TRUE(AlertView::openAlerts().empty());

    // A real tap on the cancel button.
    auto second = std::make_shared<AlertView>("Title", "", d, "Cancel", std::vector<std::string>{"Go"});
    second->show();
    // The cancel button's frame is read below, so the alert has to be laid out first.
    w->layoutIfNeeded();
    d->log.clear();
    Button* cancel = nullptr;
    for (auto& v : second->subviews())
        if (auto* b = dynamic_cast<Button*>(v.get()); b && b->currentTitle() == "Cancel") cancel = b;
    ASSERT_TRUE(cancel);
    Rect f = cancel->frame();
    EXPECT_LT(f.midX(), 160);  // two buttons side by side, cancel on the left
    // The button's frame is in the alert's coordinates, while the tap is given in the window's.
    w->tap(second->convertPointToView(f.center(), nullptr));
    ASSERT_FALSE(d->log.empty());
    // Only the first entry is checked, so it does not matter whether the dismissal has been
    // reported yet.
    EXPECT_EQ(d->log.front(), "clicked 0");
}

TEST_F(ListControlsTest, SpinnerTurnsOnTheRunLoop) {
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_EQ(spinner->bounds().size, (Size{37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    auto before = View::displayGeneration();
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    foundation::RunLoop::main().runFor(0.5);
    // The generation rises as views ask to be redrawn: half a second of turning must bring at
    // least five steps.
    EXPECT_GE(View::displayGeneration(), before + 5);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // Takes effect at once on a spinner that is already stopped: it shows again without turning.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

}  // namespace
