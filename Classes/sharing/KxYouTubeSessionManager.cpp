/*
 * Counts logout calls in one counter shared by the whole process.
 */
#include "Classes/sharing/KxYouTubeSessionManager.h"

namespace {
int logouts = 0;
}  // namespace

void KxYouTubeSessionManager::logout() { ++logouts; }
int KxYouTubeSessionManager::logoutCount() { return logouts; }
