#pragma once

// Writing a whole buffer to a file descriptor (any thread).

#include <string_view>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// Writes all of `bytes` to `fd`, going on after short writes and
// interruptions: a failure's code is the errno value of the write that
// failed and its message the system's reason. A write that takes nothing is
// a full disk (ENOSPC): a disk that fills up gives a short write first, and
// the next one says why.
ErrorOr<void> writeAll(int fd, std::string_view bytes);

}  // namespace foundation
