/*
 * Passes the main-thread check on to the run loop's function.
 */
#include "KxMarketing/Utils/NSThread_KxUtils.h"

#include "platform/foundation/RunLoop.h"

void NSThread_KxUtils::ensureMainThread() { foundation::ensureMainThread(); }
