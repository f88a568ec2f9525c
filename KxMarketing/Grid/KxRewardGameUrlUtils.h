#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class KxRewardTargetGame;

// The reward link between the maker's apps:
//   <target id>://reward/?v=<value>&uid=<user id>&ts=<seconds since 2001>
//                        &src=<sender id>&payload=<text>&s=<signature>
// The signature is the SHA-1 (40 lower-case hex digits) of the signing
// template with its six "%@" tokens replaced, in order, by the target id, v,
// uid, ts, src and payload. The template is shared by the maker's apps and is
// a deployment value ("/reward/signatureTemplate"); without one no link is
// made and every incoming link is refused. Class operations only.
class KxRewardGameUrlUtils {
public:
    static constexpr const char* kSignatureTemplatePointer = "/reward/signatureTemplate";
    // An incoming link older or newer than this is refused.
    static constexpr double kMaxLinkAge = 300.0;

    static std::optional<std::string> getUrlHashForRewardTargetGame(const std::string& target, const std::string& value,
                                                                    const std::string& uid, const std::string& ts,
                                                                    const std::string& srcApp,
                                                                    const std::string& payload);
    static std::optional<std::string> getUrlForRewardTargetGame(const KxRewardTargetGame& game, float value,
                                                                const std::optional<std::string>& payload);
    // {src: v} of a link that passes every check: host "reward", this app's
    // scheme, all six values, the signature (compared in constant time), a
    // time within kMaxLinkAge of now, this device's user id and a value
    // above 0. None otherwise.
    static std::optional<nlohmann::json> parseUrlForRewardTargetGame(const std::string& url);
    static std::optional<std::string> getPayloadFromUrl(const std::string& url);

    // Equal texts, in time that depends only on their lengths.
    static bool constantTimeEquals(const std::string& a, const std::string& b);
};
