#include "Classes/startup/KxPreparedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/security/Digest.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordHeader = "zibbo prepared files 1";
constexpr const char* kErrorDomain = "KxPreparedFiles";

// What the record keeps of one file.
struct Recorded {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::string sha1;           // lower-case hex
};

std::int64_t modifiedOf(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string hex(const security::Sha1Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::optional<std::string> sha1Hex(const fs::path& file) {
    const auto digest = security::sha1OfFile(file.string());
    if (!digest) return std::nullopt;
    return hex(*digest);
}

// The record's text: its header, then "<size> <time> <sha1> <path>" a file.
std::string recordText(const std::map<std::string, Recorded>& files) {
    std::string text = std::string(kRecordHeader) + "\n";
    for (const auto& [name, file] : files)
        text += std::to_string(file.size) + " " + std::to_string(file.modified) + " " + file.sha1 + " " + name + "\n";
    return text;
}

// A number of the record, ending at a space; moves `text` past the space.
template <typename Number>
bool takeNumber(std::string_view& text, Number& out) {
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (failed != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    return true;
}

// The record's files by their path below the folder; none when it is not a
// record (missing, unreadable, or not of this form).
std::optional<std::map<std::string, Recorded>> readRecord(const fs::path& folder) {
    const auto read = foundation::readFile(folder / KxPreparedFiles::kRecordName);
    if (read.isError()) return std::nullopt;
    std::string_view text = *read;
    const std::string_view header = std::string_view(kRecordHeader);
    if (!text.starts_with(header) || text.substr(header.size(), 1) != "\n") return std::nullopt;
    text.remove_prefix(header.size() + 1);
    std::map<std::string, Recorded> files;
    while (!text.empty()) {
        const size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return std::nullopt;  // cut short
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
        Recorded file;
        if (!takeNumber(line, file.size) || !takeNumber(line, file.modified) || line.size() < 42 || line[40] != ' ')
            return std::nullopt;
        file.sha1 = std::string(line.substr(0, 40));
        files.emplace_hint(files.end(), std::string(line.substr(41)), std::move(file));
    }
    return files;
}

foundation::ErrorOr<void> writeRecord(const fs::path& folder, const std::map<std::string, Recorded>& files) {
    return foundation::writeFileAtomically(folder / KxPreparedFiles::kRecordName, recordText(files), 0644,
                                           foundation::Durability::Unsynced);
}

}  // namespace

foundation::ErrorOr<void> KxPreparedFiles::record(const fs::path& folder) {
    std::map<std::string, Recorded> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(folder);
        const std::string name = relative.generic_string();
        if (relative == kRecordName || name.find('\n') != std::string::npos) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            return foundation::Error{kErrorDomain, errno, "cannot look at " + it->path().string() + ": " +
                                                              std::strerror(errno)};
        if (!S_ISREG(st.st_mode)) continue;
        auto sha1 = sha1Hex(it->path());
        if (!sha1) return foundation::Error{kErrorDomain, EIO, "cannot read " + it->path().string()};
        files[name] = Recorded{static_cast<std::uintmax_t>(st.st_size), modifiedOf(st), std::move(*sha1)};
    }
    if (ec) return foundation::Error{kErrorDomain, ec.value(), "cannot list " + folder.string() + ": " + ec.message()};
    return writeRecord(folder, files);
}

void KxPreparedFiles::recordPrepared(const fs::path& folder) {
    if (auto recorded = record(folder); recorded.isError())
        foundation::Log::write("first-run preparation: cannot record the prepared files: " + recorded.error().message);
}

std::optional<std::string> KxPreparedFiles::damagedInFolder(const fs::path& folder) {
    auto files = readRecord(folder);
    if (!files) {
        // Prepared by a build that kept no record, or its record damaged:
        // what is there now, which the other checks found whole, is recorded.
        foundation::Log::write("first-run preparation: no record of the files prepared in " + folder.string() +
                               ", recording them as they are");
        recordPrepared(folder);
        return std::nullopt;
    }
    // Each file looked at from the folder: a short walk a file.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return "no folder " + folder.string();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{folderFd};
    bool timesChanged = false;
    for (auto& [name, file] : *files) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return "no file \"" + name + "\"";
        if (static_cast<std::uintmax_t>(st.st_size) != file.size)
            return "the file \"" + name + "\" of " + std::to_string(st.st_size) + " bytes where " +
                   std::to_string(file.size) + " were prepared";
        if (modifiedOf(st) == file.modified) continue;
        if (sha1Hex(folder / name) != file.sha1) return "the file \"" + name + "\" changed since it was prepared";
        file.modified = modifiedOf(st);
        timesChanged = true;
    }
    // Touched but whole: the new times spare the next start the reading.
    if (timesChanged) {
        if (auto written = writeRecord(folder, *files); written.isError())
            foundation::Log::write("first-run preparation: " + written.error().message);
    }
    return std::nullopt;
}
