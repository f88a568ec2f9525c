#include "Classes/app/MainCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "Classes/app/MainCommandSession.h"
#include "Classes/shell/LaunchUrlChannel.h"
#include "Classes/shell/TouchScript.h"

namespace {

// The option values that can be checked before the app starts; an exit
// status when one is bad. The touch script is read whole here: a malformed
// line stops the command before the app starts.
std::optional<int> checkOptions(const MainCommandOptions& o, TouchScript& script) {
    std::error_code ec;
    if (!o.mic.empty() && !std::filesystem::is_regular_file(o.mic, ec)) {
        std::fprintf(stderr, "zibbo: no microphone file %s\n", o.mic.c_str());
        return 1;
    }
    if (!o.openUrl.empty()) {
        if (auto checked = LaunchUrlChannel::checkUrl(o.openUrl); checked.isError()) {
            std::fprintf(stderr, "zibbo: --open-url: %s\n", checked.error().message.c_str());
            return 2;
        }
    }
    if (!o.touches.empty()) {
        auto loaded = TouchScript::load(o.touches);
        if (!loaded) {
            std::fprintf(stderr, "zibbo: --touches %s: %s\n", o.touches.c_str(), loaded.error().message.c_str());
            return 2;
        }
        script = loaded.releaseValue();
    }
    return std::nullopt;
}

}  // namespace

int runMainCommand(const MainCommandOptions& o, EndSignalPipe& signals) {
    TouchScript script;
    if (auto status = checkOptions(o, script)) return *status;
    MainCommandSession session(o, std::move(script), signals);
    return session.run();
}
