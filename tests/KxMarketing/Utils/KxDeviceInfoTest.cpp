/*
 * Checks what the program learns about the device: its model code, its preferred language and
 * whether it runs on the main thread. The first two are read from a global device profile, which
 * each test selects before it asks. The library and the app each have their own table of model
 * codes, and both are tried on the same models.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "Classes/Utils/UIDeviceHardware.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxUIDeviceHardware.h"
#include "KxMarketing/Utils/NSThread_KxUtils.h"
#include "platform/foundation/DeviceProfile.h"

namespace {
// Changes only the model of a known preset and makes the result the current profile.
void selectModel(const std::string& model) {
    auto profile = foundation::DeviceProfile::preset("iphone-retina");
    profile.model = model;
    foundation::DeviceProfile::select(profile);
}
}  // namespace

TEST(KxUIDeviceHardware, PlatformAndCodes) {
    struct Case {
        const char* model;
        int library;
        int app;
    };
    // The columns are model, library code and app code. The tables agree up to 9; the iPad codes
    // 10 and 11 exist only in the app. The match is exact and case-sensitive, so "iphone1,1" gives
    // 0 in both, like an unlisted model.
    const Case cases[] = {
        {"iPhone1,1", 1, 1}, {"iPhone1,2", 2, 2}, {"iPhone2,1", 3, 3}, {"iPhone3,1", 4, 4},
        {"iPod1,1", 5, 5},   {"iPod2,1", 6, 6},   {"iPod3,1", 7, 7},   {"iPod4,1", 8, 8},
        {"i386", 9, 9},      {"iPad1,1", 0, 10},  {"iPad4,1", 0, 11},  {"iPad4,2", 0, 11},
        {"iPad4,4", 0, 0},   {"iPhone5,2", 0, 0}, {"iphone1,1", 0, 0},
    };
    for (const auto& c : cases) {
        selectModel(c.model);
        EXPECT_EQ(KxUIDeviceHardware::platform(), c.model);
        EXPECT_EQ(KxUIDeviceHardware::platformString(), c.library) << c.model;
        EXPECT_EQ(UIDeviceHardware::platformString(), c.app) << c.model;
    }
    // An empty model is reported as "f", which has no code and so gives 0.
    selectModel("");
    EXPECT_EQ(KxUIDeviceHardware::platform(), "f");
    EXPECT_EQ(UIDeviceHardware::platform(), "f");
    EXPECT_EQ(UIDeviceHardware::platformString(), 0);
}

TEST(KxLocalizationLib, FirstPreferredLanguage) {
    auto profile = foundation::DeviceProfile::preset("iphone-retina");
    profile.preferredLanguages = {"zh-Hans", "en"};
    foundation::DeviceProfile::select(profile);
    EXPECT_EQ(KxLocalizationLib::getUserLanguageSetting(), "zh-Hans");
    EXPECT_EQ(KxLocalizationLib::getUserLocale(), "zh-Hans");
    EXPECT_FALSE(KxLocalizationLib::isTurkishLanguageSet());

    // Changing the local copy has no effect until it is selected again.
    profile.preferredLanguages = {"tr"};
    foundation::DeviceProfile::select(profile);
    EXPECT_TRUE(KxLocalizationLib::isTurkishLanguageSet());

    // With no preferred language the answer falls back to "en".
    profile.preferredLanguages = {};
    foundation::DeviceProfile::select(profile);
    EXPECT_EQ(KxLocalizationLib::getUserLanguageSetting(), "en");
}

TEST(NSThread_KxUtils, EnsureMainThreadRaisesOffTheMainThread) {
    EXPECT_NO_THROW(NSThread_KxUtils::ensureMainThread());
    std::string message;
    // The exception is caught inside the thread, since one that escaped would end the process.
    // join() comes before the message is read, so no lock is needed.
    std::thread([&] {
        try {
            NSThread_KxUtils::ensureMainThread();
        } catch (const std::logic_error& e) {
            message = e.what();
        }
    }).join();
    EXPECT_EQ(message, "Not running on main thread");
}
