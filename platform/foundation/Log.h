#pragma once

#include <functional>
#include <string>

namespace foundation {

// The system log: diagnostic lines that carry no behaviour. Each line goes
// to standard error unless a sink is installed in the current app context
// (tests capture lines so).
// Thread-safe; lines are never interleaved.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    static void write(const std::string& line);
    // A line for whoever debugs the app, never for its user: it goes to an
    // installed sink only, never to standard error.
    static void debug(const std::string& line);
    // An empty sink restores standard error.
    static void setSink(Sink sink);
};

}  // namespace foundation
