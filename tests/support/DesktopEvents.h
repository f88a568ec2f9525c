#pragma once

// Mouse input as the desktop reports it to SDL, pushed onto SDL's event
// queue for a desktop window under test.
#include <SDL2/SDL.h>

namespace zbtest {

// A left-button press (SDL_MOUSEBUTTONDOWN) or release (SDL_MOUSEBUTTONUP)
// at window pixels (x, y).
inline void pushMouseButton(Uint32 type, unsigned windowId, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

}  // namespace zbtest
