// A library that leaks a block of memory as the process it is loaded into
// (LD_PRELOAD) starts: a leak that a sanitizer build's leak check reports
// when the process ends.
#include <stdlib.h>
#include <string.h>

namespace {

// Holds no pointer to the block once it is filled: nothing finds it again.
__attribute__((noinline)) void leakOneBlock() {
    void* block = ::malloc(48);
    if (block) ::memset(block, 0x5a, 48);
}

__attribute__((constructor)) void leakAtStart() { leakOneBlock(); }

}  // namespace
