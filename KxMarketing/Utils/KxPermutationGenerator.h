#pragma once

#include <cstdint>
#include <random>

#include <nlohmann/json.hpp>

// A cycle over a list of values in shuffled rounds: with
// permutateOnRestart set, each round is a new shuffle that never begins
// with the value that ended the previous round.
class KxPermutationGenerator {
public:
    // A generator over the one-element list [0].
    KxPermutationGenerator();
    // Shuffled at creation, starting at index 0.
    explicit KxPermutationGenerator(const nlohmann::json& array);
    // A copy of the list (a non-array counts as empty), shuffled when
    // `repermutate`; the start index is random when `randomStart`, else 0.
    KxPermutationGenerator(const nlohmann::json& array, bool repermutate, bool randomStart);

    // Shuffles the list: 2 x count swaps of two random positions (skipped
    // when equal); then, when the first value equals the value that was
    // last before, the first and last values are exchanged. Nothing happens
    // with fewer than 2 values.
    void repermutate();
    // The value at lastIndex, then steps on (reshuffling at the end of a
    // round when permutateOnRestart is set). Null for an empty list.
    nlohmann::json nextObject();
    // The value at lastIndex without moving; null for an empty list.
    nlohmann::json currentObject() const;
    bool containsObject(const nlohmann::json& value) const;
    std::int32_t count() const;

    bool permutateOnRestart() const { return permutateOnRestart_; }
    void setPermutateOnRestart(bool value) { permutateOnRestart_ = value; }
    std::int32_t lastIndex() const { return lastIndex_; }
    // Taken modulo the count, so it always names a value of a non-empty list.
    void setLastIndex(std::int32_t index);

    // The list in its current order.
    const nlohmann::json& array() const { return array_; }

private:
    std::int32_t randomIndex();

    std::int32_t lastIndex_ = 0;
    nlohmann::json array_;
    bool permutateOnRestart_ = false;
    std::mt19937 rng_;
};
