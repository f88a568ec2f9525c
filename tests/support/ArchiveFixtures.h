#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// One entry of an archive made for a test.
struct Entry {
    enum Kind { File, Folder, Link };
    std::string name;
    std::string content;  // the data of a file, the target of a link
    Kind kind = File;
};

std::vector<Entry> numberedFiles(int count, const std::string& folder = "frames");

// Archives whose entries lead outside the folder they are unpacked into, each
// beside a harmless "ok.txt": parent and nested parent names, an absolute
// name in `outside`, and links to `outside` (absolute and climbing out).
struct EscapingCase {
    const char* label;
    std::vector<Entry> entries;
};
std::vector<EscapingCase> escapingCases(const std::filesystem::path& outside);

// A 7z archive (LZMA2, solid) written with libarchive.
void write7z(const std::filesystem::path& path, const std::vector<Entry>& entries);
// A zip written with minizip (deflate); links carry the Unix link mode.
void writeZip(const std::filesystem::path& path, const std::vector<Entry>& entries);

// A zip of one entry whose central directory declares `declaredSize` and
// `declaredCrc` whatever `content` is; stored, or deflated.
void writeZipDeclaring(const std::filesystem::path& path, const std::string& name, const std::string& content,
                       std::uint64_t declaredSize, std::uint32_t declaredCrc, bool deflated);
// The CRC-32 of `data`.
std::uint32_t crc32Of(const std::string& data);

// Every regular file below `root`, relative, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& root);

}  // namespace fixtures
