#pragma once

// The after-publish stage: opens link sharing when the flow has a link to
// share, else shows the result and returns to the main stage 2.0 s later (or
// at once on close, or at once for a flow without a publishing view). Main
// thread; the delayed call holds the state weakly and dies with it.

#include "Classes/sharing/screen/KxSharingCommonState.h"
#include "platform/foundation/RunLoop.h"

class KxSharingAfterPublishState : public KxSharingCommonState, private foundation::RunLoopTarget {
public:
    static constexpr double kAutoCloseDelay = 2.0;

    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingAfterPublishState"; }

    // Back to the main stage while this state is still entered.
    void afterAutoCloseDelay();
    bool hasPendingAutoClose() const;
};
