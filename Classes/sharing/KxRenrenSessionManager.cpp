/*
 * Counts logout requests in one process-wide counter that is not reset here.
 */
#include "Classes/sharing/KxRenrenSessionManager.h"

namespace {
int logouts = 0;
}  // namespace

void KxRenrenSessionManager::logout() { ++logouts; }
int KxRenrenSessionManager::logoutCount() { return logouts; }
