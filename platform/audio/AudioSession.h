#pragma once

// The audio session: record permission and input availability, and the
// session proper (category, speaker route, preferred rate, interruptions,
// route changes).
//
// On this platform nobody asks the user: the answers come from configuration
// (set by the app's start-up options or by a test). Input availability
// follows the configured input source unless it is set explicitly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioFormat.h"

namespace audio {

enum class RecordPermission { Undetermined, Denied, Granted };

// --- the session proper: category, speaker route, preferred rate, activity ---
//
// What the voice engine sets up on a phone, kept here as state: no device is
// reconfigured by it. Interruptions, route changes and input availability are
// events raised by a test or by the desktop back end (SDL's device added and
// removed events, while capture comes from a device); listeners hear them on
// the main run loop.

enum class SessionCategory { Ambient, SoloAmbient, MediaPlayback, RecordAudio, PlayAndRecord };
enum class SessionProperty { AudioRouteChange, AudioInputAvailable };
// Why the route changed: the value under "OutputDeviceDidChange_Reason".
enum class RouteChangeReason : std::int32_t {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
    WakeFromSleep = 6,
    NoSuitableRouteForCategory = 7,
};
constexpr std::uint32_t kInterruptionBegin = 1;
constexpr std::uint32_t kInterruptionEnd = 0;
constexpr Status kErrSessionAlreadyInitialized = fourCC("init");
constexpr Status kErrSessionNotInitialized = fourCC("!ini");

// One per app context.
class AudioSession : public std::enable_shared_from_this<AudioSession> {
public:
    using InterruptionListener = std::function<void(std::uint32_t state)>;
    // Route change: a dictionary with "OutputDeviceDidChange_Reason" (and
    // "OutputDeviceDidChange_OldRoute"); input availability: 1 or 0.
    using PropertyListener = std::function<void(SessionProperty property, const nlohmann::json& value)>;

    static AudioSession& shared();

    // Sets the session up with the listener of interruptions (state
    // kInterruptionBegin or kInterruptionEnd). A second call answers
    // kErrSessionAlreadyInitialized and keeps the first listener.
    Status initialize(InterruptionListener listener);
    bool isInitialized() const;
    Status setActive(bool active);
    bool isActive() const;
    // Solo ambient until set.
    Status getCategory(SessionCategory& out) const;
    Status setCategory(SessionCategory category);
    // 1 sends play-and-record output to the loudspeaker instead of the
    // receiver. A route change by a device coming or going ends it.
    Status setOverrideCategoryDefaultToSpeaker(std::uint32_t value);
    std::uint32_t overrideCategoryDefaultToSpeaker() const;
    // 0 until set; rates that are not positive are refused (kErrParam).
    Status setPreferredHardwareSampleRate(double rate);
    double preferredHardwareSampleRate() const;
    Status getInputAvailable(std::uint32_t& out) const;
    // The route's name: "SpeakerAndMicrophone", "ReceiverAndMicrophone",
    // "Speaker", "Receiver" or "Microphone".
    Status getAudioRoute(std::string& out) const;
    float outputVolume() const;
    // Several listeners per property may be added; kErrSessionNotInitialized
    // before initialize().
    Status addPropertyListener(SessionProperty property, PropertyListener listener);

    // Events, heard on the main run loop. An interruption's beginning
    // deactivates the session.
    void raiseInterruption(std::uint32_t state);
    void raiseRouteChange(RouteChangeReason reason);
    // The device back end: a capture (or playback) device was added or
    // removed. Input availability is read again and the route changes.
    void audioDevicesChanged(bool capture, bool added);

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

private:
    AudioSession() = default;
    bool computeInputAvailable() const;
    std::string routeLocked() const;
    void postInputAvailability(std::vector<std::uint64_t> ids, bool now);
    void notifyProperty(SessionProperty property, const nlohmann::json& value);
    void startDeviceWatch();

    mutable std::mutex mutex_;
    RecordPermission permission_ = RecordPermission::Undetermined;
    bool answer_ = true;
    std::optional<bool> inputAvailable_;
    std::uint64_t nextListener_ = 1;
    std::map<std::uint64_t, std::function<void(bool)>> listeners_;

    bool initialized_ = false;
    bool active_ = false;
    SessionCategory category_ = SessionCategory::SoloAmbient;
    std::uint32_t speakerOverride_ = 0;
    double preferredRate_ = 0.0;
    InterruptionListener interruptionListener_;
    std::uint64_t inputListenerId_ = 0;
    std::vector<std::pair<SessionProperty, PropertyListener>> propertyListeners_;
    std::optional<bool> lastInputAvailable_;  // as last reported to the listeners
    bool deviceWatch_ = false;
};

}  // namespace audio
