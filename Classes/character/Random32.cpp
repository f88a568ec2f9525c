#include "Classes/character/Random32.h"

#include <random>

std::uint32_t random32() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<std::uint32_t>(engine());
}
