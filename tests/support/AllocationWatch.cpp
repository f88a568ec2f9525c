/*
 * Replaces the global allocation operators so that each goes through one function, which feeds two
 * independent watches before calling malloc. The largest-size watch is shared by all threads
 * through atomics, while the count is thread-local, so other threads don't disturb it.
 */
#include "support/AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watchingLargest{false};
std::atomic<std::size_t> largest{0};
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate(std::size_t size) {
    if (counting)
        ++allocations;
    if (watchingLargest.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange reloads `seen`, so the loop also ends when another thread has
        // meanwhile stored a larger size.
        while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    // malloc(0) may return null, which would look like exhaustion here.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace alloc_watch {

void startLargest() {
    largest = 0;
    watchingLargest = true;
}

std::size_t stopLargest() {
    watchingLargest = false;
    return largest.load();
}

void startCounting() {
    allocations = 0;
    counting = true;
}

long stopCounting() {
    counting = false;
    return allocations;
}

}  // namespace alloc_watch
