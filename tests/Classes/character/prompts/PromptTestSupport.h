#pragma once

// Set-up shared by the prompt tests: the skins as resources, a key window,
// the gate's digits injected, a recording gate delegate, and taps in window
// points. Snapshots go to ZB_UI_SNAPSHOT_DIR when it names a folder.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Classes/character/prompts/KxParentalGateView.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "support/SkinTestSupport.h"
#include "platform/foundation/Context.h"
#include "platform/ui/Window.h"
#include "tools/skins/Skins.h"  // the resources: SkinTestSupport draws the skins

namespace prompttest {

// Hands out the given digits in turn (then 0).
class FixedDigits : public KxParentalGateView::DigitSource {
public:
    explicit FixedDigits(std::vector<int> digits) : digits_(digits.begin(), digits.end()) {}
    int nextDigit() override {
        if (digits_.empty()) return 0;
        int d = digits_.front();
        digits_.pop_front();
        return d;
    }

private:
    std::deque<int> digits_;
};

// Writes down every answer: "pass", "fail(gate, wrong)" / "fail(gate,
// close)" for the one-argument form, "fail" for the plain one.
class GateRecorder : public KxParentalGateViewDelegate {
public:
    GateRecorder(bool withGate, bool plain) : withGate_(withGate), plain_(plain) {}
    void gateWaySuccess() override { calls.push_back("pass"); }
    void gateWayFailiure(KxParentalGateView& gate) override {
        calls.push_back(gate.numbersDidNotMatch() ? "fail(gate, wrong)" : "fail(gate, close)");
    }
    void gateWayFailiure() override { calls.push_back("fail"); }
    bool answersGateWayFailiureWithGate() const override { return withGate_; }
    bool answersGateWayFailiure() const override { return plain_; }
    std::vector<std::string> calls;

private:
    bool withGate_, plain_;
};

class PromptTest : public skintest::SkinTest {
protected:
    void SetUp() override {
        skintest::SkinTest::SetUp();
        ui::Image::clearNamedCache();
        makeWindow();
    }

    // The words' digits of the next gates.
    void injectDigits(std::vector<int> digits) {
        foundation::Context::current().provide<KxParentalGateView::DigitSource>(
            std::make_shared<FixedDigits>(std::move(digits)));
    }
    // A gate of the portrait screen on an overlay, its slide-up over.
    std::shared_ptr<KxParentalGateView> showGate(std::weak_ptr<KxParentalGateViewDelegate> delegate) {
        ui::Size s = ui::Screen::bounds().size;
        auto gate = std::make_shared<KxParentalGateView>(ui::Rect(0, 0, s.width, s.height));
        gate->setDelegate(std::move(delegate));
        gate->viewSetUp();
        KxVeilpane::initAndAddToKeyWindow()->addSubviewAndCenterIt(gate, [] {});
        settle();
        return gate;
    }
    static void settle() { foundation::RunLoop::main().runFor(KxVeilpane::kAnimationDuration + 0.05); }

    static ui::Point centreInWindow(const ui::View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }
    void tap(ui::Point p) {
        window_->touchDown(p);
        window_->touchUp(p);
    }
    void tapView(const ui::View& v) { tap(centreInWindow(v)); }
    void pressKeys(KxParentalGateView& gate, const std::vector<int>& digits) {
        for (int d : digits) tapView(*gate.keyButton(d));
    }
};

}  // namespace prompttest
