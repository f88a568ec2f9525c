#pragma once

// The sharing main view's hooks filled by the app's pop-ups: the year-of-
// birth gate (KxAgeScreeningView, with the sharing views' Photos button) and
// the rate dialog (KxRateApp), for the app context, where sharing and the
// pop-ups are both in reach. Main thread.

#include <memory>

#include "Classes/sharing/KxSharingHooks.h"

class KxPromoSharingHooks {
public:
    static std::shared_ptr<KxSharingAgeGate> ageGate();
    static std::shared_ptr<KxSharingRateDialog> rateDialog();
};
