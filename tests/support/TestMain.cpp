// Every test runs with the main loop on its manual clock, a fixed wall clock,
// a fresh, empty app home, the build's resources folder and a fresh app
// context (no hook installed, no process-wide object made yet; the manifest
// is read from the resources folder when first asked).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace {

class FreshWorld : public testing::EmptyTestEventListener {
public:
    explicit FreshWorld(std::filesystem::path resources) : resources_(std::move(resources)) {}

    void OnTestStart(const testing::TestInfo&) override {
        home_ = std::make_unique<zbtest::TempDir>();
        if (auto made = foundation::AppHome::setHome(home_->path() / "home"); made.isError())
            ADD_FAILURE() << made.error().message;
        foundation::AppHome::setResources(resources_);
        foundation::Clock::setNow(1700000000.0);
        foundation::RunLoop::main().useManualClock(0.0);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
        world_ = std::make_unique<zbtest::ScopedAppContext>();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        world_.reset();
        foundation::RunLoop::main().useManualClock(0.0);
        home_.reset();
    }

private:
    const std::filesystem::path resources_;
    std::unique_ptr<zbtest::TempDir> home_;
    std::unique_ptr<zbtest::ScopedAppContext> world_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The build's resources (with the app's manifest), before any test points
    // the resources folder elsewhere.
    testing::UnitTest::GetInstance()->listeners().Append(new FreshWorld(foundation::AppHome::resources()));
    return RUN_ALL_TESTS();
}
