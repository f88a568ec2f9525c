#pragma once

// A lock-free first-in first-out queue between exactly one producer thread
// and one consumer thread (an audio callback and the thread that works off
// what it captured). All storage is reserved when it is made: pushing and
// popping never allocate, lock or wait. A full queue takes what fits.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace foundation {

template <class T>
class SpscFifo {
public:
    // Room for `capacity` items (at least one), each a copy of `initial`
    // (items filled in place keep their storage from one use to the next).
    explicit SpscFifo(std::size_t capacity, const T& initial = T{})
        : capacity_(std::max<std::size_t>(capacity, 1)), items_(std::make_unique<T[]>(capacity_)) {
        std::fill_n(items_.get(), capacity_, initial);
    }
    SpscFifo(const SpscFifo&) = delete;
    SpscFifo& operator=(const SpscFifo&) = delete;

    std::size_t capacity() const { return capacity_; }

    // --- either thread ---
    //
    // Either side answers from what the other has done so far: the producer
    // sees what the consumer has freed, the consumer what the producer has
    // pushed; the other side may change it meanwhile. A thread that only
    // looks gets an answer between the two sides' moments.

    // Items that can be pushed now.
    std::size_t freeSpace() const { return capacity_ - size(); }
    // Items waiting now.
    std::size_t size() const {
        // The freed count first: the pushed count read after it is never
        // smaller, whichever thread reads.
        const std::uint64_t taken = taken_.load(std::memory_order_acquire);
        const std::uint64_t written = written_.load(std::memory_order_acquire);
        return static_cast<std::size_t>(std::min<std::uint64_t>(written - taken, capacity_));
    }
    bool empty() const { return size() == 0; }

    // --- producer thread ---

    // Copies as many of `items` as fit, in order; answers how many went in.
    std::size_t push(const T* items, std::size_t count) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, freeSpace());
        forRuns(w, n, [&](T* run, std::size_t length, std::size_t done) { std::copy_n(items + done, length, run); });
        written_.store(w + n, std::memory_order_release);
        return n;
    }
    // In place: the item the next push fills, or null while the queue is
    // full. Nothing is visible to the consumer until publish().
    T* slotToFill() {
        if (freeSpace() == 0)
            return nullptr;
        return &items_[index(written_.load(std::memory_order_relaxed))];
    }
    void publish() { written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // --- consumer thread ---

    // Moves up to `count` waiting items to `out`, in order; answers how many.
    std::size_t pop(T* out, std::size_t count) {
        return consume(count, [&](const T* run, std::size_t length, std::size_t done) {
            std::copy_n(run, length, out + done);
        });
    }
    // Hands up to `count` waiting items to `use(const T* run, length, done)`
    // in at most two runs that lie whole in memory (`done`: the items handed
    // before the run), then frees them; answers how many. With a `use` that
    // does nothing it drops them.
    template <class Use>
    std::size_t consume(std::size_t count, Use&& use) {
        const std::uint64_t t = taken_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(count, size());
        forRuns(t, n,
                [&](T* run, std::size_t length, std::size_t done) { use(static_cast<const T*>(run), length, done); });
        taken_.store(t + n, std::memory_order_release);
        return n;
    }
    // In place: the oldest waiting item, or null while none waits. It stays
    // the producer's to leave alone until release().
    T* front() {
        if (empty())
            return nullptr;
        return &items_[index(taken_.load(std::memory_order_relaxed))];
    }
    void release() { taken_.store(taken_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    // The counters only grow (64 bits never wrap in practice); an item's
    // place is its count modulo the capacity.
    std::size_t index(std::uint64_t count) const { return static_cast<std::size_t>(count % capacity_); }

    // Calls `f(run, length, done)` for the items from count `from` on, `n`
    // of them, split where the storage wraps around.
    template <class F>
    void forRuns(std::uint64_t from, std::size_t n, F&& f) {
        const std::size_t start = index(from);
        const std::size_t first = std::min(n, capacity_ - start);
        if (first > 0)
            f(&items_[start], first, 0);
        if (n > first)
            f(&items_[0], n - first, first);
    }

    const std::size_t capacity_;
    const std::unique_ptr<T[]> items_;
    // Each counter is written by one side only: items pushed by the
    // producer, items freed by the consumer. On separate cache lines.
    alignas(64) std::atomic<std::uint64_t> written_{0};
    alignas(64) std::atomic<std::uint64_t> taken_{0};
};

}  // namespace foundation
