#pragma once

// The main stage: the list of flows. Back and enter show the main view; close
// closes the screen; play presents the playback screen; a flow choice starts
// the chain in the converting stage. Main thread.

#include "Classes/sharing/screen/KxSharingCommonState.h"

class KxSharingMainState : public KxSharingCommonState {
public:
    void onAction(long action, const KxUiStateObject& object, KxUiState* from) override;
    std::string description() const override { return "KxSharingMainState"; }
};
