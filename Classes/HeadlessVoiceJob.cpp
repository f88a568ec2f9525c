#include "Classes/HeadlessVoiceJob.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/AppContext/AppContext.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

int runHeadlessVoiceJob(const HeadlessVoiceJobOptions& options, AppContext& app) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(options.input, ec)) {
        std::fprintf(stderr, "zibbo: no microphone file %s\n", options.input.c_str());
        return 1;
    }
    std::filesystem::create_directories(options.outDir, ec);
    const auto levelsPath = options.outDir / "mouth-levels.txt";

    auto speaker = app.speakerFile();
    if (!speaker) {
        std::fprintf(stderr, "zibbo: no speaker file\n");
        return 1;
    }

    std::ofstream levels(levelsPath);
    levels << "# one mouth level per 0.1 s of answer, one utterance a line\n";

    auto& loop = foundation::RunLoop::main();
    std::atomic<bool> stopped{false};
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "playbackQueueStopped", nullptr, [&](const foundation::Notification&) { stopped = true; });

    int answered = 0;
    AQRecorder recorder;
    while (!audio::inputFileFinished()) {
        recorder.finished = false;
        if (recorder.startRecord((options.outDir / "microphone.caf").string()) != audio::kNoErr) {
            // The file microphone keeps the reader's reason (a truncated data
            // chunk, an unsupported encoding ...).
            const std::string why = audio::inputFileError();
            std::fprintf(stderr, "zibbo: the microphone could not start%s%s\n", why.empty() ? "" : ": ",
                         why.c_str());
            return 1;
        }
        bool heard = loop.runUntil([&] { return recorder.finished.load() || audio::inputFileFinished(); },
                                   options.timeoutSeconds);
        recorder.stopRecord();
        SoundProcessing& processor = recorder.processor();
        if (!heard || processor.outputLength() == 0) break;

        for (int i = 0; i < processor.talkBinsFilled(); ++i) levels << (i ? " " : "") << processor.talkBin(i);
        levels << "\n";

        stopped = false;
        AQPlayer player;
        player.setRecorder(&recorder);
        player.setupWithSoundProcessing(&processor);
        if (player.startQueue(false) != audio::kNoErr ||
            !loop.runUntil([&] { return stopped.load(); }, options.timeoutSeconds)) {
            std::fprintf(stderr, "zibbo: the answer did not play to its end\n");
            return 1;
        }
        ++answered;
        std::printf("zibbo: answered utterance %d (%d samples at %d Hz, shifted)\n", answered,
                    processor.outputLength(), appRecordSampleRate());
        processor.reset(true);
    }
    if (auto err = speaker->finish()) {
        std::fprintf(stderr, "zibbo: the speaker file could not be written\n");
        return 1;
    }
    std::printf("zibbo: %d utterance(s) answered; the speaker wrote %s, the mouth levels %s\n", answered,
                speaker->path().c_str(), levelsPath.c_str());
    return answered > 0 ? 0 : 1;
}
