#pragma once

// The "done" view the state machine shows for 2 s after a publish: the
// flow's logo and its done message, nothing else. Main thread.

#include <string>

#include "Classes/sharing/views/KxSharingMessageProgressCommonView.h"
#include "Classes/sharing/views/KxSharingStateViews.h"

class KxSharingAfterPublishView : public KxSharingMessageProgressCommonView, public KxSharingAfterPublishStateView {
public:
    bool answersToViewDidAppear() const override { return true; }
    void viewDidAppear() override { nudgeIdleTimer(); }
    void updateView(const KxSharingFlowPtr& flow) override;
    // "Unknown 'done' string ID: %@" outside the table.
    static std::string findDoneString(const KxSharingFlow& flow);
};
