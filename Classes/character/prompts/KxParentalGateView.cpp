/*
 * Draws three digits, shows them as words and compares them with the digits typed on a keypad. The
 * text of the entry label is the only store of what was typed: keys append to it, the clear button
 * empties it, and the third digit triggers the comparison. Success and every kind of failure meet
 * at one flag, answered_, which is set before the delegate is called and makes later input do
 * nothing. viewSetUp must run first, since it fills the word table, draws the question and builds
 * the keys. Named touch targets are worked out from the same digits and entry.
 */
#include "Classes/character/prompts/KxParentalGateView.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "Classes/character/prompts/KxPromptArt.h"
#include "Classes/character/prompts/KxPromptTexts.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RandomSeed.h"
#include "platform/ui/Window.h"

using kxprompts::stretchAtCentre;

namespace {

// The index is the digit, and the English word is also the key for the string table, so order and
// spelling both matter.
const char* const kWords[] = {"Zero", "One", "Two", "Three", "Four", "Five"};

// The default digit source: a uniform draw from 0 to 5, one engine per app
// context, seeded by the foundation's seed (a repeatable run asks the same).
class SystemDigitSource : public KxParentalGateView::DigitSource {
public:
    int nextDigit() override { return draw_(engine_); }

private:
    std::mt19937_64 engine_{foundation::randomSeed()};
    std::uniform_int_distribution<int> draw_{0, KxParentalGateView::kLargestDigit};
};

// The dialog takes the touches that land on it, so that they never reach
// the background button under it.
class DialogImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override {}
    void touchesMoved(const ui::TouchSet&, const ui::Event&) override {}
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override {}
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override {}
};

void styleLabel(KxLabel& label, const ui::Font& font) {
    label.setFont(font);
    label.setTextColor(ui::Color::white());
    label.setShadowColor(ui::Color::black());
    label.setShadowOffset(ui::Size{0, 1});
    label.setTextAlignment(ui::TextAlignment::Center);
    label.setBackgroundColor(ui::Color::clear());
    label.setLineBreakMode(ui::LineBreakMode::WordWrap);
    label.setNumberOfLines(0);
}

// Font and text are set before the fitting, which needs both to find a size for the frame.
std::shared_ptr<KxLabel> makeLabel(const ui::Rect& frame, const std::string& text, const ui::Font& font) {
    auto label = std::make_shared<KxLabel>(frame);
    styleLabel(*label, font);
    label->setText(text);
    label->adjustFontSizeToFit();
    return label;
}

// Searches depth first and from the last subview to the first, because later subviews lie in
// front. A hidden view ends the search of its whole branch, so a gate inside a hidden overlay is
// not found. The view passed in is not itself tested as a gate.
std::shared_ptr<KxParentalGateView> findGate(ui::View& view) {
    if (view.isHidden()) return nullptr;
    const auto& subs = view.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto gate = std::dynamic_pointer_cast<KxParentalGateView>(*it); gate && !gate->isHidden()) return gate;
        if (auto gate = findGate(**it)) return gate;
    }
    return nullptr;
}

}  // namespace

KxParentalGateView::KxParentalGateView(const ui::Rect& frame) : ui::View(frame) {}

int KxParentalGateView::drawDigit() {
    auto& context = foundation::Context::current();
    // Looked up at every draw, so an installed source takes effect from the next digit on. The
    // default is kept by the context and carries on its sequence from gate to gate.
    if (auto source = context.find<DigitSource>()) return source->nextDigit();
    return context.object<SystemDigitSource>().nextDigit();
}

std::optional<std::string> KxParentalGateView::getRundomNumber() {
    int digit = drawDigit();
    if (digit < 0 || digit > kLargestDigit) return std::nullopt;
    // Recorded only after the range check, so a rejected digit leaves no trace. The word table
    // must be filled by now: looking up a missing key would insert an empty word.
    generatedDigits_.push_back(digit);
    return numbers_[std::to_string(digit)];
}

