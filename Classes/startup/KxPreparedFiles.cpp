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

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/Log.h"
#include "platform/security/Digest.h"

namespace fs = std::filesystem;

namespace {

// The record's first line; records of the first form (written by an older
// build) have no last line and are written again in this form once found whole.
constexpr const char* kRecordHeader = "zibbo prepared files 2";
constexpr const char* kFirstFormHeader = "zibbo prepared files 1";
// The record's last line: this word and the number of files, so that a
// record cut at the end of a line is not taken for a shorter one.
constexpr const char* kRecordEnd = "end";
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

std::optional<std::string> sha1Hex(const fs::path& file) {
    const auto digest = security::sha1OfFile(file.string());
    if (!digest) return std::nullopt;
    return foundation::hexEncode(*digest);
}

// The record's text: its header, "<size> <time> <sha1> <path>" a file, then
// "end <number of files>".
std::string recordText(const std::map<std::string, Recorded>& files) {
    std::string text = std::string(kRecordHeader) + "\n";
    for (const auto& [name, file] : files)
        text += std::to_string(file.size) + " " + std::to_string(file.modified) + " " + file.sha1 + " " + name + "\n";
    return text + kRecordEnd + " " + std::to_string(files.size()) + "\n";
}

// Whether a name of the record is one record() writes: plain names joined by
// single "/" (no "..", no leading "/", nothing empty), none of them hidden.
bool isRecordableName(std::string_view name) {
    if (name.empty()) return false;
    for (size_t start = 0;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        if (!foundation::AppHome::isPlainFileName(std::string(part)) || part.starts_with('.')) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isHiddenName(const fs::path& name) { return name.filename().string().starts_with("."); }

// A number of the record, ending at a space; moves `text` past the space.
template <typename Number>
bool takeNumber(std::string_view& text, Number& out) {
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (failed != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    return true;
}

// What readRecord found.
struct RecordRead {
    enum class State { Missing, Damaged, Read } state = State::Missing;
    std::string damage;                      // Damaged: why, in a few words
    std::map<std::string, Recorded> files;  // Read: by their path below the folder
    bool firstForm = false;                  // Read: written by an older build
};

RecordRead damagedRecord(std::string why) {
    RecordRead read;
    read.state = RecordRead::State::Damaged;
    read.damage = "the record of the prepared files is damaged: " + std::move(why);
    return read;
}

// Reads the record (at most kMaxRecordBytes). Only a record that is not
// there is missing; one that cannot be read, or is not wholly of the
// record's form, is damaged.
RecordRead readRecord(const fs::path& folder) {
    const auto read = foundation::readFile(folder / KxPreparedFiles::kRecordName, KxPreparedFiles::kMaxRecordBytes);
    if (read.isError()) {
        if (read.error().code == ENOENT) return {};
        if (read.error().code == EFBIG)
            return damagedRecord("longer than " + std::to_string(KxPreparedFiles::kMaxRecordBytes) + " bytes");
        return damagedRecord(read.error().message);
    }
    std::string_view text = *read;
    RecordRead record;
    record.state = RecordRead::State::Read;
    auto takeLine = [&text](std::string_view& line) {
        const size_t lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return false;
        line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
        return true;
    };
    std::string_view line;
    if (!takeLine(line) || (line != kRecordHeader && line != kFirstFormHeader)) return damagedRecord("no header");
    record.firstForm = line == kFirstFormHeader;
    const std::string endPrefix = std::string(kRecordEnd) + " ";
    for (size_t number = 2;; ++number) {
        if (text.empty()) {
            if (record.firstForm) return record;
            return damagedRecord("cut short after line " + std::to_string(number - 1));
        }
        if (!takeLine(line)) return damagedRecord("line " + std::to_string(number) + " cut short");
        if (!record.firstForm && line.starts_with(endPrefix)) {
            std::size_t count = 0;
            const auto [end, failed] = std::from_chars(line.data() + endPrefix.size(), line.data() + line.size(), count);
            if (failed != std::errc() || end != line.data() + line.size() || count != record.files.size() ||
                !text.empty())
                return damagedRecord("line " + std::to_string(number) + " does not end it");
            return record;
        }
        Recorded file;
        if (!takeNumber(line, file.size) || !takeNumber(line, file.modified) || line.size() < 42 || line[40] != ' ')
            return damagedRecord("line " + std::to_string(number) + " is not a file's");
        file.sha1 = std::string(line.substr(0, 40));
        if (file.sha1.find_first_not_of("0123456789abcdef") != std::string::npos)
            return damagedRecord("line " + std::to_string(number) + " has no SHA-1");
        const std::string_view name = line.substr(41);
        if (!isRecordableName(name))
            return damagedRecord("line " + std::to_string(number) + " names no prepared file of the folder");
        if (!record.files.emplace(std::string(name), std::move(file)).second)
            return damagedRecord("line " + std::to_string(number) + " names a file twice");
    }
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
        // Hidden names are the record's own and the temporaries of writes
        // and extractions (never finished, or another process's): nothing
        // a job prepares, so nothing below them is taken for prepared.
        if (isHiddenName(relative) || name.find('\n') != std::string::npos) {
            it.disable_recursion_pending();
            continue;
        }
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
    // Anything but a file in the record's place would keep every later
    // record from being written: it is kept aside, and the folder counts as
    // damaged, since nothing records what it holds.
    const fs::path recordPath = folder / kRecordName;
    if (const auto blocking = foundation::blockingEntry(recordPath, folder, foundation::ItemKind::File);
        blocking && *blocking == recordPath) {
        auto aside = foundation::putAside(recordPath);
        if (aside.isError()) return "the record of the prepared files is no file: " + aside.error().message;
        foundation::Log::write("first-run preparation: kept " + recordPath.string() + ", which is no file, aside as " +
                               aside->filename().string());
        return "the record of the prepared files was no file";
    }
    auto read = readRecord(folder);
    if (read.state == RecordRead::State::Missing) {
        // Prepared by a build that kept no record: what is there now, which
        // the other checks found whole, is recorded.
        foundation::Log::write("first-run preparation: no record of the files prepared in " + folder.string() +
                               ", recording them as they are");
        recordPrepared(folder);
        return std::nullopt;
    }
    if (read.state == RecordRead::State::Damaged) return read.damage;
    auto& files = read.files;
    // Each file looked at from the folder: a short walk a file.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return "no folder " + folder.string();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{folderFd};
    // A record of the older form is written again in this one.
    bool timesChanged = read.firstForm;
    for (auto& [name, file] : files) {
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
        if (auto written = writeRecord(folder, files); written.isError())
            foundation::Log::write("first-run preparation: " + written.error().message);
    }
    return std::nullopt;
}
