/*
 * Keeps one YouTube session per context, in memory and as a JSON item in the keychain. instance
 * loads the stored session on first use; from then on callers see the fields in memory, and
 * saveNow has to run for changes to reach the keychain. clearNow empties the fields and removes
 * the item. Keychain failures aren't returned to the caller: saveNow logs them, and load is left
 * with an empty session.
 */
#include "Classes/sharing/KxYouTubeSessionData.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"

namespace {

struct SharedSession {
    std::once_flag loaded;
    KxYouTubeSessionData data;
};

// Load, save and clear share this query and so address the same item. saveNow dereferences service
// and account, which relies on both being set here.
security::KeychainQuery itemQuery() {
    security::KeychainQuery q;
    q.accessGroup = KxUtils::getBundleIDWithPrefix();
    q.service = KxYouTubeSessionData::kItemName;
    q.account = KxYouTubeSessionData::kItemName;
    return q;
}

std::optional<std::string> text(const nlohmann::json& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

KxYouTubeSessionData& KxYouTubeSessionData::instance() {
    auto& shared = foundation::Context::current().object<SharedSession>();
    std::call_once(shared.loaded, [&] { shared.data.load(); });
    return shared.data;
}

void KxYouTubeSessionData::load() {
    *this = KxYouTubeSessionData();
    security::KeychainItem item;
    if (security::Keychain::copyMatching(itemQuery(), &item) != security::KeychainStatus::Success) return;
    // With exceptions off, bad JSON gives a discarded value, which isn't an object and is caught
    // by the next test.
    auto d = nlohmann::json::parse(item.data, nullptr, false);
    if (!d.is_object()) {
        foundation::Log::write("YouTube session: the stored session is unreadable; none is used");
        return;
    }
    accessToken_ = text(d, "accessToken");
    refreshToken_ = text(d, "refreshToken");
    if (auto it = d.find("expiryDate"); it != d.end() && it->is_number()) expiryDate_ = it->get<double>();
    if (auto it = d.find("accountLinked"); it != d.end() && it->is_boolean()) accountLinked_ = it->get<bool>();
}

// With an expiry of 1000 and the clock at 900, 60 seconds ahead passes (1000 > 960) but 100
// doesn't, as the comparison is strict. A missing token or expiry date also means not valid.
bool KxYouTubeSessionData::isSessionValidForNext(double seconds) const {
    return accessToken_ && expiryDate_ && *expiryDate_ > foundation::Clock::now() + seconds;
}

void KxYouTubeSessionData::saveNow() {
    nlohmann::json d = nlohmann::json::object();
    // Absent fields are left out of the object, so load finds no key and leaves them unset.
    if (accessToken_) d["accessToken"] = *accessToken_;
    if (refreshToken_) d["refreshToken"] = *refreshToken_;
    if (expiryDate_) d["expiryDate"] = *expiryDate_;
    d["accountLinked"] = accountLinked_;
    security::KeychainItem item;
    const auto q = itemQuery();
    item.accessGroup = q.accessGroup;
    item.service = *q.service;
    item.account = *q.account;
    item.label = kItemName;
    item.accessible = "afterFirstUnlockThisDeviceOnly";
    item.data = d.dump();
    // Updating comes first so that an existing item is replaced; one is added only when none was
    // found.
    auto status = security::Keychain::update(q, item);
    if (status == security::KeychainStatus::ItemNotFound) status = security::Keychain::add(item);
    if (status != security::KeychainStatus::Success)
        foundation::Log::write("YouTube session: the session could not be stored (status " +
                               std::to_string(static_cast<int>(status)) + ")");
}

void KxYouTubeSessionData::clearNow() {
    accessToken_.reset();
    refreshToken_.reset();
    expiryDate_.reset();
    accountLinked_ = false;
    (void)security::Keychain::remove(itemQuery());
}
