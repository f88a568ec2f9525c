#include "KxMarketing/Archive/ZipReadStream.h"

#include <climits>
#include <utility>

#include <minizip/unzip.h>

#include "KxMarketing/Archive/ZipException.h"

ZipReadStream::ZipReadStream(void* unzFile, std::string fileNameInZip)
    : unzFile_(unzFile), fileNameInZip_(std::move(fileNameInZip)) {}

ZipReadStream::~ZipReadStream() {
    if (open_) unzCloseCurrentFile(static_cast<unzFile>(unzFile_));
}

long ZipReadStream::readDataWithBuffer(void* buffer, std::size_t length) {
    if (length > static_cast<std::size_t>(INT_MAX)) length = INT_MAX;
    int n = unzReadCurrentFile(static_cast<unzFile>(unzFile_), buffer, static_cast<unsigned>(length));
    if (n < 0) throw ZipException(n, "Error reading '" + fileNameInZip_ + "' in the zipfile");
    return n;
}

void ZipReadStream::finishedReading() {
    if (!open_) return;
    open_ = false;
    int err = unzCloseCurrentFile(static_cast<unzFile>(unzFile_));
    if (err != UNZ_OK) throw ZipException(err, "Error closing '" + fileNameInZip_ + "' in the zipfile");
}
