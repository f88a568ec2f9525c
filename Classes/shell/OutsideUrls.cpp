#include "Classes/shell/OutsideUrls.h"

#include "platform/foundation/Files.h"

bool OutsideUrls::openURL(const std::string& url) {
    // The opener hands on only well-formed URLs, which hold no line breaks;
    // anything else would split the list.
    if (url.find_first_of("\r\n") != std::string::npos) {
        error_ = foundation::Error{kErrorDomain, kUnlistableUrl, "a URL with a line break"};
        return false;
    }
    // The list is written anew under a temporary name and renamed over
    // whatever has the file's name: a link, a second name of another file or
    // a pipe there is replaced, never written through or waited on.
    std::string text = written_ + url + "\n";
    // Replaced whole, and readable by its owner alone.
    if (auto written = foundation::writeFileAtomically(file_, text, 0600); written.isError()) {
        error_ = written.releaseError();
        return false;
    }
    written_ = std::move(text);
    error_.reset();
    ++count_;
    return true;
}
