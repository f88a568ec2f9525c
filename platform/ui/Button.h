#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

// A button with a title, an image and a background image per control state
// (a state without its own falls back to Normal). The title is white in the
// 15-pt system font until set otherwise; the background image fills the
// bounds; image and title sit side by side in the content rectangle.
class Button : public Control {
public:
    explicit Button(const Rect& frame = {});

    void setTitle(const std::string& title, unsigned state = ControlState::Normal);
    std::string title(unsigned state = ControlState::Normal) const;
    void setTitleColor(Color c, unsigned state = ControlState::Normal);
    Color titleColor(unsigned state = ControlState::Normal) const;
    void setTitleShadowColor(Color c, unsigned state = ControlState::Normal);
    Color titleShadowColor(unsigned state = ControlState::Normal) const;
    void setImage(ImagePtr image, unsigned state = ControlState::Normal);
    ImagePtr image(unsigned state = ControlState::Normal) const;
    void setBackgroundImage(ImagePtr image, unsigned state = ControlState::Normal);
    ImagePtr backgroundImage(unsigned state = ControlState::Normal) const;

    std::string currentTitle() const { return title(state()); }
    ImagePtr currentImage() const { return image(state()); }
    ImagePtr currentBackgroundImage() const { return backgroundImage(state()); }

    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
    // Darkens the image and background while highlighted when the
    // highlighted state has no image of its own.
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }

    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const { return contentInsets_.inset(bounds); }
    virtual Rect titleRectForContentRect(const Rect& content) const;
    virtual Rect imageRectForContentRect(const Rect& content) const;

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    Size sizeThatFits(Size size) const override;

protected:
    void stateDidChange() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();
    Size titleSize() const;

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> titleShadowColors_;
    std::map<unsigned, ImagePtr> images_;
    std::map<unsigned, ImagePtr> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    bool adjustsImage_ = true;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace ui
