#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KxMarketing/Archive/FileInZipInfo.h"
#include "KxMarketing/Archive/ZipException.h"
#include "KxMarketing/Archive/ZipReadStream.h"

// A zip file opened for reading through minizip. Every failure is thrown as
// a ZipException.
class ZipFile {
public:
    enum class Mode { Unzip };

    ZipFile(const std::string& fileName, Mode mode);
    ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    const std::string& fileName() const { return fileName_; }

    std::uint64_t numFilesInZip();
    void goToFirstFileInZip();
    // Answers false when the current entry was the last.
    bool goToNextFileInZip();
    FileInZipInfo getCurrentFileInZipInfo();
    // The infos of every entry in order; leaves the zip at its first entry.
    std::vector<FileInZipInfo> listFileInZipInfos();
    std::unique_ptr<ZipReadStream> readCurrentFileInZip();
    void close();

private:
    std::string fileName_;
    void* unzFile_ = nullptr;
    bool empty_ = false;  // a zip of no entries, which minizip does not open
};
