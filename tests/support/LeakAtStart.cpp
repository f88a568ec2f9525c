// A library that leaks memory as the process it is loaded into (LD_PRELOAD)
// starts: blocks that a sanitizer build's leak check reports when the
// process ends.
#include <stdlib.h>
#include <string.h>

namespace {

// Keeps no pointer to the blocks; the last one's may linger in a stack slot
// for a while, the ones before it are lost for certain.
__attribute__((noinline)) void leakBlocks() {
    for (int i = 0; i < 4; ++i) {
        void* block = ::malloc(48);
        if (block) ::memset(block, 0x5a, 48);
    }
}

__attribute__((constructor)) void leakAtStart() { leakBlocks(); }

}  // namespace
