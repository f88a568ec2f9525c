#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// Counts the app's sessions in the user default "kxer_sct" and, once per
// launch, starts the news-funnel channel and then the app-event channel.
// Class operations only; main thread.
class KxSessionCounter {
public:
    static constexpr const char* kCountKey = "kxer_sct";

    // 0 when never written.
    static std::int64_t getCount();
    static nlohmann::json getCountAsObject();
    // Re-arms the once-per-run guard and counts.
    static void increaseCountDidEnterForeground();
    // Once per run: remembers the session start, adds 1 to the count (saved
    // at once) and starts both event channels.
    static void increaseCount();
    // Milliseconds since this run's session start, "%.0f".
    static std::string getSessionDurationStringInMs();
};
