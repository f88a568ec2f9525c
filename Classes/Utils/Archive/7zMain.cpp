#include "Classes/Utils/Archive/7zMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "KxMarketing/Archive/KxArchiveDestination.h"
#include "KxMarketing/Archive/KxArchivePaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace {

// Result codes of the driver, as the 7z decoder numbers them.
constexpr int kOk = 0;
constexpr int kErrMem = 2;
constexpr int kErrCrc = 3;
constexpr int kErrUnsupported = 4;
constexpr int kErrWrite = 11;
constexpr int kErrArchive = 16;
constexpr int kErrUnsafeName = 12;
constexpr int kErrNotFound = 13;
constexpr int kErrCancelled = 1000;

// What the driver says: each message a line of the log; the first one, which
// says what went wrong, is kept for the caller.
struct DriverMessages {
    std::string first;

    void say(const std::string& text) {
        foundation::Log::write("7z extraction: " + text);
        if (first.empty()) first = text;
    }
    void error(const char* text) { say(std::string("ERROR: ") + text); }
    // A failed file operation, with what the system said.
    void fileError(const char* text, int err) { say(err ? std::string(text) + ": " + std::strerror(err) : text); }
};

// The decoder's status after a failed libarchive call.
int readFailure(archive* a) {
    int err = archive_errno(a);
    if (err == ENOMEM) return kErrMem;
    if (err == EILSEQ) return kErrUnsupported;  // libarchive's "file format" errno
    return kErrCrc;
}

struct Reader {
    archive* a = nullptr;
    ~Reader() {
        if (a) archive_read_free(a);
    }
};

// Opens the archive for 7z reading; answers the decoder status.
int openArchive(Reader& reader, const char* path) {
    reader.a = archive_read_new();
    if (!reader.a) return kErrMem;
    archive_read_support_format_7zip(reader.a);
    if (archive_read_open_filename(reader.a, path, 1 << 16) != ARCHIVE_OK) return readFailure(reader.a);
    return kOk;
}

// A 7z file opens with a 32-byte start header that says where the header
// with the entries lies: at an offset after the start header, of a given size.
// libarchive sizes its buffers by those fields before it reads anything, so a
// damaged start header could make it ask for gigabytes; an archive whose
// header does not lie within the file is refused here first. Files that do
// not open with the 7z signature are left to libarchive to refuse.
int checkStartHeader(const char* path) {
    static constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    constexpr std::uint64_t kStartHeaderSize = 32;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return kOk;  // the open reports it
    unsigned char start[kStartHeaderSize];
    const std::size_t got = std::fread(start, 1, sizeof start, f);
    struct stat st {};
    const bool sized = ::fstat(::fileno(f), &st) == 0;
    std::fclose(f);
    if (got < sizeof kSignature || std::memcmp(start, kSignature, sizeof kSignature) != 0) return kOk;
    if (got < kStartHeaderSize || !sized || st.st_size < static_cast<off_t>(kStartHeaderSize)) return kErrArchive;
    auto le64 = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | start[at + static_cast<std::size_t>(i)];
        return v;
    };
    const std::uint64_t nextHeaderOffset = le64(12);
    const std::uint64_t nextHeaderSize = le64(20);
    const std::uint64_t room = static_cast<std::uint64_t>(st.st_size) - kStartHeaderSize;
    if (nextHeaderOffset > room || nextHeaderSize > room - nextHeaderOffset) return kErrArchive;
    return kOk;
}

bool isFolder(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFDIR; }

// A symbolic link's target, which whole-archive mode writes as the file's
// content; null for any other entry.
const char* linkTarget(archive_entry* entry) {
    const char* link = archive_entry_symlink_utf8(entry);
    return link ? link : archive_entry_symlink(entry);
}

