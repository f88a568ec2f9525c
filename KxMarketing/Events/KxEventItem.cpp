/*
 * Holds one event with its fixed fields and a set of free parameters, and converts it to two JSON
 * forms. encodeWithCoder and initWithCoder are a pair for the archive and must agree on keys and
 * types; getAllEventParameters builds a flat object with some values as text. Parameters from
 * callers and from the archive alike pass through addParam, which decides what is kept.
 */
#include "KxMarketing/Events/KxEventItem.h"

#include <cstdio>
#include <limits>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"

using json = nlohmann::json;

namespace {

// Booleans, fractions, null, arrays and objects are not parameter values.
bool isParamValue(const json& value) { return value.is_string() || value.is_number_integer(); }

// Limits an archived number to the 32-bit range: 3000000000 becomes 2147483647, and anything but
// an integer becomes 0. Unsigned values need their own branch, because one above the signed 64-bit
// range would turn negative if read as signed.
std::int32_t clampedInt(const json& value) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                   ? std::numeric_limits<std::int32_t>::max()
                   : static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(v);
    }
    return 0;
}

}  // namespace

KxEventItem::Ptr KxEventItem::initWithEventId(const std::string& eventId, const Text& groupId, std::int32_t seqNum) {
    return std::make_shared<KxEventItem>(eventId, groupId, seqNum);
}

KxEventItem::KxEventItem(const std::string& eventId, const Text& groupId, std::int32_t seqNum)
    : eid_(eventId), gid_(groupId), seqNum_(seqNum), rts_(foundation::Clock::now()) {
    addStringParam(boolToString(KxUtils::isJailBroken()), "jb");
}

void KxEventItem::addParams(const json& params) {
    if (!params.is_object()) return;
    for (const auto& [key, value] : params.items()) addParam(value, key);
}

void KxEventItem::addStringParam(const Text& value, const Text& key) {
    // A missing value becomes JSON null, which addParam drops, so an earlier value under the key
    // stays.
    addParam(value ? json(*value) : json(), key);
}

void KxEventItem::addIntParam(std::int32_t value, const Text& key) { addParam(json(value), key); }

void KxEventItem::addParam(const json& value, const Text& key) {
    if (!key || !isParamValue(value)) return;
    // The parameters stay null until the first one is accepted; a repeated key replaces the older
    // value.
    if (!params_.is_object()) params_ = json::object();
    params_[*key] = value;
}

json KxEventItem::encodeWithCoder() const {
    json a = {{"eid", eid_}, {"seqnum", seqNum_}, {"wifi", wifi_}, {"rp", rp_}, {"rts", rts_}};
    if (gid_) a["gid"] = *gid_;
    if (params_.is_object() && !params_.empty()) a["kParams"] = params_;
    return a;
}

// Only a string "eid" is required. Other fields that are missing or of the wrong type keep their
// defaults, except that a non-integer "seqnum" or "wifi" becomes 0; without a numeric "rts" the
// item keeps the time of loading.
KxEventItem::Ptr KxEventItem::initWithCoder(const json& a) {
    if (!a.is_object()) return nullptr;
    auto eid = a.find("eid");
    if (eid == a.end() || !eid->is_string()) return nullptr;
    auto item = std::make_shared<KxEventItem>(*eid, std::nullopt, 0);
    item->params_ = nullptr;  // the archived parameters, not a new "jb"
    if (auto it = a.find("gid"); it != a.end() && it->is_string()) item->gid_ = it->get<std::string>();
    if (auto it = a.find("seqnum"); it != a.end()) item->seqNum_ = clampedInt(*it);
    if (auto it = a.find("wifi"); it != a.end()) item->wifi_ = clampedInt(*it);
    if (auto it = a.find("rp"); it != a.end() && it->is_boolean()) item->rp_ = it->get<bool>();
    if (auto it = a.find("rts"); it != a.end() && it->is_number()) item->rts_ = it->get<double>();
    if (auto it = a.find("kParams"); it != a.end()) item->addParams(*it);
    return item;
}

std::string KxEventItem::getDescription() const {
    char rts[64];
    // Rounded to a whole number for the description: 12.6 prints as 13.
    std::snprintf(rts, sizeof rts, "%.0f", rts_);
    return eid_ + "," + (gid_ ? *gid_ : "(null)") + "," + std::to_string(seqNum_) + ",wifi=" + std::to_string(wifi_) +
           ",rp=" + std::to_string(rp_ ? 1 : 0) + ",rts=" + rts + ",params=" + (params_.is_null() ? "(null)" : params_.dump());
}

std::string KxEventItem::timeIntervalToString(double seconds) { return KxUtils::getDurationStringInMs(seconds); }

std::string KxEventItem::boolToString(bool value) { return value ? "true" : "false"; }

// The key here is "seqNum", while the archive uses "seqnum", and "rp" is the text "true" or
// "false" instead of a boolean.
json KxEventItem::getAllEventParameters() const {
    json o = {{"eid", eid_},
              {"seqNum", seqNum_},
              {"wifi", wifi_},
              {"rp", boolToString(rp_)},
              {"rts", timeIntervalToString(rts_)}};
    if (gid_) o["gid"] = *gid_;
    // Copied last, so a parameter named like a fixed field, such as "wifi", replaces that field in
    // the result.
    if (params_.is_object())
        for (const auto& [key, value] : params_.items()) o[key] = value;
    return o;
}
