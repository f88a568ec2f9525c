#pragma once

// The listen-and-answer road the app runs headless until the character
// screen takes it over: each utterance the microphone hears is shifted by
// the voice engine and played through the player to the speaker. Driven by
// the main command's loop: poll() after every turn of the run loop moves it
// on without waiting. Main thread only.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class AQPlayer;
class AQRecorder;

class HeadlessVoiceJob {
public:
    // The microphone's recording file and "mouth-levels.txt" go to outDir.
    explicit HeadlessVoiceJob(std::filesystem::path outDir);
    ~HeadlessVoiceJob();

    // Listens, answers and listens again while the microphone has sound.
    void poll();
    // Stops listening or answering where it is.
    void stop();
    bool isDone() const { return state_ == State::Done; }
    int answered() const { return answered_; }
    // Why the job stopped early (empty: it did not).
    const std::string& error() const { return error_; }
    std::filesystem::path levelsPath() const { return outDir_ / "mouth-levels.txt"; }

private:
    enum class State { Idle, Listening, Answering, Done };
    void startListening();

    std::filesystem::path outDir_;
    std::ofstream levels_;
    std::unique_ptr<AQRecorder> recorder_;
    std::unique_ptr<AQPlayer> player_;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    foundation::ObserverToken token_;
    State state_ = State::Idle;
    int answered_ = 0;
    std::string error_;
};
