#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace foundation {
namespace {
std::mutex gMutex;
Log::Sink gSink;
}  // namespace

void Log::write(const std::string& line) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gSink) {
        gSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Log::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSink = std::move(sink);
}

}  // namespace foundation
