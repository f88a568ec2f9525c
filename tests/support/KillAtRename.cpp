// A library that kills the process it is loaded into (LD_PRELOAD) with
// SIGKILL at the rename that would give a file the name in
// $ZBTEST_KILL_AT_RENAME_TO, before the rename is made: as a kill that
// comes at that moment, which nothing in the process sees coming.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const char* killAt = ::getenv("ZBTEST_KILL_AT_RENAME_TO");
    if (killAt && to && ::strcmp(killAt, to) == 0) ::raise(SIGKILL);
    return next(from, to);
}
