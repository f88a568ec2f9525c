// A library that asks the process it is loaded into (LD_PRELOAD) to end
// while the process's libraries start up, before its main: as a user's
// Ctrl-C or a service manager's stop that comes while a program loads.
#include <signal.h>

__attribute__((constructor)) static void requestTheEnd() { ::raise(SIGTERM); }
