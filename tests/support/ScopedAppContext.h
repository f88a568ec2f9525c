#pragma once

// A fresh app context for the time of a test, or of one simulated process
// within a test: every hook and process-wide object that the libraries keep
// in the context (shared grid, analytics, keychain folder, reachability
// override, output back end, ...) starts anew, and whatever the test
// installs is released when the scope ends, newest first. The file system
// (app home, keychain files) is not touched: a renewed context over the same
// home is the next launch of the app.
//
// Every test already runs inside one (tests/support/TestMain.cpp); a fixture
// holds its own to install fakes, or to start a new process mid-test.
#include <memory>
#include <optional>

#include "platform/foundation/Context.h"

namespace zbtest {

class ScopedAppContext {
public:
    // A world of its own, or a process of the app on the "device" of the
    // context current at creation: what that context holds (the test's
    // keychain folder, reachability, installed apps, notification service,
    // configuration, ...) is seen through this one; everything made or
    // installed while this one is current is its own and dies with it.
    enum class Over { Nothing, CurrentContext };

    explicit ScopedAppContext(Over over = Over::Nothing)
        : parent_(over == Over::CurrentContext ? currentShared() : nullptr) {
        start();
    }
    ScopedAppContext(const ScopedAppContext&) = delete;
    ScopedAppContext& operator=(const ScopedAppContext&) = delete;

    foundation::Context& context() const { return scope_->context(); }

    // Installs a fake (or a real object) for the interface I; answers it.
    template <class I>
    std::shared_ptr<I> provide(std::shared_ptr<I> service) {
        context().provide<I>(service);
        return service;
    }

    // Ends this world (its objects die, newest first) and starts another over
    // the same parent, as a new process of the app would find it.
    void renew() {
        scope_.reset();
        start();
    }

private:
    // The current context, kept alive by a no-op owner: it outlives this scope.
    static std::shared_ptr<foundation::Context> currentShared() {
        return std::shared_ptr<foundation::Context>(&foundation::Context::current(), [](foundation::Context*) {});
    }
    void start() {
        scope_.emplace(parent_ ? std::make_shared<foundation::Context>(parent_) : std::make_shared<foundation::Context>());
    }

    std::shared_ptr<foundation::Context> parent_;
    std::optional<foundation::Context::Scope> scope_;
};

}  // namespace zbtest
