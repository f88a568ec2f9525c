#pragma once

// A view that writes down every touch it gets, in window points.

#include <string>
#include <vector>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace shelltest {

struct SeenTouch {
    char phase;  // 'b'egan, 'm'oved, 'e'nded, 'c'ancelled
    ui::Point at;
    double time;
};

class TouchLog : public ui::View {
public:
    using ui::View::View;
    std::vector<SeenTouch> seen;
    void touchesBegan(const ui::TouchSet& t, const ui::Event&) override { note('b', t); }
    void touchesMoved(const ui::TouchSet& t, const ui::Event&) override { note('m', t); }
    void touchesEnded(const ui::TouchSet& t, const ui::Event&) override { note('e', t); }
    void touchesCancelled(const ui::TouchSet& t, const ui::Event&) override { note('c', t); }
    std::string phases() const {
        std::string s;
        for (const auto& t : seen) s += t.phase;
        return s;
    }

private:
    void note(char phase, const ui::TouchSet& touches);
};

}  // namespace shelltest