// Both lists are emptied first and then grow together, so place i of one belongs to place i of the
// other. Untranslated, the draws 3, 0, 3 give "Three  Zero  Three". The draws 3, 7, 1 give only
// two words, which doesNumbersMatchWords rejects because of their number.
std::string KxParentalGateView::generateRandomizedNumbersString() {
    generatedNumbers_.clear();
    generatedDigits_.clear();
    std::string shown;
    for (int i = 0; i < kWordCount; ++i) {
        std::optional<std::string> word = getRundomNumber();
        if (!word) continue;
        if (!shown.empty()) shown += "  ";
        shown += *word;
        generatedNumbers_.push_back(*word);
    }
    return shown;
}

std::shared_ptr<ui::Button> KxParentalGateView::makeButton(const ui::ImagePtr& background, const ui::Rect& frame) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBackgroundImage(background);
    return button;
}

// Builds from top to bottom, as most frames start where the part above ends; moving one part
// shifts those below it. The gate must already be owned by a shared_ptr, because shared_from_this
// is called here.
void KxParentalGateView::viewSetUp() {
    const double W = bounds().width(), H = bounds().height();
    // Only a phone-sized device with a frame wider than tall gets the lower dialog: 480 x 320 is
    // compact, 320 x 480 is not.
    const bool compact = !foundation::DeviceProfile::current().isTablet() && W > H;
    std::weak_ptr<KxParentalGateView> weak = std::static_pointer_cast<KxParentalGateView>(shared_from_this());

    numbers_.clear();
    // Has to come before the words label is made below, since drawing the question reads this
    // table.
    for (int d = 0; d <= kLargestDigit; ++d) numbers_[std::to_string(d)] = KxPromptTexts::localized(kWords[d]);

    background_ = makeButton(nullptr, ui::Rect(0, 0, W, H));
    background_->setBackgroundColor(ui::Color::black(kBackgroundAlpha));
    // The gate owns its buttons and the buttons own their actions; a strong reference in an action
    // would close that circle and keep the gate alive for good.
    background_->addTarget(ui::ControlEvent::TouchDown,
                           foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.closePressed(); }));

    ui::ImagePtr panel = ui::Image::named("general_popup.png");
    const double DW = kDialogWidth, DH = compact ? kDialogHeightCompact : kDialogHeight;
    dialog_ = std::make_shared<DialogImageView>(ui::Rect(0, 0, DW, DH));
    dialog_->setImage(stretchAtCentre(panel));
    dialog_->setCenter(ui::Point{W / 2, H / 2});
    dialog_->setUserInteractionEnabled(true);

    ui::ImagePtr closeImage = ui::Image::named("about_close_button.png");
    ui::Size cs = ui::sizeOf(closeImage);
    close_ = makeButton(closeImage, ui::Rect(DW - cs.width - 5, 5, cs.width, cs.height));
    close_->addTarget(ui::ControlEvent::TouchDown,
                      foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.closePressed(); }));

    title_ = makeLabel(ui::Rect(30, 20, DW - 60, 50), KxPromptTexts::localized("For Grownups"),
                       ui::Font::boldSystemFont(25));

    ui::ImagePtr lineImage = ui::Image::named("popup_lineSplitter.png");
    ui::Size ls = ui::sizeOf(lineImage);
    // The splitter takes the natural width of the panel picture, not the dialog's width, and is
    // centred: a 300 point picture gives x = (320 - 300) / 2 = 10.
    double lineWidth = ui::sizeOf(panel).width;
    line_ = std::make_shared<ui::ImageView>(ui::Rect((DW - lineWidth) / 2, title_->frame().maxY(), lineWidth, ls.height));
    line_->setImage(stretchAtCentre(lineImage));

    instruction_ = makeLabel(ui::Rect(30, line_->frame().maxY(), DW - 60, compact ? 40 : 60),
                             KxPromptTexts::localized("Enter the numbers below:"), ui::Font::systemFont(20));

    // Making this label also draws the question, so each run of viewSetUp replaces the expected
    // answer.
    words_ = makeLabel(ui::Rect(62, instruction_->frame().maxY(), DW - 124, compact ? 30 : 40),
                       generateRandomizedNumbersString(), ui::Font::boldSystemFont(28));

    ui::ImagePtr fieldImage = ui::Image::named("parental_textfield.png");
    ui::Size fs = ui::sizeOf(fieldImage);
    // Rounded down so that a strip is left to stretch: a width of 41 gives caps of 19 and a middle
    // of 3. Widths under 2 would give a negative cap, which is raised to 0 below.
    double cap = std::floor(fs.width / 2 - 1);
    field_ = std::make_shared<ui::ImageView>(
        ui::Rect(62, words_->frame().maxY(), words_->frame().width(), fs.height));
    if (fieldImage)
        field_->setImage(fieldImage->resizableImage(ui::EdgeInsets{0, std::max(0.0, cap), 0, std::max(0.0, cap)},
                                                    ui::ResizingMode::Stretch));

    selectedNumbers_ = makeLabel(field_->frame(), "", ui::Font::boldSystemFont(28));
    // The clear button is a child of this label and gets touches only if the label accepts them.
    selectedNumbers_->setUserInteractionEnabled(true);

    ui::ImagePtr clearImage = ui::Image::named("input_clear_btn.png");
    ui::Size ks = ui::sizeOf(clearImage);
    // The label's bounds, not its frame, because the clear button is placed inside the label: at
    // its right edge, centred in height.
    ui::Size ss = selectedNumbers_->bounds().size;
    clear_ = makeButton(clearImage, ui::Rect(ss.width - ks.width, (ss.height - ks.height) * 0.5, ks.width, ks.height));
    clear_->addTarget(ui::ControlEvent::TouchDown,
                      foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.clearNumbers(); }));
    clear_->setExclusiveTouch(true);
    clear_->setHidden(true);

    ui::ImagePtr keyImage = ui::Image::named("square_btn.png");
    ui::Size key = ui::sizeOf(keyImage);
    const double gap = compact ? kKeyGapCompact : kKeyGap;
    const ui::Rect sf = selectedNumbers_->frame();
    keys_.clear();
    for (int d = 0; d <= kLargestDigit; ++d) {
        // Two rows of three, 0 to 2 above 3 to 5. With 40 point keys in compact layout, digit 4 is
        // column 1, row 1: x = 62 + 59 = 121, and y = the entry's bottom + 8 + 48.
        int column = d % 3, row = d / 3;
        ui::Rect frame(sf.x() + column * (key.width + kKeySpacing), sf.maxY() + gap + row * (key.height + gap),
                       key.width, key.height);
        auto button = makeButton(keyImage, frame);
        // The title is more than decoration: btnPressed reads the digit from it, so it must stay
        // the plain number.
        button->setTitle(std::to_string(d));
        button->setTitleColor(ui::Color::black());
        button->titleLabel()->setFont(ui::Font::boldSystemFont(20));
        button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
        button->setExclusiveTouch(true);
        button->addTarget(ui::ControlEvent::TouchDown, foundation::bindWeak(weak, [](auto& self, ui::Control& sender) {
                              self.btnPressed(static_cast<ui::Button&>(sender));
                          }));
        // Stored in digit order, because keyButton uses the digit as the index.
        keys_.push_back(button);
    }

    addSubview(background_);
    // The dialog is a child of the background button, which is why it has to swallow touches
    // itself: otherwise one on the dialog could close the gate.
    background_->addSubview(dialog_);
    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{close_, title_, line_, instruction_, words_, field_,
                                                                   selectedNumbers_})
        dialog_->addSubview(v);
    for (const auto& k : keys_) dialog_->addSubview(k);
    selectedNumbers_->addSubview(clear_);
}

