// Whether texts can be sent: off unless configured.

#include <gtest/gtest.h>

#include "platform/foundation/Config.h"
#include "platform/services/TextMessaging.h"

using services::TextMessaging;

namespace {

// Walks setting values through the shared configuration and checks that just the JSON boolean true
// turns sending on; null, false, the string "true" and the number 1 leave it off.
TEST(TextMessagingTest, CannotSendUnlessConfigured) {
    struct Case {
        nlohmann::json setting;
        bool canSend;
    };
    for (const Case& c : {Case{nullptr, false}, Case{false, false}, Case{"true", false}, Case{1, false},
                          Case{true, true}}) {
        SCOPED_TRACE(c.setting.dump());
        foundation::Config::shared().setValue(TextMessaging::kCanSendSetting, c.setting);
        EXPECT_EQ(TextMessaging::canSendText(), c.canSend);
    }
}

}  // namespace
