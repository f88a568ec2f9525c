#pragma once

// Where the voice engine's listening stands, as one value: a snapshot of the
// engine's state word (VoiceStateCell) that the character screen reads
// instead of the engine's parts.

struct VoiceState {
    bool running = false;       // recording is on
    bool suspended = false;     // input buffers are dropped
    bool voiceStarted = false;  // an utterance has started since the last reset
    bool ended = false;         // the utterance is over (silence limit or output full)
    bool finished = false;      // the utterance was flushed, or recording stopped
    bool resetPending = false;  // a reset is asked for, done with the next buffer

    bool operator==(const VoiceState&) const = default;
};
