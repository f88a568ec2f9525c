#pragma once

// The sharing main view's hooks filled by the app's pop-ups: the year-of-
// birth gate (KxAgeScreeningView, with the sharing views' Photos button) and
// the rate dialog (KxRateApp). Installed in the app context at launch, where
// sharing and the pop-ups are both in reach. Main thread.

#include "platform/foundation/Context.h"

class KxPromoSharingHooks {
public:
    // Provides KxSharingAgeGate and KxSharingRateDialog unless the context
    // already has them.
    static void install(foundation::Context& context);
};
