#pragma once

// Watches operator new across every thread of the test program: between
// start() and stop() the size of the largest single allocation is kept.

#include <cstddef>

namespace largest_allocation {

void start();
// Answers the largest allocation (bytes) since start().
std::size_t stop();

}  // namespace largest_allocation
