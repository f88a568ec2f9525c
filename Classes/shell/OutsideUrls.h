#pragma once

// The app's opener of outside URLs in a headless run, where no browser or
// mail client exists: each URL the app opens outside itself (a login page,
// a store or mail link) is taken and written, one a line, to a file of the
// run's output folder, for the user to open by hand. A login that left for
// the browser then comes back as a later start's --open-url. The file is
// created afresh with the first URL of a run and only its owner may read it
// (a login's address carries its one-use state). Each URL writes the whole
// list under a new name that then replaces the file, so nothing found at
// the file's name is ever opened. Main thread.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/Error.h"
#include "platform/net/ExternalURL.h"

class OutsideUrls : public net::ExternalURL::Handler {
public:
    static constexpr const char* kErrorDomain = "zibbo.outsideurls";
    enum ErrorCode : long { kUnlistableUrl = 0 };

    static constexpr const char* kFileName = "opened-urls.txt";

    explicit OutsideUrls(std::filesystem::path file) : file_(std::move(file)) {}

    // Takes the URL when it could be written down.
    bool openURL(const std::string& url) override;

    const std::filesystem::path& path() const { return file_; }
    int count() const { return count_; }
    // Why the last URL could not be written down; none when it was.
    const foundation::OptError& error() const { return error_; }

private:
    std::filesystem::path file_;
    std::string written_;  // the list so far in this run
    int count_ = 0;
    foundation::OptError error_;
};
