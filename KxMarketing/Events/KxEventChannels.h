#pragma once

// Connects the event channels to the grid client below them: the grid's
// load sequence starts the run's session (the session count, which starts
// both channels), its requests mark the rewarded push of the session, and
// its failed loads are reported for the waiting news item. The channels
// observe the grid's notices from the moment the shared object exists; the
// app makes it at start-up, before the grid load sequence.
#include <memory>

#include "platform/foundation/NotificationCenter.h"

class KxEventChannels {
public:
    KxEventChannels();
    KxEventChannels(const KxEventChannels&) = delete;
    KxEventChannels& operator=(const KxEventChannels&) = delete;

    // The current app context's channels, made (and observing) on first use.
    static KxEventChannels& sharedChannels();

private:
    // Only the object the current context finds answers: channels of a
    // context's own hide those of the context it was made over.
    bool isCurrent() const;

    foundation::ObserverToken sessionStart_;
    foundation::ObserverToken rewardedPush_;
    foundation::ObserverToken newsError_;
};
