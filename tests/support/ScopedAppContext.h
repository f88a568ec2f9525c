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
    ScopedAppContext() { scope_.emplace(); }
    ScopedAppContext(const ScopedAppContext&) = delete;
    ScopedAppContext& operator=(const ScopedAppContext&) = delete;

    foundation::Context& context() const { return scope_->context(); }

    // Installs a fake (or a real object) for the interface I; answers it.
    template <class I>
    std::shared_ptr<I> provide(std::shared_ptr<I> service) {
        context().provide<I>(service);
        return service;
    }

    // Ends this world (its objects die, newest first) and starts another, as
    // a new process of the app would find it.
    void renew() {
        scope_.reset();
        scope_.emplace();
    }

private:
    std::optional<foundation::Context::Scope> scope_;
};

}  // namespace zbtest
