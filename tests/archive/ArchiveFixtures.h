#pragma once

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

// Every regular file below `root`, relative, sorted.
std::vector<std::string> listFiles(const std::filesystem::path& root);

}  // namespace fixtures
