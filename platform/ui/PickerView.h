#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int numberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int row, int component) { return {}; }
    virtual void didSelectRow(PickerView&, int row, int component) {}
    virtual std::optional<double> rowHeightForComponent(PickerView&, int component) { return std::nullopt; }
    virtual std::optional<double> widthForComponent(PickerView&, int component) { return std::nullopt; }
    // The font a row's title is drawn in, centred on its row; none: the
    // wheel's own, a system font that fits the row height.
    virtual std::optional<Font> fontForRow(PickerView&, int row, int component) { return std::nullopt; }
};

// Wheels of rows side by side, the selected row of each in the middle band.
// Dragging a wheel turns it a row per row height and selects where it
// stops; tapping a row above or below the band selects that row. The
// delegate hears of each selection made by the user.
class PickerView : public View {
public:
    static constexpr double kDefaultRowHeight = 32;

    explicit PickerView(const Rect& frame = Rect(0, 0, 320, 216));

    void setDataSource(std::weak_ptr<PickerViewDataSource> d) { dataSource_ = std::move(d); reloadAllComponents(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); reloadAllComponents(); }
    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return static_cast<int>(rows_.size()); }
    int numberOfRowsInComponent(int component) const;
    // Moves the wheel without telling the delegate.
    void selectRow(int row, int component, bool animated = false);
    // -1 for a component without rows.
    int selectedRowInComponent(int component) const;
    double rowHeightForComponent(int component) const;
    // The component's column, in this view's coordinates.
    Rect rectForComponent(int component) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    int componentAt(Point p) const;
    void choose(int component, int row);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<int> rows_;
    std::vector<int> selected_;
    int trackComponent_ = -1;
    double dragStartY_ = 0;
    double dragOffset_ = 0;
    bool moved_ = false;
};

}  // namespace ui
