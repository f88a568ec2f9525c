#pragma once

// Writing a whole buffer to a file descriptor (any thread).

#include <string_view>

namespace foundation {

// Writes all of `bytes` to `fd`, going on after short writes and
// interruptions: 0, or the errno value of the write that failed. A write
// that takes nothing is a full disk (ENOSPC): a disk that fills up gives a
// short write first, and the next one says why.
int writeAll(int fd, std::string_view bytes);

}  // namespace foundation
