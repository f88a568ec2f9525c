/*
 * Checks that a form post is begun only for a host that is configured and is reached by https or
 * is the loopback address. Each case starts one post and looks at the returned request and at what
 * the feedback has heard by then.
 */
#include <gtest/gtest.h>

#include "Classes/sharing/device/KxSocialAccountEndpoints.h"
#include "Classes/sharing/feedback/KxFormUploadHelper.h"
#include "VideoFlowFixture.h"

namespace {

using namespace sharingtest;

// Makes the helper's method public, so that the test can call it directly.
struct FormPost : KxFormUploadHelper {
    using KxFormUploadHelper::beginFormPost;
};

std::variant<std::string, foundation::Error> readNothing(const std::string&) { return std::string(); }

TEST(FormUploadHelper, AFormPostGoesOnlyToAConfiguredSecureOrLoopbackHost) {
    struct Case {
        std::optional<std::string> base;
        std::optional<std::string> errorDomain;  // none: the request is made, nothing reported yet
    };
    for (const auto& c : {Case{std::nullopt, KxSocialAccountEndpoints::notConfigured().domain},
                          Case{std::string("http://host.example"), KxSocialAccountEndpoints::insecureAddress().domain},
                          Case{std::string("https://host.example"), std::nullopt},
                          Case{std::string("http://127.0.0.1:9"), std::nullopt}}) {
        SCOPED_TRACE(c.base.value_or("(no host)"));
        auto helper = std::make_shared<FormPost>();
        auto outcome = std::make_shared<Outcome>();
        auto request = helper->beginFormPost(c.base, "/up", loggingFeedback(outcome), &readNothing);
        // A refusal is reported before the call returns: there is no request, and one error is
        // already logged without a turn of the run loop.
        if (c.errorDomain) {
            EXPECT_FALSE(request);
            EXPECT_EQ(outcome->reports, std::vector<std::string>{"error"});
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->domain, *c.errorDomain);
        } else {
            ASSERT_TRUE(request);
            EXPECT_EQ(request->url(), *c.base + "/up");
            EXPECT_TRUE(outcome->reports.empty());
        }
    }
}

}  // namespace
