#pragma once

// A private X server (Xvfb) for the WebKit cases, started on first use and
// stopped when the test program ends. DISPLAY points at it.

#include <string>

namespace webtest {

// True when the server runs (started now or before); false when Xvfb is
// missing or did not come up.
bool startXvfb();

}  // namespace webtest
