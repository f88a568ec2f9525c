#pragma once

// Writing (and listing) 7z archives with libarchive.

#include <filesystem>
#include <string>
#include <vector>

struct archive;

namespace zibboart {

// Streams folders and files into a new 7z archive. Entries carry no times,
// owners or other host details, so the same input gives the same archive.
class SevenZipWriter {
public:
    // compression: "copy", "lzma1", "lzma2", "deflate", "bzip2" or "ppmd";
    // level 0..9. Throws std::runtime_error when the archive cannot be made.
    SevenZipWriter(const std::filesystem::path& path, const std::string& compression = "lzma2", int level = 1);
    ~SevenZipWriter();
    SevenZipWriter(const SevenZipWriter&) = delete;
    SevenZipWriter& operator=(const SevenZipWriter&) = delete;

    void addFolder(const std::string& name);
    void addFile(const std::string& name, const void* data, size_t size);
    void addFile(const std::string& name, const std::vector<unsigned char>& data) {
        addFile(name, data.data(), data.size());
    }
    // Finishes the archive (the destructor does it too, without reporting).
    void close();

private:
    ::archive* a_ = nullptr;
    std::filesystem::path path_;
};

struct ArchiveEntry {
    std::string name;
    bool folder = false;
    long long size = 0;
};
// The entries of an archive in stored order; throws std::runtime_error when
// it cannot be read.
std::vector<ArchiveEntry> listArchive(const std::filesystem::path& path);
// The contents of one file entry; throws when missing or unreadable.
std::vector<unsigned char> readArchiveEntry(const std::filesystem::path& path, const std::string& name);
// The contents of several file entries, read in one pass, in the order of
// `names`; throws when one is missing or unreadable.
std::vector<std::vector<unsigned char>> readArchiveEntries(const std::filesystem::path& path,
                                                           const std::vector<std::string>& names);

}  // namespace zibboart
