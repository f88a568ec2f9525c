#include "Classes/shell/OutsideUrls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string OutsideUrls::writeListAfresh(const std::string& text) const {
    std::string temporary = (file_.parent_path() / ("." + file_.filename().string() + ".XXXXXX")).string();
    // Made new (O_EXCL) and for its owner alone.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (done < text.size() || !closed) {
        ::unlink(temporary.c_str());
        return "the URL could not be written";
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        return why;
    }
    return {};
}

bool OutsideUrls::openURL(const std::string& url) {
    // The opener hands on only well-formed URLs, which hold no line breaks;
    // anything else would split the list.
    if (url.find_first_of("\r\n") != std::string::npos) {
        error_ = "a URL with a line break";
        return false;
    }
    // The list is written anew under a temporary name and renamed over
    // whatever has the file's name: a link, a second name of another file or
    // a pipe there is replaced, never written through or waited on.
    std::string text = written_ + url + "\n";
    const std::string failed = writeListAfresh(text);
    if (!failed.empty()) {
        error_ = file_.string() + ": " + failed;
        return false;
    }
    written_ = std::move(text);
    error_.clear();
    ++count_;
    return true;
}
