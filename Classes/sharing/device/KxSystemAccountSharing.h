#pragma once

// Hooks the flows over the device's own accounts and compose sheets into the
// flow factories of the current app context: the "TW" video flow (the newer
// account service when available, else the older one), the "TW" and "SW"
// link flows, and the Facebook system-account flows that the factories use
// for "FB" when the grid allows them. logout forgets the app's access to the
// device's accounts (the next share asks again). Main thread.

class KxSystemAccountSharing {
public:
    static void registerFlows();
    static void logout();
};
