/*
 * Builds three equal image buttons side by side and keeps one of them marked as selected. A tap
 * calls setSelectedSegmentIndex, the same way in as for code that changes the tab, so both store
 * the index, update the marks and send the event.
 */
#include "Classes/recording/gallery/KxMediaSegmentedControl.h"

#include <string>

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Image.h"

std::shared_ptr<KxMediaSegmentedControl> KxMediaSegmentedControl::create(const ui::Point& origin, bool tablet) {
    const std::string suffix = tablet ? "Ipad" : "";
    // The buttons take their images' size; without images a plain size.
    const ui::Size fallback = tablet ? ui::Size{150, 60} : ui::Size{75, 30};
    std::array<ui::ImagePtr, 3> normal, pressed;
    ui::Size size = fallback;
    for (int i = 0; i < 3; ++i) {
        const std::string base = "media-button-" + std::to_string(i + 1);
        normal[i] = ui::Image::named(base + suffix + ".png");
        pressed[i] = ui::Image::named(base + "-press" + suffix + ".png");
        // The first tab's normal image gives the size of all three buttons. Without it a phone
        // gets three 75 x 30 buttons in a 225 x 30 control.
        if (i == 0 && normal[i]) size = normal[i]->size();
    }
    auto control = std::make_shared<KxMediaSegmentedControl>(
        ui::Rect(origin.x, origin.y, size.width * 3, size.height));
    // The control owns its buttons and they own their handlers, so a strong pointer in a handler
    // would keep the control alive for good.
    std::weak_ptr<KxMediaSegmentedControl> weak = control;
    const char* titles[] = {"Top", "New", ""};
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<ui::Button>(ui::Rect(size.width * i, 0, size.width, size.height));
        if (normal[i]) b->setBackgroundImage(normal[i]);
        if (pressed[i]) {
            b->setBackgroundImage(pressed[i], ui::ControlState::Highlighted);
            b->setBackgroundImage(pressed[i], ui::ControlState::Selected);
        }
        if (*titles[i]) b->setTitle(foundation::localizedString(titles[i]));
        b->addTarget(ui::ControlEvent::TouchUpInside,
                     foundation::bindWeak(weak, [i](auto& c, ui::Control&) { c.setSelectedSegmentIndex(i); }));
        control->buttons_[i] = b;
        control->addSubview(b);
    }
    // Marked directly, not through the setter, so that creation sends no event; it matches the
    // index's initial 0.
    control->buttons_[0]->setSelected(true);
    return control;
}

void KxMediaSegmentedControl::setSelectedSegmentIndex(int index) {
    selectedSegmentIndex_ = index;
    if (index >= 0 && index < 3)
        for (int i = 0; i < 3; ++i) buttons_[i]->setSelected(i == index);
    // Sent last, so that a listener reads the new index and marks.
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}
