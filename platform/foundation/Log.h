#pragma once

#include <functional>
#include <string>

namespace foundation {

// The system log: diagnostic lines that carry no behaviour. Each line goes
// to an installed sink of the current app context (tests capture lines so),
// else to the log file installed there (LogFile::install; the launch
// installs one when it quiets standard error), else to standard error.
// Thread-safe; lines are never interleaved.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    static void write(const std::string& line);
    // A line of detail for whoever debugs the app, never for its user: it
    // goes to an installed sink only, never to standard error, unless the
    // environment sets ZIBBO_DEBUG_LOG (to anything but "0"): then it is
    // written as write() writes (to a log file as a line of detail).
    static void debug(const std::string& line);
    static constexpr const char* kDebugVariable = "ZIBBO_DEBUG_LOG";
    // An empty sink restores the log file or standard error.
    static void setSink(Sink sink);
};

}  // namespace foundation
