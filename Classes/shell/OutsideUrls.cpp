#include "Classes/shell/OutsideUrls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool OutsideUrls::openURL(const std::string& url) {
    // The opener hands on only well-formed URLs, which hold no line breaks;
    // anything else would split the list.
    if (url.find_first_of("\r\n") != std::string::npos) {
        error_ = "a URL with a line break";
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (count_ == 0 ? O_TRUNC : O_APPEND);
    const int fd = ::open(file_.c_str(), flags, 0600);
    if (fd < 0) {
        error_ = file_.string() + ": " + std::strerror(errno);
        return false;
    }
    // A file left by an earlier run keeps its owner but not a wider mode.
    ::fchmod(fd, 0600);
    const std::string line = url + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done < line.size() || !closed) {
        error_ = file_.string() + ": the URL could not be written";
        return false;
    }
    error_.clear();
    ++count_;
    return true;
}
