/*
 * Puts a modal alert over the key window and reports how it was closed. Button titles and button
 * views are parallel lists sharing one index, which is also what the delegate receives. show()
 * files the alert in a per-context list that keeps it alive; a press goes through pressButton() to
 * dismissWithClickedButtonIndex(), which tells the delegate, takes the view down and drops it from
 * the list. layoutSubviews() repeats the sums of panelRect(), so a change of spacing has to be
 * made in both.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/foundation/Context.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The alerts on screen, kept alive while shown; per app context.
struct OpenAlerts {
    std::vector<std::shared_ptr<AlertView>> list;
};

std::vector<std::shared_ptr<AlertView>>& open() { return foundation::Context::current().object<OpenAlerts>().list; }

constexpr double kPanelWidth = 270;
constexpr double kButtonHeight = 44;

}  // namespace

AlertView::AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : title_(title), message_(message), delegate_(std::move(delegate)) {
    setBackgroundColor(Color::black(0.4));
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::systemFont(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    addSubview(titleLabel_);
    addSubview(messageLabel_);
    // An empty cancel title adds no button: cancelIndex_ stays -1 and the other buttons start at
    // index 0 instead of 1.
    if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
    for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
}

AlertView::~AlertView() = default;

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    if (s == AlertViewStyle::Default) {
        if (field_) field_->removeFromSuperview();
        field_.reset();
    } else {
        // An existing field is reused, so going from plain to secure input keeps the same field;
        // only the Default style removes it.
        if (!field_) {
            field_ = std::make_shared<TextField>();
            field_->setBorderStyle(TextBorderStyle::Line);
            field_->setFont(Font::systemFont(13));
            addSubview(field_);
        }
        field_->setSecureTextEntry(s == AlertViewStyle::SecureTextInput);
    }
    setNeedsLayout();
}

// Buttons are only ever appended, so an index returned here, and the one captured by the handler
// below, stays valid for the alert's life.
int AlertView::addButtonWithTitle(const std::string& title) {
    int index = static_cast<int>(buttons_.size());
    buttons_.push_back(title);
    auto b = std::make_shared<Button>();
    b->setTitle(title);
    b->setTitleColor(Color::rgb(0, 0.48, 1.0));
    b->titleLabel()->setFont(index == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17));
    // The alert is found through the button: no hold on it, nothing left
    // dangling once it is gone.
    b->addTarget(ControlEvent::TouchUpInside, [index](Control& button) {
        if (auto* alert = dynamic_cast<AlertView*>(button.superview())) alert->pressButton(index);
    });
    buttonViews_.push_back(b);
    addSubview(b);
    setNeedsLayout();
    return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[index];
}

void AlertView::show() {
    if (visible_) return;
    Window* w = Application::shared().keyWindow();
    // shared_from_this() requires the alert to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    open().push_back(self);
    visible_ = true;
    // Without a key window the alert still counts as visible and is listed as open, so its buttons
    // can be pressed from code.
    if (w) {
        setFrame(w->bounds());
        w->addSubview(self);
    }
    setNeedsLayout();
}

void AlertView::pressButton(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    // Keeps the alert alive through the callbacks. If the click handler dismisses the alert
    // itself, the dismissal below finds visible_ false and returns, so the delegate is not told
    // twice.
    auto self = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    // The open list may hold the last other reference; this one lets the final callback run on a
    // living alert.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    // Cleared between the two callbacks: during "will dismiss" the alert is still visible and
    // listed, during "did dismiss" it is neither.
    visible_ = false;
    removeFromSuperview();
    auto& list = open();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

// Returns a copy, so a caller can dismiss alerts while walking through it.
std::vector<std::shared_ptr<AlertView>> AlertView::openAlerts() { return open(); }

std::shared_ptr<AlertView> AlertView::topAlert() { return open().empty() ? nullptr : open().back(); }

bool AlertView::pressButtonTitled(const std::string& title) {
    auto top = topAlert();
    if (!top) return false;
    for (int i = 0; i < top->numberOfButtons(); ++i) {
        if (top->buttons_[i] == title) {
            top->pressButton(i);
            return true;
        }
    }
    return false;
}

std::optional<Point> AlertView::pointForButtonTitled(const std::string& title) {
    Window* w = window();
    if (!w) return std::nullopt;
    // Button frames are set only in layoutSubviews(), so pending layout has to run before they are
    // read, for instance right after show().
    w->layoutIfNeeded();
    layoutIfNeeded();
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (buttons_[i] != title) continue;
        const Rect frame = buttonViews_[i]->frame();
        return convertPointToView(frame.center(), w);
    }
    return std::nullopt;
}

// Adds up the same blocks that layoutSubviews() places. With a title 20 high, a message 16 high
// and two buttons the height is 20 + 20 + 6 + 16 + 16 + 44 = 122; in a window of 320 by 480 the
// panel then starts at x 25, y 179.
Rect AlertView::panelRect() const {
    double inner = kPanelWidth - 32;
    double h = 20;
    if (!title_.empty()) h += text::measure(title_, titleLabel_->font(), inner, LineBreakMode::WordWrap).height + 6;
    if (!message_.empty()) h += text::measure(message_, messageLabel_->font(), inner, LineBreakMode::WordWrap).height;
    if (field_) h += 36;
    h += 16;
    int n = numberOfButtons();
    // Two buttons share one row; any other number is stacked, so three take 132.
    h += (n == 2 ? 1 : std::max(n, 0)) * kButtonHeight;
    Rect b = bounds();
    return Rect(b.midX() - kPanelWidth / 2, b.midY() - h / 2, kPanelWidth, h).integral();
}

void AlertView::layoutSubviews() {
    Rect p = panelRect();
    double inner = kPanelWidth - 32;
    double y = p.y() + 20;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    double th = title_.empty() ? 0 : text::measure(title_, titleLabel_->font(), inner, LineBreakMode::WordWrap).height;
    titleLabel_->setFrame(Rect(p.x() + 16, y, inner, th));
    y += th + (th > 0 ? 6 : 0);
    double mh =
        message_.empty() ? 0 : text::measure(message_, messageLabel_->font(), inner, LineBreakMode::WordWrap).height;
    messageLabel_->setFrame(Rect(p.x() + 16, y, inner, mh));
    y += mh;
    if (field_) {
        // A gap of 8, the field's 26 and 2 below it make up the 36 that panelRect() reserves.
        field_->setFrame(Rect(p.x() + 16, y + 8, inner, 26));
        y += 36;
    }
    y += 16;
    int n = numberOfButtons();
    if (n == 2) {
        // Side by side: cancel on the left.
        for (int i = 0; i < 2; ++i) buttonViews_[i]->setFrame(Rect(p.x() + i * kPanelWidth / 2, y, kPanelWidth / 2, kButtonHeight));
    } else {
        // Stacked in index order, which puts a cancel button given to the constructor at the top.
        for (int i = 0; i < n; ++i) buttonViews_[i]->setFrame(Rect(p.x(), y + i * kButtonHeight, kPanelWidth, kButtonHeight));
    }
}

// Paints just the panel; the dimming around it is the view's own background colour, and the texts
// and buttons are subviews.
void AlertView::draw(GraphicsContext& ctx, const Rect&) {
    ctx.saveState();
    ctx.setFillColor(Color::white(0.97));
    ctx.fillRect(panelRect());
    ctx.restoreState();
}

}  // namespace ui
