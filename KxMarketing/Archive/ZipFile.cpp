/*
 * Walks a zip through one minizip handle that serves as a cursor: the moves decide which entry the
 * info and read calls work on. A failing minizip status becomes an exception, while the end of the
 * list is an ordinary false. A zip without entries has a flag instead of a handle, so it can be
 * counted and listed, but moving or reading in it throws. Read streams borrow the handle and must
 * be finished or destroyed before the zip is closed.
 */
#include "KxMarketing/Archive/ZipFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include <minizip/unzip.h>

namespace {

unzFile handle(void* p) { return static_cast<unzFile>(p); }

// minizip cannot find the end record of a zip that holds nothing else (it
// never looks at offset 0): such a file is a zip without entries.
bool isEmptyZip(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    unsigned char record[22];
    bool empty = std::fread(record, 1, sizeof record, f) == sizeof record;
    if (empty) {
        // The comment length is little-endian in the last two bytes, and the file must end right
        // after the comment: bytes 5 and 0 demand a file of 27 bytes.
        long commentLength = record[20] | (record[21] << 8);
        empty = std::memcmp(record, "PK\x05\x06", 4) == 0 && record[8] == 0 && record[9] == 0 &&
                record[10] == 0 && record[11] == 0 && std::fseek(f, 0, SEEK_END) == 0 &&
                std::ftell(f) == 22 + commentLength;
    }
    std::fclose(f);
    return empty;
}

}  // namespace

ZipFile::ZipFile(const std::string& fileName, Mode) : fileName_(fileName) {
    unzFile_ = unzOpen64(fileName.c_str());
    if (!unzFile_) {
        // A missing file ends here too, since isEmptyZip cannot open it either.
        if (!isEmptyZip(fileName)) throw ZipException("Can't open '" + fileName + "'");
        empty_ = true;
    }
}

ZipFile::~ZipFile() {
    if (unzFile_) unzClose(handle(unzFile_));
}

std::uint64_t ZipFile::numFilesInZip() {
    if (empty_) return 0;
    if (!unzFile_) throw ZipException("Zip file '" + fileName_ + "' is closed");
    unz_global_info64 info;
    int err = unzGetGlobalInfo64(handle(unzFile_), &info);
    if (err != UNZ_OK) throw ZipException(err, "Can't get global info of '" + fileName_ + "'");
    return info.number_entry;
}

void ZipFile::goToFirstFileInZip() {
    if (!unzFile_) throw ZipException("Zip file '" + fileName_ + "' is closed");
    int err = unzGoToFirstFile(handle(unzFile_));
    if (err != UNZ_OK) throw ZipException(err, "Can't go to first file in '" + fileName_ + "'");
}

bool ZipFile::goToNextFileInZip() {
    if (!unzFile_) throw ZipException("Zip file '" + fileName_ + "' is closed");
    int err = unzGoToNextFile(handle(unzFile_));
    if (err == UNZ_END_OF_LIST_OF_FILE) return false;
    if (err != UNZ_OK) throw ZipException(err, "Can't go to next file in '" + fileName_ + "'");
    return true;
}

FileInZipInfo ZipFile::getCurrentFileInZipInfo() {
    if (!unzFile_) throw ZipException("Zip file '" + fileName_ + "' is closed");
    unz_file_info64 info;
    int err = unzGetCurrentFileInfo64(handle(unzFile_), &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) throw ZipException(err, "Can't get current file info in '" + fileName_ + "'");
    std::string name(info.size_filename, '\0');
    if (info.size_filename > 0) {
        // The first call only learned the name's length. This one offers one byte more, so
        // minizip's terminating zero falls on the string's own terminator and the name keeps its
        // exact size.
        err = unzGetCurrentFileInfo64(handle(unzFile_), nullptr, name.data(), info.size_filename + 1, nullptr, 0,
                                      nullptr, 0);
        if (err != UNZ_OK) throw ZipException(err, "Can't get current file info in '" + fileName_ + "'");
    }
    FileInZipInfo result;
    result.name = std::move(name);
    result.length = info.uncompressed_size;
    result.size = info.compressed_size;
    result.crc32 = static_cast<std::uint32_t>(info.crc);
    result.crypted = (info.flag & 1) != 0;
    // Hosts 3 (Unix) and 19 (OS X) keep the file mode in the upper half.
    unsigned host = (info.version >> 8) & 0xff;
    // Only the file type bits of the mode count: 0xA1FF masked with S_IFMT gives 0xA000, a link,
    // while 0x81A4 gives 0x8000, a regular file.
    unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    result.symbolicLink = (host == 3 || host == 19) && (mode & S_IFMT) == S_IFLNK;
    return result;
}

std::vector<FileInZipInfo> ZipFile::listFileInZipInfos() {
    std::vector<FileInZipInfo> infos;
    std::uint64_t count = numFilesInZip();
    // An empty zip must leave here, since goToFirstFileInZip throws without a handle.
    if (count == 0) return infos;
    goToFirstFileInZip();
    for (std::uint64_t i = 0; i < count; ++i) {
        infos.push_back(getCurrentFileInZipInfo());
        // The cursor is not moved past the last entry: three entries take two moves.
        if (i + 1 < count && !goToNextFileInZip())
            throw ZipException("Zip file '" + fileName_ + "' lists fewer entries than it declares");
    }
    goToFirstFileInZip();
    return infos;
}

std::unique_ptr<ZipReadStream> ZipFile::readCurrentFileInZip() {
    if (!unzFile_) throw ZipException("Zip file '" + fileName_ + "' is closed");
    FileInZipInfo info = getCurrentFileInZipInfo();
    int err = unzOpenCurrentFile(handle(unzFile_));
    if (err != UNZ_OK) throw ZipException(err, "Can't open current file in '" + fileName_ + "'");
    return std::make_unique<ZipReadStream>(unzFile_, info.name, info.length, info.crc32);
}

void ZipFile::close() {
    // With the flag cleared, counting the entries of an empty zip throws after closing, as for
    // other zips.
    empty_ = false;
    if (!unzFile_) return;
    int err = unzClose(handle(unzFile_));
    // Cleared before the throw, so the destructor does not close the handle a second time.
    unzFile_ = nullptr;
    if (err != UNZ_OK) throw ZipException(err, "Error closing '" + fileName_ + "'");
}
