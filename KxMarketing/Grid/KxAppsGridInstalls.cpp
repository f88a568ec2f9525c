/*
 * Keeps the installed set in step with two sources, the device and the server's grid. Each update
 * builds a fresh set and stops if its members match the current one, so an unchanged set causes
 * neither a request nor a write. A change seen on the device is reported when asked, and the file
 * is written once the report succeeds. A change from the server is written at once.
 */
#include "KxMarketing/Grid/KxAppsGridInstalls.h"

#include <algorithm>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

using json = nlohmann::json;

namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty()) text += ",";
        text += id;
    }
    return text;
}

}  // namespace

// The own id has to be set first, because the empty set is built from it; loading then only adds
// to that set.
KxAppsGridInstalls::KxAppsGridInstalls() : thisAppUrlScheme_(KxAppsGridItem::getAppURLScheme()) {
    installedApps_ = initNewEmptyAppsSet();
    loadInstalledApps();
}

KxAppsGridInstalls::~KxAppsGridInstalls() = default;

std::string KxAppsGridInstalls::dataFilePath() { return KxUtils::documentsPath(kFileName); }

// The search keeps ids unique without disturbing the order in which they were added.
void KxAppsGridInstalls::addId(IdSet& set, const std::string& id) {
    if (std::find(set.begin(), set.end(), id) == set.end()) set.push_back(id);
}

// Order is ignored, so {a, b} equals {b, a}. Checking one direction after the sizes is enough only
// because addId keeps duplicates out of both sets.
bool KxAppsGridInstalls::sameSet(const IdSet& a, const IdSet& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const std::string& id) { return std::find(b.begin(), b.end(), id) != b.end(); });
}

void KxAppsGridInstalls::loadInstalledApps() {
    auto dict = foundation::PropertyList::readFile(dataFilePath());
    if (!dict || !dict->is_object()) return;
    auto it = dict->find("ias");
    if (it == dict->end() || !it->is_array()) return;
    // Merges into the current set: the own id is not doubled when the file holds it too, and
    // entries that are not text are skipped.
    for (const auto& id : *it)
        if (id.is_string()) addId(installedApps_, id.get<std::string>());
}

foundation::ErrorOr<void> KxAppsGridInstalls::saveInstalledApps() const {
    return foundation::PropertyList::writeFile(json{{"ias", getInstalledAppsArray()}}, dataFilePath());
}

KxAppsGridInstalls::IdSet KxAppsGridInstalls::initNewEmptyAppsSet() const {
    IdSet set;
    set.reserve(10);
    set.push_back(thisAppUrlScheme_);
    return set;
}

KxAppsGridInstalls& KxAppsGridInstalls::sharedInstalls() { return *sharedInstallsPtr(); }

KxAppsGridInstalls::Ptr KxAppsGridInstalls::sharedInstallsPtr() {
    // Shared ownership is required, since the report's callback is bound through weak_from_this.
    return foundation::Context::current().findOrCreate<KxAppsGridInstalls>(
        [] { return std::make_shared<KxAppsGridInstalls>(); });
}

bool KxAppsGridInstalls::hasSharedInstalls() { return foundation::Context::current().has<KxAppsGridInstalls>(); }

void KxAppsGridInstalls::setSharedInstalls(Ptr installs) {
    foundation::Context::current().provide<KxAppsGridInstalls>(std::move(installs));
}

// Hashes user id, id list and secret joined in that order with no separators. Without a configured
// secret there is no value, and the caller drops the report.
std::optional<std::string> KxAppsGridInstalls::signatureFor(const std::string& uid, const std::string& idList) {
    auto secret = foundation::Config::shared().string(kSigningSecretConfig);
    if (!secret) return std::nullopt;
    return KxURLUtils::sha1StringWithString(uid + idList + *secret);
}

void KxAppsGridInstalls::updateServerInstalledAppsCallback(KxAsyncHttpRequest& request) {
    // A failed write leaves the file as it was; the list stays in memory.
    if (request.isHTTPSuccess()) (void)saveInstalledApps();
}

void KxAppsGridInstalls::updateServerInstalledApps() {
    auto ids = getInstalledAppsArray();
    if (ids.empty()) return;
    // One string serves both signature and body, so the signed order of ids is the order sent: a
    // and b give "a,b" in both.
    const std::string idList = joined(ids);
    json params = KxAppsGrid::sharedAppsGrid().genericUrlParameters();
    const std::string uid = params.value("uid", std::string());
    auto sig = signatureFor(uid, idList);
    auto host = KxHttpProxyHelper::primaryHost();
    if (!sig || !host) {
        foundation::Log::write("Installed apps not reported: no signing secret or REST host is configured.");
        return;
    }
    params["sig"] = *sig;
    auto url = KxURLUtils::urlStringWithParameters("http://" + *host + kReportPath, params);
    auto request = KxAsyncHttpRequest::initWithURL(*url, "POST", true);
    request->setTimeoutInterval(kReportTimeout);
    // A weak pointer, so a pending request does not keep this object alive.
    std::weak_ptr<KxAppsGridInstalls> weak = weak_from_this();
    request->setCallbackSelector(foundation::bindWeak(
        weak, [](auto& self, KxAsyncHttpRequest& finished) { self.updateServerInstalledAppsCallback(finished); }));
    request->sendRequestWithBody("ia=" + idList);
}

void KxAppsGridInstalls::updateInstalledAppsWithLocalGridApps(const ItemList& items, bool doServerUpdate) {
    // Starting from the own id alone, rather than from the current set, lets apps that were
    // removed from the device drop out.
    IdSet set = initNewEmptyAppsSet();
    for (const auto& item : items)
        if (item && item->isAppInstalled()) addId(set, item->appId());
    if (sameSet(set, installedApps_)) return;
    // The swap comes before the report, which reads its ids from installedApps_.
    installedApps_ = std::move(set);
    if (doServerUpdate) updateServerInstalledApps();
}

void KxAppsGridInstalls::updateInstalledAppsWithLocalGridApps() {
    updateInstalledAppsWithLocalGridApps(KxAppsGrid::sharedAppsGrid().allGridItems(), true);
}

void KxAppsGridInstalls::updateInstalledAppsWithServerGridApps(const ItemList& items) {
    IdSet set = initNewEmptyAppsSet();
    // Relies on the server's mark alone and does not ask the system. As the server already has
    // this view, no report follows.
    for (const auto& item : items)
        if (item && item->wasAppInstalledOnDevice()) addId(set, item->appId());
    if (sameSet(set, installedApps_)) return;
    installedApps_ = std::move(set);
    (void)saveInstalledApps();  // kept in memory; written again with the next change
}

std::vector<std::string> KxAppsGridInstalls::getInstalledAppsArray() const { return installedApps_; }
