#pragma once

#include <cstddef>
#include <string>

// Reads the current entry of an open zip. Made by ZipFile::readCurrentFileInZip.
class ZipReadStream {
public:
    ZipReadStream(void* unzFile, std::string fileNameInZip);
    ~ZipReadStream();
    ZipReadStream(const ZipReadStream&) = delete;
    ZipReadStream& operator=(const ZipReadStream&) = delete;

    // Reads up to `length` bytes; answers the count, 0 at the end.
    // Throws ZipException on a read error.
    long readDataWithBuffer(void* buffer, std::size_t length);
    // Ends the read and checks the entry's CRC; throws ZipException on a mismatch.
    void finishedReading();

private:
    void* unzFile_;
    std::string fileNameInZip_;
    bool open_ = true;
};
