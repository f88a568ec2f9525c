/*
 * Routes each line to the context's sink, else to its log file, else to standard error. One
 * process-wide mutex is held while the line is handed over, so a sink must not log from inside its
 * own call: the mutex is not recursive.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/foundation/Context.h"
#include "platform/foundation/LogFile.h"

namespace foundation {
namespace {
std::mutex gLogMutex;

// `counted`: a warning or an error, not a line of detail.
void writeLine(const std::string& line, bool counted) {
    auto sink = Context::current().find<Log::Sink>();
    std::shared_ptr<LogFile> file;
    if (!sink || !*sink) file = Context::current().find<LogFile>();
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (sink && *sink) {
        (*sink)(line);
        return;
    }
    if (file) {
        file->write(line, counted);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}
}  // namespace

void Log::write(const std::string& line) { writeLine(line, true); }

void Log::debug(const std::string& line) {
    const char* on = std::getenv(kDebugVariable);
    // A variable that is set but empty counts as off, like "0". With "1" the line takes write()'s
    // route, uncounted.
    if (on && *on && std::strcmp(on, "0") != 0) return writeLine(line, false);
    auto sink = Context::current().find<Log::Sink>();
    if (!sink || !*sink) return;
    std::lock_guard<std::mutex> lock(gLogMutex);
    (*sink)(line);
}

void Log::setSink(Sink sink) {
    Context::current().provide<Log::Sink>(sink ? std::make_shared<Sink>(std::move(sink)) : nullptr);
}

}  // namespace foundation
