#pragma once

// The skinned buttons of the sharing views: a flow button (cream plate,
// dark title, optional icon at the left) and the Play style (the orange
// plate stretched to 1.7 times its width plus 14 on phones, 1.4 times plus 22
// on tablets, white upper-case title). A missing image gives a zero size.
// Main thread.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

class KxSharingButtonFactory {
public:
    static std::shared_ptr<ui::Button> buttonWithText(const std::string& text, bool isPlay, bool isSpecial);
    static std::shared_ptr<ui::Button> buttonWithText(const std::string& text, ui::ImagePtr icon, bool isPlay,
                                                      bool isSpecial);
    // The icon loaded by name; not Play, not special.
    static std::shared_ptr<ui::Button> buttonWithText(const std::string& text, const std::string& iconName);
    // The icon loaded by name; Play style, not special.
    static std::shared_ptr<ui::Button> playButtonWithText(const std::string& text, const std::string& iconName);

    // The tag of the icon's image view inside a button.
    static constexpr int kIconTag = 0x1c0;
};
