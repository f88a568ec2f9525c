#pragma once

#include <stdexcept>
#include <string>

// A failure of the zip layer: a missing, damaged or unreadable zip file.
class ZipException : public std::runtime_error {
public:
    ZipException(int error, const std::string& reason) : std::runtime_error(reason), error_(error) {}
    explicit ZipException(const std::string& reason) : ZipException(0, reason) {}

    // minizip's status code, 0 when the failure was found by this layer.
    int error() const { return error_; }

private:
    int error_;
};
