#pragma once

// The audio session's record permission and input availability.
//
// On this platform nobody asks the user: the answers come from configuration
// (set by the app's start-up options or by a test). Input availability
// follows the configured input source unless it is set explicitly.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace audio {

enum class RecordPermission { Undetermined, Denied, Granted };

class AudioSession {
public:
    static AudioSession& shared();

    RecordPermission recordPermission() const;
    // Asks for the record permission. While undetermined the configured
    // answer is taken and kept; `done(granted)` runs on the main run loop.
    void requestRecordPermission(std::function<void(bool granted)> done);

    // An input device exists. Without an explicit setting: a device source
    // asks SDL for capture devices; file and test sources always have input.
    bool isInputAvailable() const;

    // Listeners of input availability changes, called on the main run loop
    // with the new value.
    std::uint64_t addInputAvailabilityListener(std::function<void(bool available)> listener);
    void removeInputAvailabilityListener(std::uint64_t id);

    // --- configuration ---
    void setRecordPermission(RecordPermission permission);
    // What an undetermined permission becomes when requested (default: granted).
    void setRecordPermissionAnswer(bool granted);
    // nullopt follows the input source. A change notifies the listeners.
    void setInputAvailable(std::optional<bool> available);
    // Back to the defaults: undetermined, granted on request, availability
    // following the source, no listeners.
    void resetForTesting();

private:
    AudioSession() = default;
    bool computeInputAvailable() const;

    mutable std::mutex mutex_;
    RecordPermission permission_ = RecordPermission::Undetermined;
    bool answer_ = true;
    std::optional<bool> inputAvailable_;
    std::uint64_t nextListener_ = 1;
    std::map<std::uint64_t, std::function<void(bool)>> listeners_;
};

}  // namespace audio
