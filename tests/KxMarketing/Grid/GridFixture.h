#pragma once

// Shared set-up of the grid tests, in the test's app context: a fresh shared
// grid object, the event and analytics hooks as stand-ins (the analytics
// recorded), the UI layer's display, no news manager, no other apps
// installed, Wi-Fi and a keychain folder of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridAppClass.h"
#include "KxMarketing/Grid/KxAppsGridGroup.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxRewardTargetGame.h"
#include "KxMarketing/GridUI/KxAppsGridUIDisplay.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "support/GridHookFakes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/InstalledApps.h"
#include "platform/net/Reachability.h"
#include "platform/security/DeviceIdentifiers.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Window.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace zbtest {

using json = nlohmann::json;

class GridTest : public testing::Test {
protected:
    void SetUp() override {
        security::Keychain::setFolder(keychainDir.path());
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        net::InstalledApps::setInstalledSchemes({});
        notices = std::make_unique<GridNotices>();
        gridAnalytics = installGridAnalytics();
        foundation::Context::current().provide<KxAppsGridDisplay>(std::make_shared<KxAppsGridUIDisplay>());
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
    }

    static void useDevice(const std::string& preset) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(preset));
    }
    // An iPad running the phone build: phone idiom, an iPad model.
    static void useIPadInPhoneIdiom(double scale) {
        auto p = foundation::DeviceProfile::preset("iphone-retina");
        p.model = "iPad2,1";
        p.scale = scale;
        p.family = scale == 2.0 ? foundation::DeviceFamily::PhoneRetina : foundation::DeviceFamily::PhoneLow;
        foundation::DeviceProfile::select(p);
    }
    static void setUrlSchemes(const json& schemes) {
        foundation::Bundle::main().setInfoValue("CFBundleURLTypes", json::array({{{"CFBundleURLSchemes", schemes}}}));
    }

    // Parses a document as a fresh answer.
    void parse(const json& doc, bool cached = false) { grid->updateAppsGridWithJSONDict(doc, cached); }

    // The query of a URL as a set of decoded key/value pairs.
    static std::map<std::string, std::string> queryPairs(const std::string& url) {
        auto q = url.find('?');
        std::string query = q == std::string::npos ? url : url.substr(q + 1);
        std::map<std::string, std::string> pairs;
        size_t pos = 0;
        while (pos <= query.size()) {
            size_t amp = query.find('&', pos);
            std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
            auto eq = pair.find('=');
            EXPECT_NE(eq, std::string::npos) << pair;
            EXPECT_EQ(pair.find('=', eq + 1), std::string::npos) << "unencoded '=' in " << pair;
            auto key = KxURLUtils::decodeURL_UTF8EncodedString(pair.substr(0, eq));
            auto value = KxURLUtils::decodeURL_UTF8EncodedString(pair.substr(eq + 1));
            EXPECT_TRUE(key && value) << pair;
            if (key && value) {
                EXPECT_TRUE(pairs.emplace(*key, *value).second) << "duplicate key " << *key;
            }
            if (amp == std::string::npos) break;
            pos = amp + 1;
        }
        return pairs;
    }

    TempDir keychainDir;
    std::unique_ptr<GridNotices> notices;
    std::shared_ptr<RecordingGridAnalytics> gridAnalytics;
    std::shared_ptr<KxAppsGrid> grid;
};

// An item object of the document.
inline json item(const std::string& id, json extra = json::object()) {
    json e = {{"friendId", id}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

inline std::vector<std::string> ids(const std::vector<KxAppsGridItem::Ptr>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->appId());
    return out;
}

}  // namespace zbtest
