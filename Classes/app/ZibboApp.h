#pragma once

// The app put together: its context (every hook and process-wide object, in
// launch order: AppContext) and its application delegate, which it makes the
// application's delegate once the context has started. The main command runs
// one; a test starts one with its own options and installs its fakes in the
// started context. Main thread only.
#include <memory>

#include "Classes/app/AppContext.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "platform/foundation/ErrorOr.h"

class PurrvoViewController;

class ZibboApp {
public:
    explicit ZibboApp(AppContextOptions options = {});
    // The delegate goes first (the application keeps no other owner of it),
    // then the context, newest object first.
    ~ZibboApp();
    ZibboApp(const ZibboApp&) = delete;
    ZibboApp& operator=(const ZibboApp&) = delete;

    // Starts the context, then makes the application delegate. On an error
    // (the context's: a configuration file that cannot be read, a required
    // hook missing) there is no delegate.
    foundation::ErrorOr<void> start();

    AppContext& context() { return context_; }
    // The application delegate once started; it has not launched yet.
    const std::shared_ptr<PurrvoAppDelegate>& delegate() const { return delegate_; }

    // The application delegate's main screen of the moment (none before its
    // main view is built, or without a delegate).
    static std::shared_ptr<PurrvoViewController> mainScreen();

private:
    AppContext context_;
    std::shared_ptr<PurrvoAppDelegate> delegate_;
};
