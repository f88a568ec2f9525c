#pragma once

// The grown-up check in front of child-mode changes, outside links and
// outside videos: three number words from "Zero" to "Five" over a keypad
// with the digits 0 to 5. Typing the three matching digits passes; a wrong
// third digit, the close button or a touch on the dimmed area outside the
// dialog fails. The gate answers once and only reports the answer to its
// delegate, which removes it; after the answer its keys, its close button
// and its background do nothing. A gate whose delegate is gone answers
// nobody, so nothing is changed on its behalf.
//
// The creator sets the frame and the delegate, then calls viewSetUp().
// Create it with std::make_shared. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/UI/KxLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NamedTouchTargets.h"
#include "platform/ui/View.h"

class KxParentalGateView;

// Told the gate's answer. The gate calls the one-argument failure when the
// delegate answers it, else the plain one when it answers that, else
// nothing.
class KxParentalGateViewDelegate {
public:
    virtual ~KxParentalGateViewDelegate() = default;
    virtual void gateWaySuccess() {}
    // The gate tells a wrong entry (numbersDidNotMatch) from a close.
    virtual void gateWayFailiure(KxParentalGateView& gate) {}
    virtual void gateWayFailiure() {}
    virtual bool answersGateWayFailiureWithGate() const { return false; }
    virtual bool answersGateWayFailiure() const { return false; }
};

class KxParentalGateView : public ui::View, public ui::NamedTouchTargets {
public:
    // Where the words' digits come from: an optional hook in the app context
    // (tests install one); without it a uniform draw from 0 to 5 of an
    // engine seeded by foundation::randomSeed(). A digit outside 0..5 gives no word, and a
    // gate without three words never passes.
    class DigitSource {
    public:
        virtual ~DigitSource() = default;
        virtual int nextDigit() = 0;
    };

    static constexpr int kWordCount = 3;
    static constexpr int kLargestDigit = 5;
    static constexpr double kBackgroundAlpha = 40.0 / 255;
    static constexpr double kDialogWidth = 320, kDialogHeight = 400, kDialogHeightCompact = 320;
    static constexpr double kKeyGap = 20, kKeyGapCompact = 8, kKeySpacing = 19;
    // Touch-target names (pointForTouchTarget): "gate solve" is the key of
    // the next word, "gate wrong" a key that does not match it, "gate close"
    // the close button, "gate key N" the key of digit N.
    static constexpr const char* kTargetSolve = "gate solve";
    static constexpr const char* kTargetWrong = "gate wrong";
    static constexpr const char* kTargetClose = "gate close";
    static constexpr const char* kTargetKeyPrefix = "gate key ";

    explicit KxParentalGateView(const ui::Rect& frame = {});

    // Builds the gate inside the current frame.
    void viewSetUp();
    // Three words (they may repeat), kept as generatedNumbers; answers them
    // joined by two blanks.
    std::string generateRandomizedNumbersString();
    // One word of a drawn digit; none for a digit outside 0..5.
    std::optional<std::string> getRundomNumber();
    // Hides the clear button and empties the entered digits.
    void clearNumbers();
    // A key was pressed: its digit is entered, up to three.
    void btnPressed(ui::Button& key);
    // With three digits entered: passes or fails.
    void numberEntered();
    // True only for three generated words and three digits, each the digit
    // of the word at its place.
    bool doesNumbersMatchWords(const std::vector<std::string>& digits) const;
    void numbersMatch();
    // Fails the check (the close button, the background and a wrong entry).
    void closePressed();

    // The digits entered so far, in order.
    std::vector<std::string> enteredDigits() const;
    // The digits of the generated words (the right answer), in order.
    const std::vector<int>& generatedDigits() const { return generatedDigits_; }
    // Whether the gate gave its answer.
    bool isAnswered() const { return answered_; }

    // The gate of the key window on show (front-most), if any.
    static std::shared_ptr<KxParentalGateView> gateOnShow();
    // The key of a digit 0..5 (none before viewSetUp or for another digit).
    ui::Button* keyButton(int digit) const;
    // The window point of a named target while the gate is in a window.
    std::optional<ui::Point> pointForTouchTarget(const std::string& name) const override;

    // --- accessors ---
    std::shared_ptr<KxParentalGateViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxParentalGateViewDelegate> d) { delegate_ = std::move(d); }
    bool numbersDidNotMatch() const { return numbersDidNotMatch_; }
    void setNumbersDidNotMatch(bool v) { numbersDidNotMatch_ = v; }
    const std::vector<std::string>& generatedNumbers() const { return generatedNumbers_; }
    KxLabel* selectedNumbers() const { return selectedNumbers_.get(); }
    // Digit text -> word ("0" -> "Zero" .. "5" -> "Five", through the string
    // table).
    const std::map<std::string, std::string>& numbers() const { return numbers_; }
    ui::Button* clear() const { return clear_.get(); }
    // The parts of the built gate (none before viewSetUp).
    ui::Button* backgroundButton() const { return background_.get(); }
    ui::ImageView* dialog() const { return dialog_.get(); }
    ui::Button* closeButton() const { return close_.get(); }
    KxLabel* titleLabel() const { return title_.get(); }
    ui::ImageView* lineView() const { return line_.get(); }
    KxLabel* instructionLabel() const { return instruction_.get(); }
    KxLabel* wordsLabel() const { return words_.get(); }
    ui::ImageView* entryField() const { return field_.get(); }

private:
    int drawDigit();
    std::shared_ptr<ui::Button> makeButton(const ui::ImagePtr& background, const ui::Rect& frame);
    std::optional<ui::Point> centreInWindow(const ui::View* view) const;

    bool numbersDidNotMatch_ = false;
    std::weak_ptr<KxParentalGateViewDelegate> delegate_;
    std::vector<std::string> generatedNumbers_;
    std::vector<int> generatedDigits_;
    std::shared_ptr<KxLabel> selectedNumbers_;
    std::map<std::string, std::string> numbers_;
    std::shared_ptr<ui::Button> clear_;
    bool answered_ = false;

    std::shared_ptr<ui::Button> background_;
    std::shared_ptr<ui::ImageView> dialog_;
    std::shared_ptr<ui::Button> close_;
    std::shared_ptr<KxLabel> title_;
    std::shared_ptr<ui::ImageView> line_;
    std::shared_ptr<KxLabel> instruction_;
    std::shared_ptr<KxLabel> words_;
    std::shared_ptr<ui::ImageView> field_;
    std::vector<std::shared_ptr<ui::Button>> keys_;
};
