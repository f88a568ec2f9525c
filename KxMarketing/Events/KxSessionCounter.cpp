/*
 * Keeps the session count in the user defaults and the current run's start time in the app
 * context. increaseCount does the work behind a guard that a return to the foreground re-arms, and
 * getSessionDurationStringInMs measures from the start it recorded.
 */
#include "KxMarketing/Events/KxSessionCounter.h"

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"

namespace {

struct RunState {
    bool counted = false;
    // Stays 0 until increaseCount has run, so durations are meaningful only after that.
    double sessionStart = 0;
};

// Per app context; main thread only.
RunState& run() { return foundation::Context::current().object<RunState>(); }

}  // namespace

std::int64_t KxSessionCounter::getCount() { return foundation::UserDefaults::standard().integerForKey(kCountKey); }

nlohmann::json KxSessionCounter::getCountAsObject() { return getCount(); }

void KxSessionCounter::increaseCountDidEnterForeground() {
    run().counted = false;
    increaseCount();
}

void KxSessionCounter::increaseCount() {
    if (run().counted) return;
    // Set before the channels start, so a call back into increaseCount from them returns at once.
    run().counted = true;
    // Event items made while the channels start already read this time for their
    // "sessionDuration".
    run().sessionStart = foundation::Clock::now();
    auto& defaults = foundation::UserDefaults::standard();
    // Read and written as one step: instances starting together on one
    // home each count their start.
    defaults.update(kCountKey, [](const nlohmann::json& stored) {
        return nlohmann::json(foundation::UserDefaults::integerValue(stored) + 1);
    });
    // Saved before either channel starts and can report the new number.
    defaults.synchronize();
    KxEventReporting::startSession();
    KxEventManager::startSession();
}

std::string KxSessionCounter::getSessionDurationStringInMs() {
    // A start at 100.0 and a clock at 102.5 give "2500".
    return KxUtils::getDurationStringInMs(foundation::Clock::now() - run().sessionStart);
}

