#pragma once

// The rate dialog's pop-up spacing: the user default "popupTime" (seconds
// since 2001) of the last pop-up alert. The dialog itself comes later.
// Main thread only.

class KxRateApp {
public:
    static constexpr const char* kPopupTimeDefaultsKey = "popupTime";
    static constexpr double kPopupInterval = 64800;

    // YES when "popupTime" is below 100 or more than 64800 s in the past.
    static bool canShowPopUpAlert();
    // Now, under "popupTime".
    static void resetPopUpAlertTime();
};
