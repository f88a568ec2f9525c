/*
 * Spaces out pop-up alerts by keeping the last one's time in the user defaults and comparing it
 * with the clock.
 */
#include "KxMarketing/News/KxRateApp.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr double kReferenceDate1970 = 978307200.0;
double now() { return foundation::Clock::now() - kReferenceDate1970; }
}  // namespace

bool KxRateApp::canShowPopUpAlert() {
    const double last = foundation::UserDefaults::standard().doubleForKey(kPopupTimeDefaultsKey);
    // A value below 100 counts as no earlier alert; 64800 s is 18 hours, and exactly 18 hours
    // still refuses.
    return last < 100 || now() - last > kPopupInterval;
}

void KxRateApp::resetPopUpAlertTime() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setDouble(now(), kPopupTimeDefaultsKey);
    defaults.synchronize();
}
