#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the current entry of an open zip. Made by ZipFile::readCurrentFileInZip.
// The bytes read are counted and summed: an entry read to its end must have
// exactly the size and CRC its central directory declares.
class ZipReadStream {
public:
    ZipReadStream(void* unzFile, std::string fileNameInZip, std::uint64_t declaredLength,
                  std::uint32_t declaredCrc);
    ~ZipReadStream();
    ZipReadStream(const ZipReadStream&) = delete;
    ZipReadStream& operator=(const ZipReadStream&) = delete;

    // Reads up to `length` bytes; answers the count, 0 at the end.
    // Throws ZipException on a read error.
    long readDataWithBuffer(void* buffer, std::size_t length);
    // Ends the read. When the entry was read to its end (a read answered 0),
    // throws ZipException unless its size and CRC are the declared ones.
    void finishedReading();

private:
    void* unzFile_;
    std::string fileNameInZip_;
    std::uint64_t declaredLength_;
    std::uint32_t declaredCrc_;
    std::uint64_t length_ = 0;
    unsigned long crc_ = 0;
    bool atEnd_ = false;
    bool open_ = true;
};
