/*
 * Install states of all a class's items must be recorded before the first visibility question,
 * since each answer depends on both versions.
 */
#include "KxMarketing/Grid/KxAppsGridAppClass.h"

bool KxAppsGridAppClass::shouldShowAppInGrid(const KxAppsGridItem& item) const {
    if (item.isFreeApp()) return !paidAppInstalled_;
    // Free version alone installed: both versions show.
    if (thisAppClass_) return freeAppInstalled_ || paidAppInstalled_;
    return paidAppInstalled_;
}

void KxAppsGridAppClass::setInstallStateForAppItem(const KxAppsGridItem& item) {
    bool installed = item.isAppInstalled();
    if (item.isFreeApp())
        freeAppInstalled_ = installed;
    else
        paidAppInstalled_ = installed;
    if (item.isThisAppItem()) thisAppClass_ = true;
}
