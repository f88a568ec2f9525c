// The store product sheet against a loopback store.

#include <gtest/gtest.h>

#include "support/LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ui/StoreProductSheet.h"

using foundation::RunLoop;
using services::StoreProductSheet;

namespace {

// Looks products up on a small local HTTP server and checks what the sheet reports. The fixture
// registers the lookup handler, starts the server and points the store setting at it; the
// requested id then decides which answer comes back. load() starts a lookup, turns the run loop
// until the callback has run and returns what it was given. The tests share no sheet: each makes
// its own.
class StoreProductSheetTest : public testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::string id = req.get_param_value("id");
            // Special ids pick the failures: a server error, a body that is not JSON, and valid
            // JSON with no results. Other ids find a product.
            if (id == "500") {
                res.status = 500;
            } else if (id == "garbage") {
                res.set_content("<html>", "text/html");
            } else if (id == "missing") {
                res.set_content(R"({"resultCount":0,"results":[]})", "application/json");
            } else {
                // The token from the request is put into the product, so a test can see what the
                // store received. It is pasted into the JSON without escaping, so a test's token
                // must not contain quotes or backslashes.
                res.set_content(R"({"resultCount":1,"results":[{"trackName":"Zibbo Friends","at":")" +
                                    req.get_param_value("at") + "\"}]}",
                                "application/json");
            }
        });
        server.start();
        foundation::Config::shared().setValue(StoreProductSheet::kBaseURLSetting, server.url("/"));
    }

    struct Outcome {
        bool loaded = false;
        foundation::OptError error;
        int calls = 0;
    };
    // The callback writes into a local variable by reference, so this has to wait for it before
    // returning. If no answer comes within the limit of 10, calls stays 0, which the table test
    // checks for.
    Outcome load(StoreProductSheet& sheet, const nlohmann::json& parameters) {
        Outcome o;
        sheet.loadProduct(parameters, [&](bool loaded, foundation::OptError error) {
            o.loaded = loaded;
            o.error = error;
            ++o.calls;
        });
        EXPECT_EQ(o.calls, 0) << "answers come on a later turn";
        RunLoop::main().runUntil([&] { return o.calls > 0; }, 10);
        return o;
    }

    zbtest::LoopbackServer server;
};

TEST_F(StoreProductSheetTest, LooksTheProductUpOnTheConfiguredStore) {
    struct Case {
        nlohmann::json parameters;
        long error;  // 0: loaded
    };
    // The id may be a string or a number. An empty result list counts as not found, while an error
    // status and an unreadable body share one code. Parameters without an id, or null instead of
    // an object, fail for want of an identifier.
    const Case cases[] = {
        {{{"id", "284882215"}, {"at", "tok en"}}, 0},
        {{{"id", 284882215}}, 0},
        {{{"id", "missing"}}, StoreProductSheet::kProductNotFound},
        {{{"id", "500"}}, StoreProductSheet::kBadAnswer},
        {{{"id", "garbage"}}, StoreProductSheet::kBadAnswer},
        {{{"at", "x"}}, StoreProductSheet::kNoItemIdentifier},
        {nullptr, StoreProductSheet::kNoItemIdentifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters.dump());
        auto sheet = std::make_shared<StoreProductSheet>();
        auto o = load(*sheet, c.parameters);
        ASSERT_EQ(o.calls, 1);
        EXPECT_EQ(o.loaded, c.error == 0);
        if (c.error == 0) {
            EXPECT_FALSE(o.error);
            EXPECT_EQ(sheet->product().value("trackName", ""), "Zibbo Friends");
        } else {
            ASSERT_TRUE(o.error);
            EXPECT_EQ(o.error->domain, StoreProductSheet::kErrorDomain);
            EXPECT_EQ(o.error->code, c.error);
        }
    }
    EXPECT_EQ(server.log().front(), "GET /lookup");
}

TEST_F(StoreProductSheetTest, TheAffiliateTokenGoesAlong) {
    auto sheet = std::make_shared<StoreProductSheet>();
    auto o = load(*sheet, {{"id", "1"}, {"at", "tok en"}});
    ASSERT_TRUE(o.loaded);
    // The space in the token survives the trip through the query string.
    EXPECT_EQ(sheet->product().value("at", ""), "tok en");
}

TEST_F(StoreProductSheetTest, WithoutAStoreEveryLoadFails) {
    // Drops the store address that SetUp has just configured.
    foundation::Config::shared().clear();
    auto sheet = std::make_shared<StoreProductSheet>();
    auto o = load(*sheet, {{"id", "1"}});
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, StoreProductSheet::kNoStoreConfigured);
    // The failure was decided without sending a request to the server.
    EXPECT_EQ(server.hits(), 0);
}

struct SheetFinished : services::StoreProductSheetDelegate {
    int count = 0;
    void productViewControllerDidFinish(StoreProductSheet&) override { ++count; }
};

TEST_F(StoreProductSheetTest, AReleasedSheetNeverAnswersAndDoneTellsTheDelegate) {
    int calls = 0;
    {
        auto sheet = std::make_shared<StoreProductSheet>();
        // The sheet is released at the end of this block while its lookup is still pending.
        sheet->loadProduct({{"id", "1"}}, [&](bool, foundation::OptError) { ++calls; });
    }
    // The condition never holds, so the loop runs for the whole 0.3 and a late answer would have
    // time to arrive.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(calls, 0);

    auto sheet = std::make_shared<StoreProductSheet>();
    auto delegate = std::make_shared<SheetFinished>();
    sheet->setDelegate(delegate);
    sheet->view();
    // The delegate is told within the call; no loop turn comes before the count is read.
    sheet->finish();
    EXPECT_EQ(delegate->count, 1);
}

}  // namespace