// First pass: counts the entries and, in whole-archive mode, checks every
// name and link, and that no link already below `base` leads an entry
// outside, before anything is written. Only headers are read.
int scanArchive(const char* path, KxArchiveDestination* base, std::size_t& count, DriverMessages& messages) {
    const bool checkNames = base != nullptr;
    Reader reader;
    int res = openArchive(reader, path);
    if (res != kOk) return res;
    count = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(reader.a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return readFailure(reader.a);
        ++count;
        if (!checkNames) continue;
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) continue;  // fails later, when the file cannot be opened
        auto rel = KxArchivePaths::safeRelativePath(name);
        if (!rel || (rel->empty() && !isFolder(entry))) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
        const char* link = linkTarget(entry);
        if (link && !KxArchivePaths::linkStaysInside(name, link)) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink && !KxArchivePaths::safeRelativePath(hardlink)) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
        if (!rel->empty() && !base->folderInside(rel->parent_path())) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
    }
    return kOk;
}

// Creates every folder above `relative` below the destination (one that
// cannot be made fails the entry's own open). The part of the parent that
// exists must resolve inside the destination before anything is created, so
// that a link already there never leads a new folder outside.
bool createParents(KxArchiveDestination& base, const fs::path& relative) {
    if (!base.folderInside(relative.parent_path())) return false;
    (void)base.makeFolders(relative.parent_path());
    return true;
}

// Writes the current entry to `outFile`: under a name of its own beside it
// first, moved into place only once whole, so that a failure never truncates
// or replaces a file already there, and a link at that name is replaced,
// never written through.
int writeEntry(archive* a, archive_entry* entry, const fs::path& outFile, DriverMessages& messages) {
    // A short name, so that an entry named near the file system's limit still gets one.
    const fs::path part = foundation::uniqueSibling(outFile.parent_path() / "e", "7z");
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        messages.fileError("can not open output file", errno);
        return kErrWrite;
    }
    int writeErrno = 0;
    auto writeAll = [fd, &writeErrno](const void* data, std::size_t size) {
        const auto written = foundation::writeAll(fd, std::string_view(static_cast<const char*>(data), size));
        if (written.isError()) writeErrno = static_cast<int>(written.error().code);
        return written.hasValue();
    };
    int res = kOk;
    const char* link = linkTarget(entry);
    if (link) {
        if (!writeAll(link, std::char_traits<char>::length(link))) res = kErrWrite;
    } else {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        la_int64_t written = 0;
        for (;;) {
            int r = archive_read_data_block(a, &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                res = readFailure(a);
                break;
            }
            // Sparse gaps are zero-filled by seeking past them.
            if (offset > written) {
                if (::lseek(fd, offset - written, SEEK_CUR) < 0) {
                    writeErrno = errno;
                    res = kErrWrite;
                    break;
                }
                written = offset;
            }
            if (!writeAll(block, size)) {
                res = kErrWrite;
                break;
            }
            written += static_cast<la_int64_t>(size);
        }
        if (res == kOk && ::ftruncate(fd, written) != 0) {
            writeErrno = errno;
            res = kErrWrite;
        }
    }
    if (res == kErrWrite) messages.fileError("can not write output file", writeErrno);
    if (::close(fd) != 0 && res == kOk) {
        messages.fileError("can not close output file", errno);
        res = kErrWrite;
    }
    if (res == kOk) {
        if (const auto moved = foundation::moveItem(part, outFile); moved.isError()) {
            messages.fileError("can not open output file", static_cast<int>(moved.error().code));
            res = kErrWrite;
        }
    }
    if (res != kOk) ::unlink(part.c_str());
    return res;
}

