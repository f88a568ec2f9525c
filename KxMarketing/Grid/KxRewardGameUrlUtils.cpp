/*
 * Makes and checks the signed links with which one app passes a reward to another. Both directions
 * use getUrlHashForRewardTargetGame, so the template and the exact text of all six values must be
 * the same on both sides. The sender signs the target's id, and the receiver puts its own URL
 * scheme in that place, so it must equal the id the sender used.
 */
#include "KxMarketing/Grid/KxRewardGameUrlUtils.h"

#include <cmath>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Grid/KxRewardTargetGame.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/net/URLParts.h"
#include "platform/security/Digest.h"

using json = nlohmann::json;

namespace {

constexpr const char* kToken = "%@";
constexpr size_t kTokenCount = 6;

double now2001() { return foundation::Clock::now() - foundation::kReferenceDate1970; }

std::optional<json> queryOf(const std::string& url) {
    auto parts = net::URLParts::asWritten(url);
    if (!parts.valid) return std::nullopt;
    return KxURLUtils::dictionaryWithUrlQueryString(parts.query.value_or(""));
}

}  // namespace

std::optional<std::string> KxRewardGameUrlUtils::getUrlHashForRewardTargetGame(
    const std::string& target, const std::string& value, const std::string& uid, const std::string& ts,
    const std::string& srcApp, const std::string& payload) {
    auto templ = foundation::Config::shared().string(kSignatureTemplatePointer);
    if (!templ) return std::nullopt;
    const std::string values[kTokenCount] = {target, value, uid, ts, srcApp, payload};
    std::string text;
    size_t pos = 0;
    size_t used = 0;
    // Each pass copies the template up to the next token and then appends the next value. The
    // search goes on in the template, not in the result, so a "%@" inside a value stays plain
    // text. A template starting "%@|%@|" with target "abc" and value "5" gives "abc|5|".
    for (size_t at; (at = templ->find(kToken, pos)) != std::string::npos; pos = at + 2) {
        if (used == kTokenCount) return std::nullopt;  // a template of another shape
        text.append(*templ, pos, at - pos);
        text += values[used++];
    }
    // With fewer than six tokens some value would be left out of the signature, so such a template
    // gives none.
    if (used != kTokenCount) return std::nullopt;
    text.append(*templ, pos, std::string::npos);
    return security::sha1Hex(text);
}

std::optional<std::string> KxRewardGameUrlUtils::getUrlForRewardTargetGame(const KxRewardTargetGame& game,
                                                                           float value,
                                                                           const std::optional<std::string>& payload) {
    if (!game.appId()) return std::nullopt;
    // The rounded text is what gets signed and sent, not the float: 2.6 travels as "3".
    const std::string v = KxGridValues::format0f(value);
    const std::string uid = KxUtils::appUUID();
    const std::string ts = KxGridValues::format0f(now2001());
    const std::string src = KxAppsGridItem::getAppURLScheme();
    const std::string text = payload.value_or("");
    auto s = getUrlHashForRewardTargetGame(*game.appId(), v, uid, ts, src, text);
    if (!s) return std::nullopt;
    // These must be the very strings that were signed; formatting a number or reading the clock
    // again here could break the signature.
    json params = {{"v", v}, {"uid", uid}, {"ts", ts}, {"src", src}, {"payload", text}, {"s", *s}};
    return KxURLUtils::urlStringWithParameters(*game.appId() + "://reward/", params);
}

std::optional<json> KxRewardGameUrlUtils::parseUrlForRewardTargetGame(const std::string& url) {
    auto parts = net::URLParts::asWritten(url);
    const std::string own = KxAppsGridItem::getAppURLScheme();
    if (!parts.valid || parts.host != "reward" || parts.scheme != own) return std::nullopt;
    json query = KxURLUtils::dictionaryWithUrlQueryString(parts.query.value_or(""));
    // The get_ref calls below throw on a value that is not a string, so all six are tested first.
    // The references point into query, which must stay unchanged while they are in use.
    for (const char* key : {"ts", "s", "uid", "v", "src", "payload"})
        if (!query.contains(key) || !query[key].is_string()) return std::nullopt;
    const auto& ts = query["ts"].get_ref<const std::string&>();
    const auto& s = query["s"].get_ref<const std::string&>();
    const auto& uid = query["uid"].get_ref<const std::string&>();
    const auto& v = query["v"].get_ref<const std::string&>();
    const auto& src = query["src"].get_ref<const std::string&>();
    const auto& payload = query["payload"].get_ref<const std::string&>();

    auto expected = getUrlHashForRewardTargetGame(own, v, uid, ts, src, payload);
    if (!expected || !constantTimeEquals(*expected, s)) return std::nullopt;
    // The absolute difference allows for clocks that run ahead as well as behind: a ts of 1000
    // passes from 700 to 1300 and is refused at 1301.
    double age = std::fabs(now2001() - KxGridValues::doubleValue(ts));
    // Written as a negation so that a NaN would be refused too.
    if (!(age <= kMaxLinkAge)) return std::nullopt;
    if (uid != KxUtils::appUUID()) return std::nullopt;
    if (!(KxGridValues::floatValue(v) > 0.0f)) return std::nullopt;
    // The sender's id becomes the key and the value stays text: src "abc" with v "5" gives {"abc":
    // "5"}.
    return json{{src, v}};
}

// Reads the payload alone; signature, host, age and user id are the concern of
// parseUrlForRewardTargetGame.
std::optional<std::string> KxRewardGameUrlUtils::getPayloadFromUrl(const std::string& url) {
    auto query = queryOf(url);
    if (!query) return std::nullopt;
    auto it = query->find("payload");
    if (it == query->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool KxRewardGameUrlUtils::constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the whole length instead of returning at the first one, which
    // would let the time show where the texts part.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
