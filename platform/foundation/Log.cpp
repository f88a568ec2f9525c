#include "platform/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/foundation/Context.h"

namespace foundation {
namespace {
std::mutex gLogMutex;
}  // namespace

void Log::write(const std::string& line) {
    auto sink = Context::current().find<Log::Sink>();
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (sink && *sink) {
        (*sink)(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Log::debug(const std::string& line) {
    const char* on = std::getenv(kDebugVariable);
    if (on && *on && std::strcmp(on, "0") != 0) return write(line);
    auto sink = Context::current().find<Log::Sink>();
    if (!sink || !*sink) return;
    std::lock_guard<std::mutex> lock(gLogMutex);
    (*sink)(line);
}

void Log::setSink(Sink sink) {
    Context::current().provide<Log::Sink>(sink ? std::make_shared<Sink>(std::move(sink)) : nullptr);
}

}  // namespace foundation
