/*
 * Adapts the generic generator to JSON: the constructors copy the array's elements into the vector
 * that the base class works on.
 */
#include "KxMarketing/Utils/KxPermutationGenerator.h"

using nlohmann::json;

namespace {

std::vector<json> values(const json& array) {
    return array.is_array() ? std::vector<json>(array.begin(), array.end()) : std::vector<json>{};
}

}  // namespace

KxPermutationGenerator::KxPermutationGenerator() : KxPermutationGenerator(json::array({0}), false, false) {}

KxPermutationGenerator::KxPermutationGenerator(const json& array) : KxPermutationGenerator(array, true, false) {}

KxPermutationGenerator::KxPermutationGenerator(const json& array, bool repermutate, bool randomStart)
    : PermutationGenerator<json>(values(array), repermutate, randomStart) {}

json KxPermutationGenerator::array() const {
    // The qualifier picks the base class's list; a plain array() would call this method again
    // without end.
    const auto& list = PermutationGenerator<json>::array();
    return json(list);
}