// Emptying the label is enough to start over, as the count of entered digits is taken from its
// text. Once the gate has answered, the entry stays as it was.
void KxParentalGateView::clearNumbers() {
    if (answered_ || !selectedNumbers_) return;
    if (clear_) clear_->setHidden(true);
    selectedNumbers_->setText("");
}

std::vector<std::string> KxParentalGateView::enteredDigits() const {
    std::vector<std::string> digits;
    if (!selectedNumbers_) return digits;
    // Reading by blanks undoes the spacing added by btnPressed: "4  1  " gives "4" and "1", and
    // the trailing blanks give no extra piece.
    std::istringstream in(selectedNumbers_->text());
    for (std::string piece; in >> piece;) digits.push_back(piece);
    return digits;
}

void KxParentalGateView::btnPressed(ui::Button& key) {
    if (answered_ || !selectedNumbers_) return;
    if (clear_) clear_->setHidden(false);
    // Counted before appending, so a fourth digit can never get into the entry.
    if (enteredDigits().size() >= static_cast<size_t>(kWordCount)) return;
    // The blanks separate the digits for enteredDigits as well as for the eye; without them "4"
    // and "1" would be read back as one piece.
    selectedNumbers_->setText(selectedNumbers_->text() + key.title() + "  ");
    selectedNumbers_->adjustFontSizeToFit();
    numberEntered();
}

