#pragma once

// The sign-in of the Renren network. No sign-in to it exists yet, so there is no
// stored session to clear: logout() only counts that it was asked.

class KxRenrenSessionManager {
public:
    static void logout();
    static int logoutCount();
};
