/*
 * Builds small archives for unpacking tests and lists what lies on disk afterwards. One set of
 * entries can go to either writer, 7z through libarchive or zip through minizip, and each entry's
 * kind decides its mode and how its content is stored. A separate writer makes zips whose declared
 * size and CRC may contradict their data. Failures to open an archive or start an entry are thrown
 * as runtime_error.
 */
#include "ArchiveFixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <archive.h>
#include <archive_entry.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace fixtures {

// Lengths vary so that entries differ in size as well as text: number 53 is "frames/frame0053.txt"
// holding "frame 53" and three x's. The name buffer cuts names at 63 characters, so a long folder
// would make them collide.
std::vector<Entry> numberedFiles(int count, const std::string& folder) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/frame%04d.txt", folder.c_str(), i);
        entries.push_back({name, "frame " + std::to_string(i) + std::string(static_cast<size_t>(i % 50), 'x')});
    }
    return entries;
}

// Where the relative cases lead depends on the depth of the unpacking folder R.
// "a/../../../outside/x" climbs from R/a to two levels above R, while the link "a/lnk" to
// "../../outside" resolves from R/a and ends beside R. `outside` must be an absolute path for the
// absolute cases to be what their labels say.
std::vector<EscapingCase> escapingCases(const fs::path& outside) {
    return {
        {"parent entry", {{"ok.txt", "ok"}, {"../x", "escaped"}}},
        {"nested parent entry", {{"ok.txt", "ok"}, {"a/../../../outside/x", "escaped"}}},
        {"absolute entry", {{"ok.txt", "ok"}, {(outside / "x").string(), "escaped"}}},
        {"link to an absolute path", {{"lnk", outside.string(), Entry::Link}, {"ok.txt", "ok"}}},
        {"link climbing out", {{"a/lnk", "../../outside", Entry::Link}, {"ok.txt", "ok"}}},
        {"link to an absolute path after a file", {{"ok.txt", "ok"}, {"lnk", outside.string(), Entry::Link}}},
        {"link climbing out after files", {{"ok.txt", "ok"}, {"a/b.txt", "b"}, {"a/lnk", "../../x", Entry::Link}}},
    };
}

void write7z(const fs::path& path, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_set_format_option(a, "7zip", "compression", "lzma2");
    // The fastest level: the fixtures are tiny, and the higher levels set up
    // large dictionaries for every archive.
    archive_write_set_format_option(a, "7zip", "compression-level", "1");
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        // A fixed time keeps the entries independent of when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (e.kind == Entry::Folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == Entry::Link) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.content.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // libarchive accepts no more data for an entry than the size declared in its header,
            // so this must be set before the header is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        // A link's content already went into the header as its target, and a folder has no data.
        if (e.kind == Entry::File && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

void writeZip(const fs::path& path, const std::vector<Entry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64 failed");
    for (const auto& e : entries) {
        zip_fileinfo info{};
        unsigned mode = e.kind == Entry::Folder ? (S_IFDIR | 0755) : e.kind == Entry::Link ? (S_IFLNK | 0777)
                                                                                         : (S_IFREG | 0644);
        // The upper 16 bits of the external attributes hold the Unix mode, type bits included: a
        // file's 0100644 is 0x81A4 and becomes 0x81A40000. The host byte in versionMadeBy tells
        // readers to interpret them so.
        info.external_fa = static_cast<uLong>(mode) << 16;
        const uLong versionMadeBy = (3u << 8) | 20u;  // Unix
        int err = zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, versionMadeBy, 0, 0);
        if (err != ZIP_OK) throw std::runtime_error("zipOpenNewFileInZip failed");
        // Zip has no field for a link target; it is written as the entry's data, so links take the
        // same path as files here.
        if (!e.content.empty()) zipWriteInFileInZip(zf, e.content.data(), static_cast<unsigned>(e.content.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

// Gives the honest checksum to pass to writeZipDeclaring when only the size should be wrong; empty
// data gives 0.
std::uint32_t crc32Of(const std::string& data) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

void writeZipDeclaring(const fs::path& path, const std::string& name, const std::string& content,
                       std::uint64_t declaredSize, std::uint32_t declaredCrc, bool deflated) {
    std::string stored = content;
    if (deflated) {
        z_stream z{};
        // Negative window bits produce a bare deflate stream without zlib header and trailer,
        // which is the form zip entries hold.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
        // deflateBound gives the worst-case size, so a single Z_FINISH call can complete; the
        // buffer is then trimmed to the bytes produced.
        stored.assign(deflateBound(&z, static_cast<uLong>(content.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        z.avail_in = static_cast<uInt>(content.size());
        z.next_out = reinterpret_cast<Bytef*>(stored.data());
        z.avail_out = static_cast<uInt>(stored.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
        stored.resize(z.total_out);
        deflateEnd(&z);
    }
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64 failed");
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(S_IFREG | 0644) << 16;
    const uLong versionMadeBy = (3u << 8) | 20u;
    // Raw: the bytes go in as given and the sizes and CRC are ours to declare.
    if (zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflated ? Z_DEFLATED : 0,
                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                versionMadeBy, 0, 0) != ZIP_OK)
        throw std::runtime_error("zipOpenNewFileInZip failed");
    if (!stored.empty()) zipWriteInFileInZip(zf, stored.data(), static_cast<unsigned>(stored.size()));
    // Only the uncompressed size and the CRC are taken from the caller; minizip counts the
    // compressed bytes itself. Content "abc" declared as 1000 therefore gives an entry that
    // promises 1000 bytes and unpacks to 3.
    zipCloseFileInZipRaw64(zf, declaredSize, declaredCrc);
    zipClose(zf, nullptr);
}

// A missing root gives an empty list, so a test can check that nothing was unpacked. Links count
// as well, even dangling ones, but the walk does not descend into linked folders. Plain folders
// are left out.
std::vector<std::string> listFiles(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::exists(root, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() || it->is_symlink()) files.push_back(fs::relative(it->path(), root).string());
    // Directory iteration order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace fixtures
