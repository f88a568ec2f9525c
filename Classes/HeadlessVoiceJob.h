#pragma once

#include <filesystem>
#include <string>

class AppContext;

// The app's headless main job while the character screen is not built: the
// microphone is a WAV file, every utterance in it is shifted by the voice
// engine and played through the player into a WAV "speaker". The app context
// is started with this microphone and the speaker "answer.wav" in outDir.
struct HeadlessVoiceJobOptions {
    std::filesystem::path input;   // the microphone's WAV file
    std::filesystem::path outDir;  // answer.wav and mouth-levels.txt go here
    bool realTime = false;         // pace the microphone and the speaker in real time
    double timeoutSeconds = 120;
};

// Answers 0 when every utterance was answered, else prints why and answers 1.
int runHeadlessVoiceJob(const HeadlessVoiceJobOptions& options, AppContext& app);
