#pragma once

// The app's rate-this-app question: the library's controller, installed as
// its shared object, that never asks in child mode and rates the store entry
// of the device family (ids from the configuration's "/store/iphoneAppId"
// and "/store/ipadAppId"). Main thread only.

#include <memory>
#include <string>

#include "KxMarketing/Rate/KxRateThisApp.h"

class KxRateApp : public KxRateThisApp {
public:
    static constexpr const char* kPhoneAppIdConfig = "/store/iphoneAppId";
    static constexpr const char* kTabletAppIdConfig = "/store/ipadAppId";

    // The app's object, made and installed as the library's shared object on
    // the first call.
    static KxRateApp& sharedRateApp();
    // YES in child mode; else the library's rule.
    static bool hasUserRatedApplication();
    // The store id of the device family; empty when not configured.
    static std::string applicationId();

    using KxRateThisApp::showUserApplicationRateDialog;
    void showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate> delegate);

    // The style the character screen gives the dialog when it is created.
    void applyAppStyle();
};
