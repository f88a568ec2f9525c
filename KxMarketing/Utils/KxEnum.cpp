/*
 * Creates the values and keeps their pointers in one registry shared by the whole process.
 */
#include "KxMarketing/Utils/KxEnum.h"

#include <deque>
#include <mutex>
#include <utility>

class KxEnumRegistry {
public:
    static KxEnum& add(std::uint32_t ordinal, std::string name) {
        // Never destroyed: the values outlive every static that refers to them.
        static auto* registry = new KxEnumRegistry();
        // Guards the list only; creating the registry is already thread-safe, being a
        // function-local static.
        std::lock_guard<std::mutex> lock(registry->mutex_);
        // Equal ordinals or names are not merged.
        registry->values_.emplace_back(new KxEnum(ordinal, std::move(name)));
        return *registry->values_.back();
    }

private:
    std::mutex mutex_;
    std::deque<KxEnum*> values_;
};

KxEnum& KxEnum::make(std::uint32_t ordinal, std::string name) {
    return KxEnumRegistry::add(ordinal, std::move(name));
}
