#pragma once

// The older gallery's three tabs as image buttons ("Top", "New" and the
// user's own list). Selecting a tab marks its button and sends the
// value-changed event. Main thread only.

#include <array>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"

class KxMediaSegmentedControl : public ui::Control {
public:
    static std::shared_ptr<KxMediaSegmentedControl> create(const ui::Point& origin, bool tablet);

    int selectedSegmentIndex() const { return selectedSegmentIndex_; }
    // 0, 1 or 2 marks that button selected and the others not; any index
    // sends the value-changed event.
    void setSelectedSegmentIndex(int index);

    ui::Button* btn1() const { return buttons_[0].get(); }
    ui::Button* btn2() const { return buttons_[1].get(); }
    ui::Button* btn3() const { return buttons_[2].get(); }

    explicit KxMediaSegmentedControl(const ui::Rect& frame) : ui::Control(frame) {}

private:
    std::array<std::shared_ptr<ui::Button>, 3> buttons_;
    int selectedSegmentIndex_ = 0;
};
