#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

// One event of the app-event channel: an event id, a group id, a few
// parameters, and what the channel stamps on it (sequence number, network
// state, rewarded-push run, creation time). Events are shared objects, so
// that a batch in flight knows which of the queued events it carries.
class KxEventItem {
public:
    using Ptr = std::shared_ptr<KxEventItem>;
    using Text = std::optional<std::string>;

    // Creation time now (wall clock) and the parameter "jb" with the device
    // integrity probe's answer.
    static Ptr initWithEventId(const std::string& eventId, const Text& groupId, std::int32_t seqNum);
    KxEventItem(const std::string& eventId, const Text& groupId, std::int32_t seqNum);

    // Merges the dictionary's text and integer members into the parameters;
    // anything that is not a dictionary does nothing.
    void addParams(const nlohmann::json& params);
    void addStringParam(const Text& value, const Text& key);
    void addIntParam(std::int32_t value, const Text& key);
    // Adds nothing when the value (a text or an integer) or the name is missing.
    void addParam(const nlohmann::json& value, const Text& key);

    // The archive form: "eid", "gid", "seqnum", "wifi", "rp", "rts", "kParams".
    nlohmann::json encodeWithCoder() const;
    // None when the archive has no text "eid"; other damaged members take
    // their defaults.
    static Ptr initWithCoder(const nlohmann::json& archive);

    // "%@,%@,%d,wifi=%d,rp=%d,rts=%.0f,params=%@", for logs.
    std::string getDescription() const;
    std::string description() const { return getDescription(); }
    // Seconds as milliseconds, "%.0f".
    static std::string timeIntervalToString(double seconds);
    static std::string boolToString(bool value);
    // The event's object in a batch: the fields, then every parameter under
    // its own name (a parameter replaces a field of the same name).
    nlohmann::json getAllEventParameters() const;

    // --- fields ---
    bool rp() const { return rp_; }
    void setRp(bool v) { rp_ = v; }
    bool sending() const { return sending_; }
    void setSending(bool v) { sending_ = v; }
    const std::string& eid() const { return eid_; }
    void setEid(std::string v) { eid_ = std::move(v); }
    const Text& gid() const { return gid_; }
    void setGid(Text v) { gid_ = std::move(v); }
    std::int32_t seqNum() const { return seqNum_; }
    void setSeqNum(std::int32_t v) { seqNum_ = v; }
    std::int32_t wifi() const { return wifi_; }
    void setWifi(std::int32_t v) { wifi_ = v; }
    // An object of texts and integers; null until the first parameter.
    const nlohmann::json& params() const { return params_; }
    void setParams(nlohmann::json v) { params_ = std::move(v); }
    double rts() const { return rts_; }
    void setRts(double v) { rts_ = v; }

private:
    bool rp_ = false;
    bool sending_ = false;  // not archived
    std::string eid_;
    Text gid_;
    std::int32_t seqNum_ = 0;
    std::int32_t wifi_ = 0;
    nlohmann::json params_;
    double rts_ = 0;
};
