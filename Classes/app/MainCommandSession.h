#pragma once

// One run of the `zibbo` command, from the start of the app to its summary:
// it owns the app (ZibboApp), the end-signal pipe, the channel that takes
// launch URLs from later starts on the same home, the desktop window, the
// scripts and observers of the run (snapshots, touches, screen journal,
// recording) and serves the main run loop until the window closes, the run's
// app time has passed or a signal asks (also one that came before the run
// started); then it ends the app through the terminate path and prints the summary (MainCommandSummary). Main thread
// only; one at a time.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/app/EndSignalPipe.h"
#include "Classes/app/MainCommand.h"
#include "Classes/app/MainCommandPlan.h"
#include "Classes/app/MainCommandSummary.h"
#include "Classes/shell/RunFolderLock.h"
#include "Classes/shell/TouchScript.h"

namespace audio {
class WavSink;
}
class DesktopSession;
class LaunchUrlChannel;
class OutsideUrls;
class PurrvoAppDelegate;
class RecordingScript;
class ScreenJournal;
class WindowSnapshots;
class ZibboApp;

class MainCommandSession {
public:
    // `script` is the run's touch script, read whole beforehand; `signals`
    // the process's end-signal pipe, installed before anything else ran,
    // which the run watches from its launch on.
    MainCommandSession(const MainCommandOptions& options, TouchScript script, EndSignalPipe& signals);
    ~MainCommandSession();
    MainCommandSession(const MainCommandSession&) = delete;
    MainCommandSession& operator=(const MainCommandSession&) = delete;

    // The whole run; answers the command's exit status (runMainCommand).
    int run();

private:
    // Starts the app; a launch URL goes to the instance already running on
    // its home when there is one. An exit status when the run ends here.
    std::optional<int> startApp();
    // Takes the run's output and snapshot folders for this run; an exit
    // status when another run has one of them.
    std::optional<int> holdFolders();
    // What the run needs in place before the launch: the output folder, the
    // outside-URL list when headless, the launch-URL channel.
    void prepare();
    // The delegate's launch, the desktop window, the scripts and observers.
    void launch();
    void startScripts();
    // Ends the waits for locks `seconds` of app time from now (the run's
    // seconds), unless asked again before.
    void endWaitsAfter(double seconds);
    // Serves the main run loop until the run ends.
    void serve();
    // Ends the scripts and the app, and reads what the run saw.
    void end();
    void readScreen();
    // Writes the summary to the output folder and prints it on the
    // command's original output (and why it could not be written on the
    // original error output); answers the exit status, which a signal from
    // then on no longer changes.
    int report();

    const MainCommandOptions& o_;
    const TouchScript script_;
    const MainCommandPlan plan_;
    EndSignalPipe& signals_;
    std::filesystem::path outDir_;
    std::vector<RunFolderLock> folderLocks_;  // held from the start until the summary is out
    std::unique_ptr<ZibboApp> zibbo_;
    std::shared_ptr<audio::WavSink> speaker_;
    std::shared_ptr<OutsideUrls> outsideUrls_;
    int savedStdout_ = -1;
    int savedStderr_ = -1;
    std::shared_ptr<PurrvoAppDelegate> delegate_;
    std::unique_ptr<LaunchUrlChannel> urls_;
    std::unique_ptr<DesktopSession> desktop_;
    std::optional<double> runSeconds_;
    std::unique_ptr<WindowSnapshots> shots_;
    std::unique_ptr<TouchScriptPlayer> touches_;
    double touchesStart_ = 0;  // the touch script's start on the main run loop's clock
    std::ofstream touchesLog_;  // the touches as they are sent (touches.log)
    std::unique_ptr<ScreenJournal> journal_;
    std::unique_ptr<RecordingScript> recordingScript_;
    MainCommandOutcome outcome_;
};
