#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "KxMarketing/Utils/PermutationGenerator.h"

// The cycle of PermutationGenerator over a list of JSON values: with
// permutateOnRestart set, each round is a new shuffle that never begins
// with the value that ended the previous round. Null for an empty list.
class KxPermutationGenerator : public PermutationGenerator<nlohmann::json> {
public:
    // A generator over the one-element list [0].
    KxPermutationGenerator();
    // Shuffled at creation, starting at index 0.
    explicit KxPermutationGenerator(const nlohmann::json& array);
    // A copy of the list (a non-array counts as empty), shuffled when
    // `repermutate`; the start index is random when `randomStart`, else 0.
    KxPermutationGenerator(const nlohmann::json& array, bool repermutate, bool randomStart);

    // The list in its current order, as a JSON array.
    nlohmann::json array() const;
};
