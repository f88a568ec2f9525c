#pragma once

// The app's service registry: one slot per interface type, each holding the
// object installed for it as a std::shared_ptr<I>. The composition root
// (Classes/app) fills the current context at start-up with the hooks
// the libraries call and the process-wide objects of every subsystem; library
// code asks the current context for them instead of keeping statics, and the
// class operations that hand out a shared object (KxAppsGrid::sharedAppsGrid()
// and the like) keep it in a slot, created on first use. A fresh context is
// therefore a fresh world: tests push one per test and pop it afterwards.
//
// Hooks are small interfaces owned by the library that calls them. An
// optional hook has a no-op default that the library uses while its slot is
// empty (find<I>()); a required one is declared with declareRequired<I>(),
// checked by verify() at start-up, and fetched with require<I>(), which
// throws MissingService naming the interface when the slot is empty.
//
// Threads: slots are filled and emptied on the main thread (at start-up, and
// by first use of a lazily created object); any thread may read. A read takes
// a shared lock that only such a write holds, for the moment of the write.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// A required service that nothing provided, named as in the source
// ("KxAppsGrid::AnalyticsHook").
class MissingService : public std::logic_error {
public:
    explicit MissingService(const std::string& name);
    const std::string& serviceName() const { return name_; }

private:
    std::string name_;
};

class Context {
public:
    static constexpr const char* kErrorDomain = "Context";
    enum ErrorCode : long { kMissingRequiredServices = 1 };

    Context();
    // A context over `parent`: a slot it has none of is looked up in the
    // parent (tests run several "processes" of the app on one "device" so);
    // whatever is provided or created while it is current is its own.
    explicit Context(std::shared_ptr<Context> parent);
    // Empties the slots, newest first.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- the current context ----------------------------------------------------

    // The innermost pushed context, else a process-wide one (never destroyed).
    static Context& current();

    // Makes a context current for its lifetime (main thread). On exit it empties
    // the context's slots while it is still current, newest first, so that the
    // objects' destructors still find their neighbours; then the context that
    // was current before is current again.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<Context> context = std::make_shared<Context>());
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Context& context() const { return *context_; }

    private:
        std::shared_ptr<Context> context_;
    };

    // --- slots ---------------------------------------------------------------------

    // Installs `service` in the slot of I (null empties it; a parent's slot
    // stays as it is). A replaced object is released outside the lock.
    template <class I>
    void provide(std::shared_ptr<I> service) {
        set(typeid(I), nameOf<I>(), std::static_pointer_cast<void>(std::move(service)));
    }
    template <class I>
    void remove() {
        set(typeid(I), nameOf<I>(), nullptr);
    }
    // The installed object, or null.
    template <class I>
    std::shared_ptr<I> find() const {
        return std::static_pointer_cast<I>(get(typeid(I)));
    }
    template <class I>
    bool has() const {
        return get(typeid(I)) != nullptr;
    }
    // The installed object; throws MissingService when the slot is empty.
    template <class I>
    I& require() const {
        auto p = get(typeid(I));
        if (!p) throw MissingService(nameOf<I>());
        return *static_cast<I*>(p.get());
    }
    // The installed object; when the slot is empty, `make()` builds one (outside
    // the lock, so it may use other slots) and it is installed, unless another
    // thread installed one first.
    template <class I, class Make>
    std::shared_ptr<I> findOrCreate(Make&& make) {
        if (auto p = find<I>()) return p;
        std::shared_ptr<I> made = make();
        return std::static_pointer_cast<I>(
            insertIfAbsent(typeid(I), nameOf<I>(), std::static_pointer_cast<void>(std::move(made))));
    }
    // A process-wide state object of type T, default-constructed on first use.
    template <class T>
    T& object() {
        return *findOrCreate<T>([] { return std::make_shared<T>(); });
    }

    // --- required services ------------------------------------------------------------

    template <class I>
    void declareRequired() {
        declare(typeid(I), nameOf<I>());
    }
    // The declared services (in order) whose slot is empty here and in the parent.
    std::vector<std::string> missingRequired() const;
    // Success when every declared service is installed; else an error whose
    // message names each missing one.
    ErrorOr<void> verify() const;

    // The names of the filled slots, oldest first (the parent's not included).
    std::vector<std::string> slotNames() const;
    // Empties every slot, newest first; objects are released outside the lock
    // (a destructor that fills a slot again is served in a later round).
    void clear();

    // The source name of a type ("KxAppsGrid::AnalyticsHook").
    template <class I>
    static std::string nameOf() {
        return demangle(typeid(I).name());
    }
    static std::string demangle(const char* mangled);

private:
    struct Slot {
        std::string name;
        std::shared_ptr<void> value;
        std::uint64_t order = 0;
    };

    std::shared_ptr<void> get(std::type_index type) const;
    void set(std::type_index type, const std::string& name, std::shared_ptr<void> value);
    std::shared_ptr<void> insertIfAbsent(std::type_index type, const std::string& name, std::shared_ptr<void> value);
    void declare(std::type_index type, const std::string& name);

    const std::shared_ptr<Context> parent_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, Slot> slots_;
    std::uint64_t nextOrder_ = 1;
    std::vector<std::pair<std::type_index, std::string>> required_;
};

}  // namespace foundation
