/*
 * Reads one zip entry chunk by chunk while keeping a running byte count and CRC of what it hands
 * out. The caller reads until 0 comes back and then calls finishedReading, which compares both
 * totals with the declared ones. Destruction alone closes the entry but checks nothing.
 */
#include "KxMarketing/Archive/ZipReadStream.h"

#include <climits>
#include <string>
#include <utility>

#include <minizip/unzip.h>
#include <zlib.h>

#include "KxMarketing/Archive/ZipException.h"

ZipReadStream::ZipReadStream(void* unzFile, std::string fileNameInZip, std::uint64_t declaredLength,
                             std::uint32_t declaredCrc)
    : unzFile_(unzFile),
      fileNameInZip_(std::move(fileNameInZip)),
      declaredLength_(declaredLength),
      declaredCrc_(declaredCrc),
      crc_(::crc32(0L, Z_NULL, 0)) {}

ZipReadStream::~ZipReadStream() {
    if (open_) unzCloseCurrentFile(static_cast<unzFile>(unzFile_));
}

long ZipReadStream::readDataWithBuffer(void* buffer, std::size_t length) {
    // minizip answers the count as an int, so a larger request is cut and the caller must go by
    // the answered count.
    if (length > static_cast<std::size_t>(INT_MAX)) length = INT_MAX;
    int n = unzReadCurrentFile(static_cast<unzFile>(unzFile_), buffer, static_cast<unsigned>(length));
    if (n < 0) throw ZipException(n, "Error reading '" + fileNameInZip_ + "' in the zipfile");
    if (n == 0) {
        // A request for zero bytes also answers 0, which says nothing about the end.
        if (length > 0) atEnd_ = true;
        return 0;
    }
    length_ += static_cast<std::uint64_t>(n);
    crc_ = ::crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    return n;
}

void ZipReadStream::finishedReading() {
    if (!open_) return;
    // Cleared before closing, so the destructor does not close the entry again when this throws.
    open_ = false;
    int err = unzCloseCurrentFile(static_cast<unzFile>(unzFile_));
    if (err != UNZ_OK) throw ZipException(err, "Error closing '" + fileNameInZip_ + "' in the zipfile");
    // minizip checks the CRC only when the declared size was reached: data
    // that ends early (or a size that claims more) would pass unchecked.
    if (atEnd_ && (length_ != declaredLength_ || static_cast<std::uint32_t>(crc_) != declaredCrc_))
        throw ZipException("'" + fileNameInZip_ + "' in the zipfile is damaged: " + std::to_string(length_) +
                           " bytes, " + std::to_string(declaredLength_) + " declared" +
                           (static_cast<std::uint32_t>(crc_) != declaredCrc_ ? ", CRC differs" : ""));
}
