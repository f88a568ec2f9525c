/*
 * Writes and reads archives through libarchive, turning its return codes into std::runtime_error.
 * A writer opens its output in the constructor, takes entries one after another and finishes in
 * close(), after which nothing more may be added because the handle is gone. Reading runs through
 * one loop that hands each entry to a callback, and both listing and extraction are built on that
 * loop.
 */
#include "tools/zibbo-art/ZibboArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <utility>

namespace zibboart {
namespace {

// The message text belongs to the handle, so this has to run before the handle is freed.
std::string errorOf(struct archive* a, const std::string& what) {
    const char* msg = a ? archive_error_string(a) : nullptr;
    return what + ": " + (msg ? msg : "unknown error");
}

}  // namespace

SevenZipWriter::SevenZipWriter(const std::filesystem::path& path, const std::string& compression, int level)
    : path_(path) {
    a_ = archive_write_new();
    if (!a_) throw std::runtime_error("7z: out of memory");
    std::string levelText = std::to_string(level);
    // The options need the format to be set first, and opening comes last. The chain stops at the
    // first failure, so the message describes that step. A constructor that throws gets no
    // destructor call, hence the free here.
    if (archive_write_set_format_7zip(a_) != ARCHIVE_OK ||
        archive_write_set_format_option(a_, "7zip", "compression", compression.c_str()) != ARCHIVE_OK ||
        archive_write_set_format_option(a_, "7zip", "compression-level", levelText.c_str()) != ARCHIVE_OK ||
        archive_write_open_filename(a_, path.c_str()) != ARCHIVE_OK) {
        std::string err = errorOf(a_, "7z " + path.string());
        archive_write_free(a_);
        a_ = nullptr;
        throw std::runtime_error(err);
    }
}

SevenZipWriter::~SevenZipWriter() {
    if (a_) archive_write_free(a_);  // closes as well
}

void SevenZipWriter::addFolder(const std::string& name) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFDIR);
    archive_entry_set_perm(e, 0755);
    int rc = archive_write_header(a_, e);
    // Freed before the result is checked, so the throw below cannot leak the entry.
    archive_entry_free(e);
    if (rc != ARCHIVE_OK) throw std::runtime_error(errorOf(a_, "7z folder " + name));
}

void SevenZipWriter::addFile(const std::string& name, const void* data, size_t size) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(size));
    int rc = archive_write_header(a_, e);
    archive_entry_free(e);
    if (rc != ARCHIVE_OK) throw std::runtime_error(errorOf(a_, "7z entry " + name));
    // An empty file is complete with its header alone. A short count is treated as a failure, just
    // like a negative one.
    if (size > 0 && archive_write_data(a_, data, size) != static_cast<la_ssize_t>(size))
        throw std::runtime_error(errorOf(a_, "7z data " + name));
}

void SevenZipWriter::close() {
    if (!a_) return;
    int rc = archive_write_close(a_);
    // The text is taken while the handle still exists, and a_ is cleared before the throw, so a
    // second close() or the destructor then does nothing.
    std::string err = rc == ARCHIVE_OK ? "" : errorOf(a_, "7z close " + path_.string());
    archive_write_free(a_);
    a_ = nullptr;
    if (!err.empty()) throw std::runtime_error(err);
}

namespace {

// onEntry returns false to end the pass early; if it throws, the handle is freed and the exception
// passed on.
template <typename F>
void readArchive(const std::filesystem::path& path, F&& onEntry) {
    struct archive* a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    if (archive_read_open_filename(a, path.c_str(), 65536) != ARCHIVE_OK) {
        std::string err = errorOf(a, "open " + path.string());
        archive_read_free(a);
        throw std::runtime_error(err);
    }
    archive_entry* e = nullptr;
    int rc;
    try {
        while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
            if (!onEntry(a, e)) break;
        }
    } catch (...) {
        archive_read_free(a);
        throw;
    }
    // rc is still ARCHIVE_OK when the callback ended the loop. Other codes except the end of the
    // archive, a warning included, are reported.
    std::string err = (rc == ARCHIVE_OK || rc == ARCHIVE_EOF) ? "" : errorOf(a, "read " + path.string());
    archive_read_free(a);
    if (!err.empty()) throw std::runtime_error(err);
}

}  // namespace

std::vector<ArchiveEntry> listArchive(const std::filesystem::path& path) {
    std::vector<ArchiveEntry> out;
    readArchive(path, [&](struct archive*, archive_entry* e) {
        out.push_back({archive_entry_pathname(e), archive_entry_filetype(e) == AE_IFDIR,
                       static_cast<long long>(archive_entry_size(e))});
        return true;
    });
    return out;
}

std::vector<std::vector<unsigned char>> readArchiveEntries(const std::filesystem::path& path,
                                                           const std::vector<std::string>& names) {
    std::vector<std::vector<unsigned char>> data(names.size());
    std::vector<bool> found(names.size(), false);
    size_t left = names.size();
    if (left == 0) return data;
    readArchive(path, [&](struct archive* a, archive_entry* e) {
        std::string entry = archive_entry_pathname(e);
        for (size_t i = 0; i < names.size(); ++i) {
            // A name already found is skipped, so the first stored entry of that name wins.
            if (found[i] || names[i] != entry) continue;
            found[i] = true;
            --left;
            unsigned char buf[65536];
            la_ssize_t n;
            while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data[i].insert(data[i].end(), buf, buf + n);
            if (n < 0) throw std::runtime_error(errorOf(a, "data " + entry));
            // A name asked for twice gets the same contents.
            for (size_t j = i + 1; j < names.size(); ++j) {
                // An entry's data can be read from the stream once. For names {"a", "b", "a"}
                // index 0 is read and index 2 copies it.
                if (!found[j] && names[j] == entry) {
                    found[j] = true;
                    --left;
                    data[j] = data[i];
                }
            }
            break;
        }
        return left > 0;
    });
    for (size_t i = 0; i < names.size(); ++i)
        if (!found[i]) throw std::runtime_error("no entry " + names[i] + " in " + path.string());
    return data;
}

std::vector<unsigned char> readArchiveEntry(const std::filesystem::path& path, const std::string& name) {
    return std::move(readArchiveEntries(path, {name}).front());
}

}  // namespace zibboart
