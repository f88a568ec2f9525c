#include "XvfbDisplay.h"

#include <cstdlib>

#include "support/VirtualDisplay.h"

namespace webtest {

bool startXvfb() {
    // Started on the first call, stopped when the test program ends.
    static const zbtest::VirtualDisplay display;
    if (display.name().empty()) return false;
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    return true;
}

}  // namespace webtest

// GTK, fontconfig and WebKit keep process-wide allocations until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3\nleak:libgdk-3\nleak:libwebkit2gtk\nleak:libjavascriptcoregtk\nleak:libglib-2.0\n"
           "leak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\nleak:libharfbuzz\n"
           "leak:libsoup\nleak:libdbus\nleak:libcairo\nleak:libX11\nleak:libEGL\nleak:libepoxy\nleak:libgstreamer\n";
}

