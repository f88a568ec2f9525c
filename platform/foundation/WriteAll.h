#pragma once

// Writing a whole buffer to a file descriptor (any thread).

#include <string_view>

#include "platform/foundation/ErrorOr.h"

namespace foundation {

// What writeAll answers: an ErrorOr<void> whose failure's code is the errno
// value of the write that failed and whose message is the system's reason.
//
// Compatibility wrapper, to go once every caller asks isError(): it also
// turns into that errno value (0 after success), the form writeAll answered
// before, so the archive extraction builds unchanged until it switches.
class WriteAllResult : public ErrorOr<void> {
public:
    using ErrorOr<void>::ErrorOr;
    operator int() const { return isError() ? static_cast<int>(error().code) : 0; }
};

// Writes all of `bytes` to `fd`, going on after short writes and
// interruptions. A write that takes nothing is a full disk (ENOSPC): a disk
// that fills up gives a short write first, and the next one says why.
WriteAllResult writeAll(int fd, std::string_view bytes);

}  // namespace foundation