void KxParentalGateView::numberEntered() {
    if (answered_) return;
    std::vector<std::string> digits = enteredDigits();
    if (digits.size() < static_cast<size_t>(kWordCount)) return;
    if (doesNumbersMatchWords(digits)) {
        numbersMatch();
    } else {
        // Set before closePressed, so the delegate can already tell a wrong entry from a plain
        // close while it handles the failure.
        numbersDidNotMatch_ = true;
        closePressed();
    }
}

// Compares digits rather than words, so translation has no influence. Order counts: for 3, 0, 3
// the entry 3, 3, 0 fails. The size checks also fail a question that came out short.
bool KxParentalGateView::doesNumbersMatchWords(const std::vector<std::string>& digits) const {
    const size_t n = kWordCount;
    if (generatedNumbers_.size() != n || generatedDigits_.size() != n || digits.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (digits[i] != std::to_string(generatedDigits_[i])) return false;
    return true;
}

void KxParentalGateView::numbersMatch() {
    if (answered_) return;
    // Set before the delegate runs, so a close or key press caused by its handling cannot produce
    // a second answer.
    answered_ = true;
    // The delegate usually removes the gate in this call; the extra reference keeps it alive until
    // the method returns.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->gateWaySuccess();
}

void KxParentalGateView::closePressed() {
    if (answered_) return;
    // Counts as answered even when the delegate is gone or answers neither form of failure; the
    // gate then stays inert.
    answered_ = true;
    auto keep = shared_from_this();
    auto d = delegate_.lock();
    if (!d) return;
    if (d->answersGateWayFailiureWithGate())
        d->gateWayFailiure(*this);
    else if (d->answersGateWayFailiure())
        d->gateWayFailiure();
}

std::shared_ptr<KxParentalGateView> KxParentalGateView::gateOnShow() {
    ui::Window* window = ui::Application::shared().keyWindow();
    return window ? findGate(*window) : nullptr;
}

ui::Button* KxParentalGateView::keyButton(int digit) const {
    // Also covers the time before viewSetUp, when there are no keys and each digit is out of
    // range.
    if (digit < 0 || digit >= static_cast<int>(keys_.size())) return nullptr;
    return keys_[static_cast<size_t>(digit)].get();
}

std::optional<ui::Point> KxParentalGateView::centreInWindow(const ui::View* view) const {
    if (!view || !window()) return std::nullopt;
    return view->convertPointToView(view->bounds().center(), nullptr);
}

std::optional<ui::Point> KxParentalGateView::pointForTouchTarget(const std::string& name) const {
    if (name == kTargetClose) return centreInWindow(close_.get());
    // The number of digits already entered is the place of the next expected one, so asking again
    // after each press walks through the answer.
    const size_t next = enteredDigits().size();
    if (name == kTargetSolve || name == kTargetWrong) {
        if (next >= generatedDigits_.size()) return std::nullopt;
        int right = generatedDigits_[next];
        // The next digit up, wrapping round at the end: 2 gives 3, and 5 gives 0. The result is
        // always an existing key and never the right one.
        return centreInWindow(keyButton(name == kTargetSolve ? right : (right + 1) % (kLargestDigit + 1)));
    }
    const std::string prefix = kTargetKeyPrefix;
    // Exactly one character may follow the prefix. "gate key 4" finds a key; "gate key 7" gets
    // past this test, but keyButton has none for it.
    if (name.size() == prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0) {
        char c = name.back();
        if (c >= '0' && c <= '9') return centreInWindow(keyButton(c - '0'));
    }
    return std::nullopt;
}
