#pragma once

#include <utility>

#include "Classes/character/settings/KxSettingsItem.h"

// A read-only row showing the build: its name is the build time and its
// revision the source revision. Has no value.
class KxSettingsItemBuildInfo : public KxSettingsItem {
public:
    static std::shared_ptr<KxSettingsItemBuildInfo> settingWithKey(const std::string& key, const std::string& revision,
                                                                   const std::string& name);
    KxSettingsItemBuildInfo(const std::string& key, const std::string& revision, const std::string& name);

    std::string getCellReuseKey() const override { return "BuildInfoCell"; }

    const std::string& revision() const { return revision_; }
    void setRevision(std::string revision) { revision_ = std::move(revision); }

private:
    std::string revision_;
};
