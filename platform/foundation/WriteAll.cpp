/*
 * Drains a buffer into a descriptor with repeated write calls, each round dropping from the front
 * what was taken: 10 bytes accepted as 4 and then 6 need two rounds.
 */
#include "platform/foundation/WriteAll.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/foundation/Files.h"

namespace foundation {

ErrorOr<void> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        const int err = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        if (err) return Error{kFilesErrorDomain, err, std::strerror(err)};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace foundation
