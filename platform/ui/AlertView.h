#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int index) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView&, int index) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int index) {}
};

enum class AlertViewStyle { Default, PlainTextInput, SecureTextInput };

// A modal message with a title, a message and buttons (the cancel button
// first, then the others in order). Shown on top of the key window, dimming
// it; it keeps itself alive while shown and is listed among the open alerts,
// where a test (or script) can press its buttons.
class AlertView : public View {
public:
    AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; setNeedsLayout(); }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; setNeedsLayout(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The text field of an input style (index 0), else null.
    TextField* textFieldAtIndex(int index) const { return index == 0 ? field_.get() : nullptr; }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int firstOtherButtonIndex() const { return cancelIndex_ == 0 ? (numberOfButtons() > 1 ? 1 : -1) : 0; }

    void show();
    bool isVisible() const { return visible_; }
    // A press of the button: the delegate hears of the click, then the alert
    // goes away with that index.
    void pressButton(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    // The alerts shown and not yet dismissed, oldest first.
    static std::vector<std::shared_ptr<AlertView>> openAlerts();
    static std::shared_ptr<AlertView> topAlert();
    // Presses the first button with this title on the newest alert; false
    // when there is no such alert or button.
    static bool pressButtonTitled(const std::string& title);
    // The window point at the middle of the first button with this title,
    // where a finger would press it; none without such a button or while
    // the alert is not in a window.
    std::optional<Point> pointForButtonTitled(const std::string& title);

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    Rect panelRect() const;

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::shared_ptr<TextField> field_;
    int cancelIndex_ = -1;
    bool visible_ = false;
    AlertViewStyle style_ = AlertViewStyle::Default;
};

}  // namespace ui
