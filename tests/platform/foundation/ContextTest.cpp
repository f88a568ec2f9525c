/*
 * Tests Context, a set of shared objects keyed by type, where an interface's slot can hold any
 * implementation. Services are put in with provide, looked up with find or require, and built on
 * demand by findOrCreate or object. Context::Scope makes another context current for a block and
 * restores the earlier one on leaving. A context may also have a parent, whose slots it sees
 * behind its own. The small types below serve as interfaces, implementations and witnesses of the
 * order in which slots are released.
 */
#include "platform/foundation/Context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using foundation::Context;

namespace {

namespace hooks {
class Greeter {
public:
    virtual ~Greeter() = default;
    virtual std::string greet() const { return "hello"; }
};
}  // namespace hooks

class Loud : public hooks::Greeter {
public:
    std::string greet() const override { return "HELLO"; }
};

// An interface nested in a struct, so that the tests of service names also cover a name with an
// enclosing class.
struct Ledger {
    class Hook {
    public:
        virtual ~Hook() = default;
        virtual int count() const = 0;
    };
};

// Serves both as an implementation in the Ledger::Hook slot and as a slot type of its own; the
// number tells instances apart.
class Fixed : public Ledger::Hook {
public:
    explicit Fixed(int n) : n_(n) {}
    int count() const override { return n_; }

private:
    int n_;
};

// Writes its name into a shared list when it dies.
struct Witness {
    // The log is borrowed, so it must outlive the witness, whose destructor still writes to it.
    Witness(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Witness() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};
// First and Second differ in type alone. Slots are keyed by type, so two plain Witness objects
// would compete for one slot.
struct First : Witness {
    using Witness::Witness;
};
struct Second : Witness {
    using Witness::Witness;
};

}  // namespace

TEST(ContextTest, SlotsAreKeyedByInterface) {
    Context context;
    EXPECT_EQ(context.find<hooks::Greeter>(), nullptr);
    context.provide<hooks::Greeter>(std::make_shared<Loud>());
    ASSERT_NE(context.find<hooks::Greeter>(), nullptr);
    EXPECT_EQ(context.require<hooks::Greeter>().greet(), "HELLO");
    EXPECT_EQ(context.find<Ledger::Hook>(), nullptr) << "another interface has its own slot";

    // Providing null empties the slot, so has() answers false afterwards.
    context.provide<hooks::Greeter>(nullptr);
    EXPECT_FALSE(context.has<hooks::Greeter>());
}

TEST(ContextTest, RequireNamesTheMissingInterface) {
    Context context;
    try {
        context.require<Ledger::Hook>();
        FAIL() << "no exception";
    } catch (const foundation::MissingService& e) {
        // The name is the readable, fully qualified one, with the enclosing namespace and struct,
        // and not the mangled symbol.
        EXPECT_EQ(e.serviceName(), "(anonymous namespace)::Ledger::Hook");
        EXPECT_NE(std::string(e.what()).find("Ledger::Hook"), std::string::npos) << e.what();
    }
}

TEST(ContextTest, VerifyListsEveryMissingRequiredServiceByName) {
    Context context;
    context.declareRequired<hooks::Greeter>();
    context.declareRequired<Ledger::Hook>();
    // A repeated declaration adds no second entry: missingRequired gives two names below, in the
    // order they were declared.
    context.declareRequired<Ledger::Hook>();  // once is enough

    auto verified = context.verify();
    ASSERT_TRUE(verified.isError());
    const auto& error = verified.error();
    EXPECT_EQ(error.domain, Context::kErrorDomain);
    EXPECT_EQ(error.code, Context::kMissingRequiredServices);
    EXPECT_EQ(context.missingRequired(),
              (std::vector<std::string>{"(anonymous namespace)::hooks::Greeter", "(anonymous namespace)::Ledger::Hook"}));
    EXPECT_NE(error.message.find("hooks::Greeter"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("Ledger::Hook"), std::string::npos) << error.message;

    context.provide<Ledger::Hook>(std::make_shared<Fixed>(3));
    EXPECT_EQ(context.missingRequired(), (std::vector<std::string>{"(anonymous namespace)::hooks::Greeter"}));
    context.provide<hooks::Greeter>(std::make_shared<hooks::Greeter>());
    EXPECT_TRUE(context.verify().hasValue());
}

TEST(ContextTest, FindOrCreateBuildsOnceAndMayUseOtherSlots) {
    Context context;
    context.provide<Ledger::Hook>(std::make_shared<Fixed>(7));
    int built = 0;
    // Fixed has a slot of its own, separate from Ledger::Hook although it derives from it. The
    // factory reads 7 from the Hook slot and builds a Fixed with 8; the second findOrCreate finds
    // that object and leaves the factory uncalled.
    auto make = [&] {
        ++built;
        // The factory runs outside the lock: it may read other slots.
        return std::make_shared<Fixed>(context.require<Ledger::Hook>().count() + 1);
    };
    auto a = context.findOrCreate<Fixed>(make);
    auto b = context.findOrCreate<Fixed>(make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->count(), 8);
    EXPECT_EQ(built, 1);
    // object() makes a default-constructed value at the first call and gives the same one
    // afterwards, hence the equal addresses.
    EXPECT_EQ(&context.object<std::vector<int>>(), &context.object<std::vector<int>>());
}

TEST(ContextTest, ScopeMakesAFreshContextCurrentAndRestoresThePreviousOne) {
    Context& outer = Context::current();
    outer.provide<hooks::Greeter>(std::make_shared<Loud>());
    {
        Context::Scope scope;
        EXPECT_EQ(&Context::current(), &scope.context());
        EXPECT_EQ(Context::current().find<hooks::Greeter>(), nullptr) << "a fresh context is a fresh world";
        Context::current().provide<hooks::Greeter>(std::make_shared<hooks::Greeter>());
        EXPECT_EQ(Context::current().require<hooks::Greeter>().greet(), "hello");
    }
    EXPECT_EQ(&Context::current(), &outer);
    EXPECT_EQ(Context::current().require<hooks::Greeter>().greet(), "HELLO");
    // The outer context outlives this test, so its slot is emptied for the tests that follow.
    outer.remove<hooks::Greeter>();
}

TEST(ContextTest, LeavingAScopeReleasesNewestFirstWhileStillCurrent) {
    std::vector<std::string> log;
    // Kept outside the block so that the callback can compare addresses while the scope is being
    // left.
    Context* inner = nullptr;
    bool neighbourSeen = false;
    struct UsesNeighbour {
        std::function<void()> onDeath;
        ~UsesNeighbour() { onDeath(); }
    };
    {
        Context::Scope scope;
        inner = &scope.context();
        Context::current().provide(std::make_shared<First>(&log, "first"));
        Context::current().provide(std::make_shared<Second>(&log, "second"));
        // This local pointer is declared after the scope and so goes first at the closing brace.
        // The context then holds the last reference, and the callback runs during the release of
        // the slots. As the newest slot it goes before Second and First, so First must still be
        // found.
        auto user = std::make_shared<UsesNeighbour>();
        user->onDeath = [&] {
            neighbourSeen = &Context::current() == inner && Context::current().has<First>();
        };
        Context::current().provide(user);
    }
    EXPECT_TRUE(neighbourSeen) << "a destructor still finds older neighbours in its own context";
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}

TEST(ContextTest, SlotNamesKeepInstallationOrder) {
    Context context;
    context.provide<Ledger::Hook>(std::make_shared<Fixed>(1));
    context.provide<hooks::Greeter>(std::make_shared<Loud>());
    EXPECT_EQ(context.slotNames(), (std::vector<std::string>{"(anonymous namespace)::Ledger::Hook",
                                                             "(anonymous namespace)::hooks::Greeter"}));
}

// Readers on other threads only read; the main thread may fill slots meanwhile.
TEST(ContextTest, OtherThreadsReadWhileTheMainThreadFills) {
    Context context;
    context.provide<Ledger::Hook>(std::make_shared<Fixed>(5));
    std::atomic<bool> stop{false};
    std::atomic<long> sum{0};
    std::thread reader([&] {
        while (!stop.load()) sum += context.require<Ledger::Hook>().count();
    });
    // The loop fills and empties slots other than the one being read, so the reader's require must
    // find its service every time.
    for (int i = 0; i < 2000; ++i) {
        context.provide<hooks::Greeter>(std::make_shared<Loud>());
        context.object<std::vector<int>>();
        context.remove<std::vector<int>>();
    }
    stop = true;
    reader.join();
    // Each read adds 5, so any other remainder would mean a wrong value was read. A reader that
    // never got a turn leaves 0, which passes too.
    EXPECT_EQ(sum.load() % 5, 0);
}

TEST(ContextTest, AChildSeesItsParentsSlotsAndKeepsItsOwn) {
    auto device = std::make_shared<Context>();
    device->provide<Ledger::Hook>(std::make_shared<Fixed>(1));
    std::weak_ptr<std::vector<int>> made;
    {
        // The new context is given device as its parent, and the Scope makes that child the
        // current one.
        Context::Scope process(std::make_shared<Context>(device));
        EXPECT_EQ(Context::current().require<Ledger::Hook>().count(), 1) << "seen through the child";
        auto state = Context::current().findOrCreate<std::vector<int>>([] { return std::make_shared<std::vector<int>>(); });
        // A weak pointer does not keep the vector alive, so it can show after the block that the
        // child's slot was the last owner.
        made = state;
        Context::current().provide<Ledger::Hook>(std::make_shared<Fixed>(2));
        EXPECT_EQ(Context::current().require<Ledger::Hook>().count(), 2) << "the child's own slot first";
        EXPECT_EQ(device->require<Ledger::Hook>().count(), 1) << "the parent's slot stays";
        EXPECT_FALSE(device->has<std::vector<int>>()) << "made in the child";
    }
    EXPECT_TRUE(made.expired()) << "the child's objects die with it";
    EXPECT_EQ(device->require<Ledger::Hook>().count(), 1);
}
