#pragma once

// A cycle over a list in shuffled order. Each shuffle leaves the list so that
// it never begins with the object that ended it before, so a reshuffled
// round never repeats an object across its turn. Without permutateOnRestart
// the same order cycles for ever; with it, each round is shuffled anew.
//
// Elements are compared with ==; for pointers that is the same object. The
// shuffles draw from an engine seeded by foundation::randomSeed(), so a
// repeatable run shuffles the same way. One thread at a time.

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/foundation/RandomSeed.h"

template <class T>
class PermutationGenerator {
public:
    // A generator over a one-element list holding T's zero (the number 0).
    PermutationGenerator() : PermutationGenerator(std::vector<T>{T{}}, false, false) {}
    // Shuffled at creation, starting at index 0, the same order every round.
    explicit PermutationGenerator(std::vector<T> array) : PermutationGenerator(std::move(array), true, false) {}
    PermutationGenerator(std::vector<T> array, bool repermutate, bool randomStart)
        : array_(std::move(array)), rng_(seeded()) {
        if (repermutate) this->repermutate();
        lastIndex_ = randomStart && count() > 0 ? randomIndex(rng_, count()) : 0;
    }

    // A shuffled copy by the rule of repermutate().
    static std::vector<T> permutateArray(const std::vector<T>& array) {
        std::mt19937 rng = seeded();
        std::vector<T> copy = array;
        shuffle(copy, rng);
        return copy;
    }

    // 2 x count swaps of two random positions (skipped when equal); then,
    // when the first object is the one that was last before, the first and
    // the last are exchanged. Lists of fewer than 2 objects stay as they are.
    void repermutate() { shuffle(array_, rng_); }

    // The object at lastIndex; steps on, reshuffling at the end of a round
    // when permutateOnRestart is set. T's zero for an empty list.
    T nextObject() {
        const std::int32_t n = count();
        if (n == 0) return T{};
        T value = array_[static_cast<std::size_t>(lastIndex_)];
        if (permutateOnRestart_ && lastIndex_ == n - 1) repermutate();
        lastIndex_ = (lastIndex_ + 1) % n;
        return value;
    }
    // The object nextObject() answers next; T's zero for an empty list.
    T currentObject() const { return count() == 0 ? T{} : array_[static_cast<std::size_t>(lastIndex_)]; }
    bool containsObject(const T& value) const {
        for (const auto& item : array_)
            if (item == value) return true;
        return false;
    }
    std::int32_t count() const { return static_cast<std::int32_t>(array_.size()); }

    // Tells every element (animations) that `other` is about to play.
    template <class A>
    void checkIfBetweenOtherAnimation(const A& other) {
        for (auto& item : array_)
            if (item) item->checkIfBetweenOtherAnimation(other);
    }

    bool permutateOnRestart() const { return permutateOnRestart_; }
    void setPermutateOnRestart(bool on) { permutateOnRestart_ = on; }
    std::int32_t lastIndex() const { return lastIndex_; }
    // Taken modulo the count, so it always names an element of a non-empty list.
    void setLastIndex(std::int32_t index) {
        const std::int32_t n = count();
        lastIndex_ = n == 0 ? 0 : ((index % n) + n) % n;
    }
    const std::vector<T>& array() const { return array_; }

private:
    static std::mt19937 seeded() {
        const std::uint64_t seed = foundation::randomSeed();
        std::seed_seq words{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
        return std::mt19937(words);
    }
    static std::int32_t randomIndex(std::mt19937& rng, std::int32_t n) {
        return std::uniform_int_distribution<std::int32_t>(0, n - 1)(rng);
    }
    static void shuffle(std::vector<T>& list, std::mt19937& rng) {
        const std::int32_t n = static_cast<std::int32_t>(list.size());
        if (n < 2) return;
        const T last = list[static_cast<std::size_t>(n - 1)];
        for (std::int32_t k = 0; k < 2 * n; ++k) {
            const std::int32_t a = randomIndex(rng, n);
            const std::int32_t b = randomIndex(rng, n);
            if (a != b) std::swap(list[static_cast<std::size_t>(a)], list[static_cast<std::size_t>(b)]);
        }
        if (list.front() == last) std::swap(list.front(), list.back());
    }

    std::int32_t lastIndex_ = 0;
    std::vector<T> array_;
    bool permutateOnRestart_ = false;
    std::mt19937 rng_;
};
