#pragma once

#include "KxMarketing/Grid/KxAppsGridItem.h"

// The free and paid versions of one title within a group: which of them is
// installed, and whether this app is one of them.
class KxAppsGridAppClass {
public:
    // Paid: shown when the paid version is installed (for this app's own
    // title also when the free one is). Free: shown while the paid version
    // is not installed.
    bool shouldShowAppInGrid(const KxAppsGridItem& item) const;
    // Records whether the item is installed under its kind (the last free and
    // the last paid item decide); this app's entry marks the class as its own.
    void setInstallStateForAppItem(const KxAppsGridItem& item);

    bool paidAppInstalled() const { return paidAppInstalled_; }
    void setPaidAppInstalled(bool v) { paidAppInstalled_ = v; }
    bool freeAppInstalled() const { return freeAppInstalled_; }
    void setFreeAppInstalled(bool v) { freeAppInstalled_ = v; }
    bool thisAppClass() const { return thisAppClass_; }
    void setThisAppClass(bool v) { thisAppClass_ = v; }

private:
    bool paidAppInstalled_ = false;
    bool freeAppInstalled_ = false;
    bool thisAppClass_ = false;
};
