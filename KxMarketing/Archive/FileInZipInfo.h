#pragma once

#include <cstdint>
#include <string>

// What the zip's central directory says about one entry.
struct FileInZipInfo {
    std::string name;            // as stored, "/" separated; folders end with "/"
    std::uint64_t length = 0;    // uncompressed size
    std::uint64_t size = 0;      // compressed size
    std::uint32_t crc32 = 0;
    bool crypted = false;
    bool symbolicLink = false;   // made on a Unix-like system with the link file type
};
