#include "KxMarketing/Utils/KxPermutationGenerator.h"

#include <utility>

#include "platform/foundation/RandomSeed.h"

using nlohmann::json;

KxPermutationGenerator::KxPermutationGenerator() : KxPermutationGenerator(json::array({0}), false, false) {}

KxPermutationGenerator::KxPermutationGenerator(const json& array) : KxPermutationGenerator(array, true, false) {}

KxPermutationGenerator::KxPermutationGenerator(const json& array, bool repermutate, bool randomStart)
    : array_(array.is_array() ? array : json::array()), rng_(static_cast<std::mt19937::result_type>(foundation::randomSeed())) {
    if (repermutate) this->repermutate();
    // An empty list has no index to pick: it starts (and stays) at 0.
    lastIndex_ = randomStart && count() > 0 ? randomIndex() : 0;
}

std::int32_t KxPermutationGenerator::count() const { return static_cast<std::int32_t>(array_.size()); }

std::int32_t KxPermutationGenerator::randomIndex() {
    std::uniform_int_distribution<std::int32_t> pick(0, count() - 1);
    return pick(rng_);
}

void KxPermutationGenerator::repermutate() {
    std::int32_t n = count();
    if (n < 2) return;
    json last = array_[n - 1];
    for (std::int32_t k = 0; k < 2 * n; ++k) {
        std::int32_t a = randomIndex();
        std::int32_t b = randomIndex();
        if (a != b) std::swap(array_[a], array_[b]);
    }
    if (array_[0] == last) std::swap(array_[0], array_[n - 1]);
}

json KxPermutationGenerator::nextObject() {
    std::int32_t n = count();
    if (n == 0) return nullptr;
    json value = array_[lastIndex_];
    if (permutateOnRestart_ && lastIndex_ == n - 1) repermutate();
    lastIndex_ = (lastIndex_ + 1) % n;
    return value;
}

json KxPermutationGenerator::currentObject() const {
    if (count() == 0) return nullptr;
    return array_[lastIndex_];
}

bool KxPermutationGenerator::containsObject(const json& value) const {
    for (const auto& item : array_)
        if (item == value) return true;
    return false;
}

void KxPermutationGenerator::setLastIndex(std::int32_t index) {
    std::int32_t n = count();
    lastIndex_ = n == 0 ? 0 : ((index % n) + n) % n;
}
