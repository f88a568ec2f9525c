/*
 * Forgets the stored agreement by removing its key, not by storing false, and synchronises at
 * once.
 */
#include "Classes/sharing/KxVazodAgreementHelper.h"

#include "platform/foundation/UserDefaults.h"

void KxVazodAgreementHelper::clear() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.removeObjectForKey(kHasUserAgreedKey);
    defaults.synchronize();
}
