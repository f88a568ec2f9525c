// The application object's life cycle notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace {

using ui::Application;

// Writes its call into the same vector as the notification observers, so one list shows the order
// between the two. It holds a reference, so the vector must outlive it.
class RecordingDelegate : public ui::ApplicationDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& seen) : seen_(seen) {}
    void applicationWillTerminate() override { seen_.push_back("delegate.willTerminate"); }

private:
    std::vector<std::string>& seen_;
};

TEST(ApplicationLifecycle, RunStartAndEndPostInOrderAndOnce) {
    auto& app = Application::shared();
    // The application is one shared object, so state left by an earlier test must go first.
    app.reset();
    std::vector<std::string> seen;
    auto delegate = std::make_shared<RecordingDelegate>(seen);
    app.setDelegate(delegate);
    std::vector<foundation::ObserverToken> tokens;
    for (const char* name : {Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification,
                             Application::kDidEnterBackgroundNotification,
                             Application::kWillEnterForegroundNotification, Application::kWillTerminateNotification})
        tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&seen, name](const foundation::Notification&) { seen.push_back(name); }));

    // The second call finds the application active already and adds no entry to the expected list.
    app.becomeActive();
    app.becomeActive();
    // Leaving the active state takes two entries, WillResignActive and then DidEnterBackground;
    // coming back takes two as well.
    app.enterBackground();
    app.becomeActive();
    // Terminating from the active state first resigns and enters the background, then tells the
    // delegate before the observers. The second call and the late becomeActive() add nothing.
    app.terminate();
    app.terminate();
    app.becomeActive();

    const std::vector<std::string> expected{
        "UIApplicationDidBecomeActiveNotification",    "UIApplicationWillResignActiveNotification",
        "UIApplicationDidEnterBackgroundNotification", "UIApplicationWillEnterForegroundNotification",
        "UIApplicationDidBecomeActiveNotification",    "UIApplicationWillResignActiveNotification",
        "UIApplicationDidEnterBackgroundNotification", "delegate.willTerminate",
        "UIApplicationWillTerminateNotification"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(app.isTerminated());
    app.reset();
}

}  // namespace
