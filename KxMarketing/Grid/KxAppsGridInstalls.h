#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"

class KxAsyncHttpRequest;

// The maker's apps installed on this device: the ids of the grid's items
// that the system can open, plus this app's own id, so never empty. The set
// lives in Documents "GridApps.json" (a property list {"ias": [ids]}), rides
// with every grid request, takes the server's record from each fresh grid,
// and is reported, signed, to "/rest/fluffkins/v2/report-ia/" whenever the
// device's view differs from it.
//
// The set keeps its ids in the order they were added; that order is the
// order of the file, the report's list and the grid request's body.
// One shared object per process. Main thread.
class KxAppsGridInstalls : public foundation::RunLoopTarget, public std::enable_shared_from_this<KxAppsGridInstalls> {
public:
    using Ptr = std::shared_ptr<KxAppsGridInstalls>;
    using ItemList = std::vector<KxAppsGridItem::Ptr>;
    using IdSet = std::vector<std::string>;

    static constexpr const char* kFileName = "GridApps.json";
    static constexpr const char* kReportPath = "/rest/fluffkins/v2/report-ia/";
    // The deployment value the report is signed with.
    static constexpr const char* kSigningSecretConfig = "/signing/installedApps";
    static constexpr double kReportTimeout = 60.0;

    // Takes this app's own id, makes the set with it and reads the file.
    KxAppsGridInstalls();
    ~KxAppsGridInstalls() override;

    static std::string dataFilePath();
    // Adds the ids of the file's "ias" array; a missing or unreadable file,
    // or one without that array, adds nothing.
    void loadInstalledApps();
    foundation::ErrorOr<void> saveInstalledApps() const;
    // A set holding only this app's own id.
    IdSet initNewEmptyAppsSet() const;

    static KxAppsGridInstalls& sharedInstalls();
    static Ptr sharedInstallsPtr();
    static bool hasSharedInstalls();
    static void setSharedInstalls(Ptr installs);

    void updateServerInstalledAppsCallback(KxAsyncHttpRequest& request);
    // The signed report of the set; nothing when there is no signing secret
    // or REST host.
    void updateServerInstalledApps();
    // The device's view: the own id plus every given item the system can
    // open. A different set replaces the current one, reported when asked.
    void updateInstalledAppsWithLocalGridApps(const ItemList& items, bool doServerUpdate);
    // The same with every item of the shared grid, reported.
    void updateInstalledAppsWithLocalGridApps();
    // The server's view: the own id plus every item the server marked as
    // installed. A different set replaces the current one and is saved.
    void updateInstalledAppsWithServerGridApps(const ItemList& items);
    std::vector<std::string> getInstalledAppsArray() const;

    const IdSet& installedApps() const { return installedApps_; }
    const std::string& thisAppUrlScheme() const { return thisAppUrlScheme_; }

    // The "sig" of an id list text for a user id.
    static std::optional<std::string> signatureFor(const std::string& uid, const std::string& idList);

private:
    static bool sameSet(const IdSet& a, const IdSet& b);
    static void addId(IdSet& set, const std::string& id);

    IdSet installedApps_;
    std::string thisAppUrlScheme_;
};
