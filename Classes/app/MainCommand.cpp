#include "Classes/app/MainCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "Classes/app/MainCommandSession.h"
#include "Classes/shell/LaunchUrlChannel.h"
#include "Classes/shell/TouchScript.h"
#include "platform/audio/WavFile.h"
#include "platform/web/WebView.h"

namespace {

// How long the end waits for WebKit's processes; they take a fraction of a
// second.
constexpr double kWebProcessesGraceSeconds = 10;

// Why `path` cannot be the microphone file, as the user is told; none when
// it is a regular file whose WAV header the microphone reads (or no file
// was named).
std::optional<std::string> microphoneFileProblem(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            // Read now, not when the microphone first opens: a short run, or
            // one whose first-start questions keep the microphone closed,
            // would end without having looked at it.
            if (auto header = audio::readWavInfo(path); header.isError())
                return "microphone file " + path + ": " + header.error().message;
            return std::nullopt;
        case std::filesystem::file_type::not_found:
            return "no microphone file " + path;
        case std::filesystem::file_type::directory:
            return "microphone file " + path + " is a folder";
        case std::filesystem::file_type::fifo:
            // Read as it plays, a pipe would hold the run up until its writer came.
            return "microphone file " + path + " is a pipe";
        case std::filesystem::file_type::none:
            // status() itself failed: a folder on the way that cannot be searched, a loop of links.
            return "microphone file " + path + " cannot be reached: " + ec.message();
        default:
            return "microphone file " + path + " is not a regular file";
    }
}

// The option values that can be checked before the app starts; an exit
// status when one is bad. The touch script is read whole here: a malformed
// line stops the command before the app starts.
std::optional<int> checkOptions(const MainCommandOptions& o, TouchScript& script) {
    if (auto problem = microphoneFileProblem(o.mic)) {
        std::fprintf(stderr, "zibbo: %s\n", problem->c_str());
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
    int status = 0;
    {
        MainCommandSession session(o, std::move(script), signals);
        status = session.run();
    }
    // With the app gone, so are its web views: WebKit's processes end, and
    // what they keep of the pages is written in the home before the command
    // ends (a script that copies or removes the home then finds it whole,
    // and another start on the home meets no writer of this run's).
    web::WebView::endWebProcesses(kWebProcessesGraceSeconds);
    return status;
}
