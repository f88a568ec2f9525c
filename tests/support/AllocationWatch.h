#pragma once

// Watches operator new in the test program that links zb_allocwatch (and only
// there: the library replaces the global allocation functions).
//  - largest: between startLargest() and stopLargest() the size of the
//    largest single allocation made on any thread is kept;
//  - counting: allocations made on the calling thread between
//    startCounting() and stopCounting() are counted.

#include <cstddef>

namespace alloc_watch {

void startLargest();
// Answers the largest allocation (bytes) since startLargest().
std::size_t stopLargest();

void startCounting();
// Answers how many allocations this thread made since startCounting().
long stopCounting();

}  // namespace alloc_watch
