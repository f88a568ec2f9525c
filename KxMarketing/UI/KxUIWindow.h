#pragma once

#include "platform/ui/Window.h"

// A window whose make-key-and-visible step only makes it the key window and
// then shows it.
class KxUIWindow : public ui::Window {
public:
    using ui::Window::Window;
    void makeKeyAndVisible() override;
};
