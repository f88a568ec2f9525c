#pragma once

// The `zibbo` command's run: the app (ZibboApp) started with the command's
// options, launched (first-run preparation when needed), served on the main
// run loop until the window closes, --seconds of app time pass or a signal
// asks, and ended through the terminate path; then its summary. With a
// display it shows the app in a desktop window with the microphone and the
// speaker, on the real clock; headless it runs on app time. Either way it can
// take the microphone from a WAV file, write the speaker to a WAV file and the
// window to PNG snapshots, play a script of touches and a recording. A launch
// URL given while another instance runs on the same home goes to that
// instance instead.
#include <optional>
#include <string>

#include "Classes/recording/RecordingScript.h"

class EndSignalPipe;

struct MainCommandOptions {
    bool headless = false;
    bool fast = false;
    bool noVideoEncoder = false;
    std::string home;
    std::string device = "iphone-retina";
    std::string config;
    std::string mic;
    std::string speaker;
    std::string snapshots;
    std::string out;
    std::string openUrl;
    std::string touches;
    std::optional<double> seconds;
    std::optional<RecordingScript::Span> record;
    std::string exportDir;
};

// Runs the app; answers the command's exit status (0: launched, and the
// microphone, speaker, recording and summary file did what was asked; 1:
// not, and the summary's "exit status" line says why, or the app could not
// start; 2: a bad option value found only now, such as a malformed touch
// script). An interrupt or termination request that `signals` took, before
// the run or during it, ends the run through the terminate path; one that
// comes once the summary is out ends the process with the summary's status.
int runMainCommand(const MainCommandOptions& o, EndSignalPipe& signals);