int extractAll(const char* archivePath, const char* entryName, const char* outPath,
               const std::atomic<bool>* cancel, const char* baseDir, DriverMessages& messages) {
    const bool singleEntry = entryName != nullptr;
    KxArchiveDestination base(baseDir ? fs::path(baseDir) : fs::path());
    std::size_t count = 0;
    int res = checkStartHeader(archivePath);
    if (res != kOk) return res;
    res = scanArchive(archivePath, singleEntry ? nullptr : &base, count, messages);
    if (res != kOk) return res;

    Reader reader;
    res = openArchive(reader, archivePath);
    if (res != kOk) return res;

    float lastReported = 0.0f;
    archive_entry* entry = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancel && cancel->load()) return kErrCancelled;

        double fraction = static_cast<double>(i) / static_cast<double>(count);
        if (fraction - static_cast<double>(lastReported) > 0.05) {
            do7z_notify_progress(fraction);
            lastReported = static_cast<float>(fraction);
        }

        int r = archive_read_next_header(reader.a, &entry);
        if (r == ARCHIVE_EOF) return kErrCrc;  // fewer entries than the first pass saw
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return readFailure(reader.a);

        const char* name = archive_entry_pathname_utf8(entry);
        if (singleEntry) {
            // Only the wanted file; folder entries make nothing here.
            if (isFolder(entry) || !name || std::string(name) != entryName) continue;
            return writeEntry(reader.a, entry, fs::path(outPath), messages);
        }

        if (!name) {
            // A name that does not convert to UTF-8 cannot be created.
            messages.say("can not open output file");
            return kErrWrite;
        }
        auto relative = KxArchivePaths::safeRelativePath(name);
        if (!relative) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
        if (!createParents(base, *relative)) {
            messages.error("unsafe entry name");
            return kErrUnsafeName;
        }
        if (isFolder(entry)) {
            (void)base.makeFolders(*relative);
            continue;
        }
        res = writeEntry(reader.a, entry, base.root() / *relative, messages);
        if (res != kOk) return res;
    }
    if (singleEntry) {
        messages.error("entry not found");
        return kErrNotFound;
    }
    return kOk;
}

}  // namespace

foundation::ErrorOr<void> do7z_extract_entry_with_cancel(const char* archivePath, const char* entryName,
                                                         const char* outPath, const std::atomic<bool>* cancel,
                                                         const char* baseDir) {
    DriverMessages messages;
    auto failed = [&] { return foundation::Error{kDo7zErrorDomain, 1, messages.first}; };
    std::FILE* probe = std::fopen(archivePath, "rb");
    if (!probe) {
        messages.error("can not open input file");
        return failed();
    }
    std::fclose(probe);

    if ((entryName != nullptr) != (outPath != nullptr)) {
        messages.error("an entry name and an output path go together");
        return failed();
    }

    int res = extractAll(archivePath, entryName, outPath, cancel, baseDir, messages);
    if (res == kOk) return {};
    switch (res) {
        case kErrMem: messages.error("can not allocate memory"); break;
        case kErrCrc: messages.error("CRC error"); break;
        case kErrUnsupported: messages.error("decoder doesn't support this archive"); break;
        case kErrUnsafeName:
        case kErrNotFound: break;  // already said
        default: messages.say("ERROR #" + std::to_string(res)); break;
    }
    return failed();
}

foundation::ErrorOr<std::vector<Do7zEntry>> do7z_list_entries(const char* archivePath) {
    auto failed = [](const std::string& why) { return foundation::Error{kDo7zErrorDomain, 1, why}; };
    if (checkStartHeader(archivePath) != kOk) return failed("damaged archive header");
    Reader reader;
    if (openArchive(reader, archivePath) != kOk) {
        if (!reader.a) return failed("can not allocate memory");
        const int err = archive_errno(reader.a);
        return failed(err > 0 ? std::string("can not open input file: ") + std::strerror(err)
                              : std::string("can not open input file"));
    }
    std::vector<Do7zEntry> entries;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(reader.a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            const char* why = archive_error_string(reader.a);
            return failed(why ? why : "can not read the archive");
        }
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) continue;
        Do7zEntry listed{name, isFolder(entry), std::nullopt};
        if (listed.folder) {
            if (listed.name.empty() || listed.name.back() != '/') listed.name += '/';
        } else if (const char* link = linkTarget(entry)) {
            listed.size = std::char_traits<char>::length(link);
        } else if (!archive_entry_hardlink(entry) && archive_entry_size_is_set(entry)) {
            listed.size = static_cast<std::uint64_t>(archive_entry_size(entry));
        }
        entries.push_back(std::move(listed));
    }
    return entries;
}
