#pragma once

// The on-screen keyboard. It shows while a text field or text view is the
// key window's first responder and hides when none is; the window posts the
// notifications below (object: the window) just before it does, with the
// keyboard's rectangle. Main thread.

#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

namespace ui {

class Keyboard {
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    // userInfo keys: the keyboard's bounds [0, 0, w, h], its frame in window
    // coordinates [x, y, w, h] and the length of its slide in seconds.
    static constexpr const char* kBoundsUserInfoKey = "UIKeyboardBoundsUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
    static constexpr double kAnimationDuration = 0.25;

    // The keyboard's size for the status bar's orientation: in portrait as
    // wide as the screen's shorter side and 216 points high on phones, 264 on
    // tablets; in landscape as wide as the longer side and 162 points high on
    // phones, 352 on tablets (phone 320x216 / 480x162, tablet 768x264 /
    // 1024x352).
    static Size size(InterfaceOrientation orientation);
    // The keyboard of the current status-bar orientation along the bottom
    // of a window of `windowBounds`.
    static Rect frameInWindow(const Rect& windowBounds);
    // A rectangle [x, y, w, h] of a user-info dictionary; the zero rectangle
    // when the value is missing or not four numbers.
    template <class Json>
    static Rect rectFromUserInfo(const Json& userInfo, const char* key) {
        if (!userInfo.is_object() || !userInfo.contains(key)) return {};
        const auto& v = userInfo[key];
        if (!v.is_array() || v.size() != 4) return {};
        for (const auto& n : v)
            if (!n.is_number()) return {};
        return Rect(v[0].template get<double>(), v[1].template get<double>(), v[2].template get<double>(),
                    v[3].template get<double>());
    }
};

}  // namespace ui
