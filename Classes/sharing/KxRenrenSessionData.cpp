/*
 * Holds one session per app context and mirrors it to a single keychain item. The first call of
 * instance() loads the item; after that the fields in memory are what callers read, and changes
 * reach the keychain only through saveNow() or clearNow(). Reading, storing and removing share one
 * query, so they address the same item.
 */
#include "Classes/sharing/KxRenrenSessionData.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"

namespace {

struct SharedSession {
    // Sits beside the data in the context's object, so each context loads its own session once.
    std::once_flag loaded;
    KxRenrenSessionData data;
};

security::KeychainQuery itemQuery() {
    security::KeychainQuery q;
    q.accessGroup = KxUtils::getBundleIDWithPrefix();
    q.service = KxRenrenSessionData::kItemName;
    q.account = KxRenrenSessionData::kItemName;
    return q;
}

}  // namespace

KxRenrenSessionData& KxRenrenSessionData::instance() {
    auto& shared = foundation::Context::current().object<SharedSession>();
    std::call_once(shared.loaded, [&] { shared.data.load(); });
    return shared.data;
}

void KxRenrenSessionData::load() {
    *this = KxRenrenSessionData();
    // Both fields are already empty here, so a missing item ends the load with no session rather
    // than an old one.
    security::KeychainItem item;
    if (security::Keychain::copyMatching(itemQuery(), &item) != security::KeychainStatus::Success) return;
    // With exceptions off, bad JSON gives a discarded value, which is not an object and is caught
    // by the next check.
    auto d = nlohmann::json::parse(item.data, nullptr, false);
    if (!d.is_object()) {
        foundation::Log::write("Renren session: the stored session is unreadable; none is used");
        return;
    }
    if (auto it = d.find("accessToken"); it != d.end() && it->is_string()) accessToken_ = it->get<std::string>();
    if (auto it = d.find("expiryDate"); it != d.end() && it->is_number()) expiryDate_ = it->get<double>();
}

bool KxRenrenSessionData::isSessionValidForNext(double seconds) const {
    // The comparison is strict: with an expiry of 1000, a clock at 900 and 100 seconds asked for,
    // the session is not valid.
    return accessToken_ && expiryDate_ && *expiryDate_ > foundation::Clock::now() + seconds;
}

void KxRenrenSessionData::saveNow() {
    nlohmann::json d = nlohmann::json::object();
    if (accessToken_) d["accessToken"] = *accessToken_;
    if (expiryDate_) d["expiryDate"] = *expiryDate_;
    security::KeychainItem item;
    const auto q = itemQuery();
    item.accessGroup = q.accessGroup;
    item.service = *q.service;
    item.account = *q.account;
    item.label = kItemName;
    item.accessible = "afterFirstUnlockThisDeviceOnly";
    item.data = d.dump();
    auto status = security::Keychain::update(q, item);
    // An existing item is updated in place; only when there is none is it added, so the first save
    // takes both steps.
    if (status == security::KeychainStatus::ItemNotFound) status = security::Keychain::add(item);
    if (status != security::KeychainStatus::Success)
        foundation::Log::write("Renren session: the session could not be stored (status " +
                               std::to_string(static_cast<int>(status)) + ")");
}

void KxRenrenSessionData::clearNow() {
    accessToken_.reset();
    expiryDate_.reset();
    (void)security::Keychain::remove(itemQuery());
}
