#pragma once

// Shared set-up of the library's networking tests: a loopback server, the
// REST hosts of the configuration pointing at it, and a keychain folder of
// the test's own (in the test's app context).
#include <gtest/gtest.h>

#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/security/Keychain.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace zbtest {

class KxNetTest : public testing::Test {
protected:
    void SetUp() override { security::Keychain::setFolder(keychainDir.path()); }
    void TearDown() override {
        server.stop();
        // Nothing may be left in flight for the next test.
        EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
        EXPECT_EQ(KxAsyncHttpRequest::runningCount(), 0);
        EXPECT_EQ(KxAsyncHttpRequest::waitingCount(), 0);
        EXPECT_EQ(net::URLConnection::activeCount(), 0);
        EXPECT_EQ(KxNetworkActivityIndicator::count(), 0);
    }
    // Starts the server and points the primary host at it.
    void startServer() {
        server.start();
        foundation::Config::shared().set({{"rest",
                                           {{"primaryHost", server.authority()},
                                            {"fallbackHost", "localhost:" + std::to_string(server.port)},
                                            {"developmentHost", "127.0.0.2:" + std::to_string(server.port)}}}});
    }
    static bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }

    TempDir keychainDir;
    LoopbackServer server;
};

}  // namespace zbtest
