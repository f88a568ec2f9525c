#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WriteAll.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foundation::ErrorOr;

namespace {

// While it lives, the calling thread obeys file permissions even as root:
// it lowers the capabilities that override them from its effective set
// (the permitted set keeps them, so they come back).
class ObeyPermissions {
public:
    ObeyPermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ObeyPermissions() {
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

using zbtest::namesIn;

std::string reason(int err) { return std::strerror(err); }

// The failure of a call that answers a value, as one that answers none.
template <typename T>
ErrorOr<void> withoutValue(ErrorOr<T> result) {
    if (result.isError()) return result.releaseError();
    return {};
}

// Renames go through the module's seam: `fail(from, to)` says which fail and
// with what errno value (0: a real rename). Removed with the guard.
class RenameSeam {
public:
    explicit RenameSeam(std::function<int(const fs::path&, const fs::path&)> fail) {
        foundation::setRenameFunctionForTesting([fail](const fs::path& from, const fs::path& to) {
            if (const int err = fail(from, to)) return err;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
    }
    ~RenameSeam() { foundation::setRenameFunctionForTesting(nullptr); }
};

}  // namespace

TEST(Files, ReadsAndWritesWholeFiles) {
    zbtest::TempDir dir;
    const fs::path file = dir.path() / "a.txt";
    std::string big(200000, 'x');
    big[123456] = '\0';
    ASSERT_TRUE(foundation::writeFileAtomically(file, big, 0600).hasValue());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(foundation::readFile(file).valueOr(""), big);
    // Replaced whole, no temporary file left beside it.
    ASSERT_TRUE(foundation::writeFileAtomically(file, "short").hasValue());
    EXPECT_EQ(foundation::readFile(file).valueOr(""), "short");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0644));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});

    auto tooLong = foundation::readFile(file, 4);
    ASSERT_TRUE(tooLong.isError());
    EXPECT_EQ(tooLong.error().code, EFBIG);
    EXPECT_EQ(foundation::readFile(file, 5).valueOr(""), "short");
    EXPECT_EQ(foundation::readFile(file, std::numeric_limits<std::size_t>::max()).valueOr(""), "short");
}

// A pipe at the name is refused without waiting for a writer.
TEST(Files, ReadRefusesWhatIsNoPlainFile) {
    zbtest::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    auto pipe = foundation::readFile(dir.path() / "pipe");
    ASSERT_TRUE(pipe.isError());
    EXPECT_EQ(pipe.error().message, "cannot read " + (dir.path() / "pipe").string() + ": not a plain file");
    fs::create_symlink("loop", dir.path() / "loop");
    auto loop = foundation::readFile(dir.path() / "loop");
    ASSERT_TRUE(loop.isError());
    EXPECT_EQ(loop.error().message, "cannot read " + (dir.path() / "loop").string() + ": " + reason(ELOOP));
}

// Each failure names the path and gives the system's reason; nothing is left
// half done: the target holds what it held, the source is whole and no
// working file stays.
TEST(Files, FailuresSayTheSystemsReasonAndLeaveBothEndsAsTheyWere) {
    struct Case {
        const char* what;
        // Makes what the call meets in `dir`, then makes the call.
        std::function<ErrorOr<void>(const fs::path& dir)> call;
        int code;
        // The message, from the folder's path.
        std::function<std::string(const fs::path& dir)> message;
    };
    const auto file = [](const fs::path& p, const std::string& text = "old") {
        fs::create_directories(p.parent_path());
        zbtest::writeFile(p, text);
    };
    const auto readOnly = [](const fs::path& p) {
        fs::create_directories(p);
        fs::permissions(p, fs::perms(0555));
    };
    const Case cases[] = {
        {"reading a missing file", [](const fs::path& d) { return withoutValue(foundation::readFile(d / "none")); },
         ENOENT, [](const fs::path& d) { return "cannot read " + (d / "none").string() + ": " + reason(ENOENT); }},
        {"copying a missing file", [](const fs::path& d) { return foundation::copyFile(d / "none", d / "to"); }, ENOENT,
         [](const fs::path& d) { return "cannot read " + (d / "none").string() + ": " + reason(ENOENT); }},
        {"moving a missing item", [](const fs::path& d) { return foundation::moveItem(d / "none", d / "to"); }, ENOENT,
         [](const fs::path& d) {
             return "cannot move " + (d / "none").string() + " to " + (d / "to").string() + ": " + reason(ENOENT);
         }},
        {"replacing with a missing item",
         [&](const fs::path& d) {
             file(d / "to");
             return foundation::replaceItem(d / "none", d / "to");
         },
         ENOENT,
         [](const fs::path& d) {
             return "cannot move " + (d / "none").string() + " to " + (d / "to").string() + ": " + reason(ENOENT);
         }},
        {"moving into place under a file",
         [&](const fs::path& d) {
             file(d / "from");
             file(d / "notes");
             return foundation::moveIntoPlace(d / "from", d / "notes" / "sub" / "to");
         },
         ENOTDIR,
         [](const fs::path& d) {
             return "cannot move " + (d / "from").string() + " to " + (d / "notes" / "sub" / "to").string() +
                    ": cannot create " + (d / "notes" / "sub").string() + ": " + (d / "notes").string() +
                    " is not a folder";
         }},
        {"reading a folder", [](const fs::path& d) { return withoutValue(foundation::readFile(d)); }, EISDIR,
         [](const fs::path& d) { return "cannot read " + d.string() + ": " + reason(EISDIR); }},
        {"copying onto a folder",
         [&](const fs::path& d) {
             file(d / "from");
             fs::create_directory(d / "to");
             return foundation::copyFile(d / "from", d / "to");
         },
         EEXIST, [](const fs::path& d) { return "cannot write " + (d / "to").string() + ": " + reason(EEXIST); }},
        {"writing where a folder is",
         [](const fs::path& d) {
             fs::create_directories(d / "to" / "inside");
             return foundation::writeFileAtomically(d / "to", "new");
         },
         EISDIR, [](const fs::path& d) { return "cannot replace " + (d / "to").string() + ": " + reason(EISDIR); }},
        {"moving a file onto a folder",
         [&](const fs::path& d) {
             file(d / "from");
             fs::create_directories(d / "to" / "inside");
             return foundation::moveItem(d / "from", d / "to");
         },
         EISDIR,
         [](const fs::path& d) {
             return "cannot move " + (d / "from").string() + " to " + (d / "to").string() + ": " + reason(EISDIR);
         }},
        {"writing into a read-only folder",
         [&](const fs::path& d) {
             readOnly(d / "ro");
             return foundation::writeFileAtomically(d / "ro" / "to", "new");
         },
         EACCES,
         [](const fs::path& d) {
             return "cannot create a temporary file for " + (d / "ro" / "to").string() + ": " + reason(EACCES);
         }},
        {"copying into a read-only folder",
         [&](const fs::path& d) {
             file(d / "from");
             readOnly(d / "ro");
             return foundation::copyFile(d / "from", d / "ro" / "to");
         },
         EACCES, [](const fs::path& d) { return "cannot write " + (d / "ro" / "to").string() + ": " + reason(EACCES); }},
        {"moving out of a read-only folder",
         [&](const fs::path& d) {
             file(d / "ro" / "from");
             fs::permissions(d / "ro", fs::perms(0555));
             return foundation::moveItem(d / "ro" / "from", d / "to");
         },
         EACCES,
         [](const fs::path& d) {
             return "cannot move " + (d / "ro" / "from").string() + " to " + (d / "to").string() + ": " +
                    reason(EACCES);
         }},
        {"putting aside in a read-only folder",
         [&](const fs::path& d) {
             file(d / "ro" / "from");
             fs::permissions(d / "ro", fs::perms(0555));
             return withoutValue(foundation::putAside(d / "ro" / "from"));
         },
         EACCES, [](const fs::path& d) { return "cannot put aside " + (d / "ro" / "from").string() + ": " + reason(EACCES); }},
        {"replacing when the second rename fails",
         [&](const fs::path& d) {
             file(d / "from", "new");
             file(d / "to");
             RenameSeam seam([](const fs::path& from, const fs::path& to) {
                 return to.filename() == "to" && from.filename().string().rfind(".to.incoming-", 0) == 0 ? EIO : 0;
             });
             return foundation::replaceItem(d / "from", d / "to");
         },
         EIO,
         [](const fs::path& d) {
             return "cannot move " + (d / "from").string() + " to " + (d / "to").string() + ": " + reason(EIO);
         }},
        {"swapping a folder when the second rename fails",
         [&](const fs::path& d) {
             file(d / "from" / "index.html", "new");
             file(d / "to" / "index.html");
             RenameSeam seam([](const fs::path& from, const fs::path& to) {
                 return to.filename() == "to" && from.filename() == "from" ? EIO : 0;
             });
             return foundation::swapFolder(d / "from", d / "to");
         },
         EIO,
         [](const fs::path& d) {
             return "cannot move " + (d / "from").string() + " to " + (d / "to").string() + ": " + reason(EIO);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zbtest::TempDir dir;
        const fs::path d = dir.path() / "d";
        fs::create_directory(d);
        ErrorOr<void> result;
        {
            ObeyPermissions obey;
            result = c.call(d);
        }
        ASSERT_TRUE(result.isError());
        EXPECT_EQ(result.error().domain, foundation::kFilesErrorDomain);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().message, c.message(d));
        // Both ends as they were, and no working file beside them.
        if (fs::is_directory(d / "ro")) fs::permissions(d / "ro", fs::perms(0755));
        for (const auto& entry : fs::recursive_directory_iterator(d))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        if (fs::is_regular_file(d / "from")) {
            EXPECT_EQ(zbtest::readFile(d / "from"), c.code == EIO ? "new" : "old");
        }
        if (fs::is_regular_file(d / "to")) {
            EXPECT_EQ(zbtest::readFile(d / "to"), "old");
        }
        if (fs::is_directory(d / "from") && c.code == EIO) {
            EXPECT_EQ(zbtest::readFile(d / "from" / "index.html"), "new");
        }
        if (fs::is_directory(d / "to") && c.code == EIO) {
            EXPECT_EQ(zbtest::readFile(d / "to" / "index.html"), "old");
        }
    }
}

TEST(Files, CopiesKeepTheModeAndMovesCrossFileSystems) {
    zbtest::TempDir dir;
    const fs::path d = dir.path();
    zbtest::writeFile(d / "a", "content");
    fs::permissions(d / "a", fs::perms(0640));
    ASSERT_TRUE(foundation::copyFile(d / "a", d / "b").hasValue());
    EXPECT_EQ(zbtest::readFile(d / "b"), "content");
    EXPECT_EQ(fs::status(d / "b").permissions() & fs::perms::mask, fs::perms(0640));
    // The copy's flush goes through the flush seam: a flush that fails
    // fails the copy, and nothing stays at its name.
    foundation::setSyncFunctionForTesting([](const fs::path&, int) { return EIO; });
    const auto unflushed = foundation::copyFile(d / "a", d / "c");
    foundation::setSyncFunctionForTesting(nullptr);
    ASSERT_TRUE(unflushed.isError());
    EXPECT_EQ(unflushed.error().message, "cannot write " + (d / "c").string() + ": " + reason(EIO));
    EXPECT_FALSE(fs::exists(d / "c"));

    // The first rename of each move says "another file system": the item is
    // copied beside the target, renamed in, and only then is the source gone.
    fs::create_directories(d / "folder" / "sub");
    zbtest::writeFile(d / "folder" / "sub" / "f", "deep");
    std::vector<std::string> renames;
    RenameSeam seam([&renames](const fs::path& from, const fs::path& to) {
        renames.push_back(from.filename().string() + ">" + to.filename().string());
        return renames.size() == 1 ? EXDEV : 0;
    });
    for (const char* item : {"a", "folder"}) {
        SCOPED_TRACE(item);
        renames.clear();
        ASSERT_TRUE(foundation::moveItem(d / item, d / (std::string(item) + "-moved")).hasValue());
        EXPECT_FALSE(fs::exists(d / item));
        ASSERT_EQ(renames.size(), 2u);
        EXPECT_EQ(renames[1].rfind("." + std::string(item) + "-moved.moving-", 0), 0u) << renames[1];
    }
    EXPECT_EQ(zbtest::readFile(d / "a-moved"), "content");
    EXPECT_EQ(zbtest::readFile(d / "folder-moved" / "sub" / "f"), "deep");
}

TEST(Files, ReplaceAndSwapKeepTheOldUntilTheNewIsInPlace) {
    zbtest::TempDir dir;
    const fs::path d = dir.path();
    zbtest::writeFile(d / "new" / "index.html", "new");
    zbtest::writeFile(d / "page" / "index.html", "old");
    // While the new folder moves in, the old one is still whole under a
    // name of its own.
    bool oldWholeMeanwhile = false;
    RenameSeam seam([&](const fs::path& from, const fs::path& to) {
        if (to == d / "page" && from == d / "new")
            for (const auto& entry : fs::directory_iterator(d))
                if (entry.path().filename().string().rfind(".page.outgoing-", 0) == 0)
                    oldWholeMeanwhile = zbtest::readFile(entry.path() / "index.html") == "old";
        return 0;
    });
    ASSERT_TRUE(foundation::swapFolder(d / "new", d / "page").hasValue());
    EXPECT_TRUE(oldWholeMeanwhile);
    EXPECT_EQ(zbtest::readFile(d / "page" / "index.html"), "new");
    EXPECT_EQ(namesIn(d), std::vector<std::string>{"page"});

    // Into a place whose folders do not exist yet.
    zbtest::writeFile(d / "clip", "moving in");
    ASSERT_TRUE(foundation::moveIntoPlace(d / "clip", d / "videos" / "promo" / "clip").hasValue());
    EXPECT_EQ(zbtest::readFile(d / "videos" / "promo" / "clip"), "moving in");
    fs::remove_all(d / "videos");

    zbtest::writeFile(d / "file", "newer");
    ASSERT_TRUE(foundation::replaceItem(d / "file", d / "page").hasValue());
    EXPECT_EQ(zbtest::readFile(d / "page"), "newer");
    EXPECT_EQ(namesIn(d), std::vector<std::string>{"page"});
    ASSERT_TRUE(foundation::syncFolder(d).hasValue());
}

// What stands in the way moves aside under a free name, never over anything;
// a copy kept aside leaves the item where it is.
TEST(Files, PutAsideTakesTheFirstFreeName) {
    zbtest::TempDir dir;
    const fs::path d = dir.path();
    // The clock stands at 2023-11-14 22:13:20 UTC.
    const std::string stamp = "20231114T221320Z";
    zbtest::writeFile(d / "prefs" / "x", "a folder");
    zbtest::writeFile(d / ("prefs.damaged-" + stamp), "taken");
    auto aside = foundation::putAside(d / "prefs");
    ASSERT_TRUE(aside.hasValue()) << aside.error().message;
    EXPECT_EQ(aside->filename(), "prefs.damaged-" + stamp + "-2");
    EXPECT_EQ(zbtest::readFile(*aside / "x"), "a folder");
    EXPECT_EQ(zbtest::readFile(d / ("prefs.damaged-" + stamp)), "taken");
    EXPECT_FALSE(fs::exists(d / "prefs"));

    zbtest::writeFile(d / "Animations", "a file");
    auto copy = foundation::putAside(d / "Animations", "blocking", foundation::AsideMode::KeepCopy);
    ASSERT_TRUE(copy.hasValue()) << copy.error().message;
    EXPECT_EQ(copy->filename(), "Animations.blocking-" + stamp);
    EXPECT_EQ(zbtest::readFile(*copy), "a file");
    EXPECT_EQ(zbtest::readFile(d / "Animations"), "a file");

    auto missing = foundation::putAside(d / "none");
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().message, "cannot put aside " + (d / "none").string() + ": " + reason(ENOENT));
}

// Where the file system cannot rename without replacing, putting aside and a
// second name's move still never go over a taken name: another process here
// takes the name whenever it is free at the moment of a rename to it, as it
// could between a look and the rename.
TEST(Files, WithoutARenameThatRefusesATakenNameNothingIsLost) {
    enum class Kind { File, Folder, Link };
    struct Case {
        const char* what;
        Kind kind;
        bool hardLinks;
    };
    const Case cases[] = {
        {"a file", Kind::File, true},
        {"a file that gets no second name", Kind::File, false},
        {"a folder", Kind::Folder, true},
        {"a link", Kind::Link, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zbtest::TempDir dir;
        const fs::path item = dir.path() / "prefs";
        switch (c.kind) {
        case Kind::File: zbtest::writeFile(item, "ours"); break;
        case Kind::Folder: zbtest::writeFile(item / "x", "ours"); break;
        case Kind::Link: fs::create_symlink("ours", item); break;
        }
        foundation::setRefusedForTesting({.renameNoReplace = true, .hardLinks = !c.hardLinks});
        std::vector<fs::path> theirs;
        RenameSeam seam([&theirs](const fs::path&, const fs::path& to) {
            const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                (void)foundation::writeAll(fd, "theirs");
                ::close(fd);
                theirs.push_back(to);
            }
            return 0;
        });
        const auto aside = foundation::putAside(item);
        ASSERT_TRUE(aside.hasValue()) << aside.error().message;
        EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
        switch (c.kind) {
        case Kind::File: EXPECT_EQ(zbtest::readFile(*aside), "ours"); break;
        case Kind::Folder: EXPECT_EQ(zbtest::readFile(*aside / "x"), "ours"); break;
        case Kind::Link: EXPECT_EQ(fs::read_symlink(*aside), "ours"); break;
        }
        for (const auto& taken : theirs) EXPECT_EQ(zbtest::readFile(taken), "theirs") << taken;

        // A second name's move, where no file gets a second name either.
        if (c.kind != Kind::File) continue;
        foundation::setRefusedForTesting({.renameNoReplace = true, .hardLinks = true});
        zbtest::writeFile(dir.path() / "taken", "other");
        const auto refused = foundation::secondName(*aside, dir.path() / "taken", foundation::NoSecondName::Move);
        ASSERT_TRUE(refused.isError());
        EXPECT_EQ(refused.error().code, EEXIST);
        EXPECT_EQ(zbtest::readFile(dir.path() / "taken"), "other");
        const auto moved = foundation::secondName(*aside, dir.path() / "video", foundation::NoSecondName::Move);
        ASSERT_TRUE(moved.hasValue()) << moved.error().message;
        EXPECT_TRUE(moved.value());
        EXPECT_FALSE(fs::exists(*aside));
        EXPECT_EQ(zbtest::readFile(dir.path() / "video"), "ours");
        for (const auto& taken : theirs) EXPECT_EQ(zbtest::readFile(taken), "theirs") << taken;
    }
}

// Only what lies below the root is ever named, whatever kind is expected.
TEST(Files, WhatBlocksAPathLiesBelowTheRoot) {
    zbtest::TempDir dir;
    const fs::path root = dir.path() / "home";
    fs::create_directories(root / "Documents");
    zbtest::writeFile(root / "Documents" / "Animations", "a file");
    zbtest::writeFile(root / "Documents" / "plain", "a file");
    zbtest::writeFile(root / "Library", "a file where a folder belongs");
    fs::create_symlink("nowhere", root / "dangling");
    zbtest::writeFile(dir.path() / "outside", "a file above the root");
    using foundation::ItemKind;
    struct Case {
        fs::path path;
        ItemKind kind;
        std::optional<fs::path> blocking;
    };
    const Case cases[] = {
        {root / "Documents" / "Animations", ItemKind::Folder, root / "Documents" / "Animations"},
        {root / "Documents" / "Animations", ItemKind::File, std::nullopt},
        {root / "Documents", ItemKind::File, root / "Documents"},
        {root / "Documents", ItemKind::Folder, std::nullopt},
        {root / "Documents" / "free" / "x", ItemKind::File, std::nullopt},
        {root / "Library" / "Preferences" / "p.plist", ItemKind::File, root / "Library"},
        {root / "dangling" / "x", ItemKind::Folder, root / "dangling"},
        {root, ItemKind::File, std::nullopt},                                // the root itself
        {dir.path() / "outside" / "x", ItemKind::File, std::nullopt},        // not below the root
        {root / ".." / "outside" / "x", ItemKind::File, std::nullopt},       // nor spelled from it
    };
    for (const auto& c : cases)
        EXPECT_EQ(foundation::blockingEntry(c.path, root, c.kind), c.blocking) << c.path;
    const fs::path fileRoot = root / "Documents" / "plain";
    EXPECT_EQ(foundation::blockingEntry(fileRoot / "x", fileRoot, ItemKind::File), std::nullopt);
}

// A second name is a hard link where the file system gives one, and never
// goes over a name that is taken.
TEST(Files, ASecondNameIsALinkAndNeverTakesATakenName) {
    zbtest::TempDir dir;
    const fs::path from = dir.path() / "video";
    zbtest::writeFile(from, "frames");
    zbtest::writeFile(dir.path() / "taken", "other");
    for (const auto otherwise : {foundation::NoSecondName::Copy, foundation::NoSecondName::Move}) {
        const fs::path to = dir.path() / ("second-" + std::to_string(static_cast<int>(otherwise)));
        const auto named = foundation::secondName(from, to, otherwise);
        ASSERT_TRUE(named.hasValue()) << named.error().message;
        EXPECT_FALSE(named.value()) << "not moved";
        EXPECT_TRUE(fs::equivalent(from, to)) << "one file, two names";
        const auto taken = foundation::secondName(from, dir.path() / "taken", otherwise);
        ASSERT_TRUE(taken.isError());
        EXPECT_EQ(taken.error().code, EEXIST);
        EXPECT_EQ(zbtest::readFile(dir.path() / "taken"), "other");
        EXPECT_EQ(zbtest::readFile(from), "frames");
    }
}

TEST(Files, MakingFoldersNamesWhatStandsOnTheWay) {
    zbtest::TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "made");
    zbtest::writeFile(root / "file", "x");
    fs::create_symlink(root / "nowhere", root / "dangling");
    struct Case {
        fs::path path;
        std::string message;  // empty: made
    } cases[] = {
        {root / "new" / "a" / "b", ""},
        {root / "made", ""},
        {root / "file" / "a", "cannot create " + (root / "file" / "a").string() + ": " + (root / "file").string() +
                                  " is not a folder"},
        {root / "file", "cannot create " + (root / "file").string() + ": " + (root / "file").string() +
                            " is not a folder"},
        {root / "dangling" / "kxarc", "cannot create " + (root / "dangling" / "kxarc").string() + ": " +
                                          (root / "dangling").string() + " is a link to " +
                                          (root / "nowhere").string() + ", which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto made = foundation::createFolders(c.path);
        if (c.message.empty()) {
            EXPECT_TRUE(made.hasValue()) << made.error().message;
            EXPECT_TRUE(fs::is_directory(c.path));
        } else {
            ASSERT_TRUE(made.isError());
            EXPECT_EQ(made.error().message, c.message);
        }
    }
    EXPECT_FALSE(fs::exists(root / "nowhere")) << "nothing is made behind a link to nothing";
}

TEST(Files, WriteAllSaysWhyAWriteFailed) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    auto written = foundation::writeAll(full, "bytes");
    ::close(full);
    ASSERT_TRUE(written.isError());
    EXPECT_EQ(written.error().code, ENOSPC);
    EXPECT_EQ(written.error().message, reason(ENOSPC));
    zbtest::TempDir dir;
    const int fd = ::open((dir.path() / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_TRUE(foundation::writeAll(fd, "bytes").hasValue());
    ::close(fd);
    EXPECT_EQ(zbtest::readFile(dir.path() / "f"), "bytes");
}

namespace {

// The names the placings here fill.
const foundation::PlacingNames kPlaces{"AR_Audio.wav", "AR_Video.mp4"};

// A folder held alone for placing files in it, its earlier files and the
// staged copies of the new ones.
struct PlacingFolder {
    explicit PlacingFolder(const fs::path& folder, const std::map<std::string, std::string>& earlier) : path(folder) {
        fs::create_directories(folder);
        for (const auto& [name, content] : earlier) zbtest::writeFile(folder / name, content);
    }
    // The staged copy of `name` with `content`, beside its place.
    foundation::Placement stage(const std::string& name, const std::string& content) const {
        const foundation::Placement staged{foundation::uniqueSibling(path / name, "part"), path / name};
        zbtest::writeFile(staged.staged, content);
        return staged;
    }
    foundation::FileLock heldAlone() const {
        auto lock = foundation::FileLock::onFolder(path);
        EXPECT_TRUE(lock.hasValue());
        EXPECT_TRUE(lock->hold(foundation::FileLock::Mode::Alone).hasValue());
        return lock.releaseValue();
    }
    // Its files by name with their contents.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        for (const auto& name : namesIn(path)) found[name] = zbtest::readFile(path / name);
        return found;
    }
    fs::path path;
};

}  // namespace

// Placing two files over two earlier ones, stopped after each of its steps
// as a kill would stop it: the next finishPlacing leaves the new pair where
// both new copies are whole on the disk, else (a staged copy cut short
// before it was renamed) the earlier pair; nothing else stays in the folder.
// A placing into a folder without earlier files goes back to an empty one.
TEST(Files, APlacingStoppedAtAnyStepIsFinishedForwardOrBack) {
    using Files = std::map<std::string, std::string>;
    const Files earlier{{"AR_Audio.wav", "old sound"}, {"AR_Video.mp4", "old video"}};
    const Files placed{{"AR_Audio.wav", "new sound"}, {"AR_Video.mp4", "new video"}};
    // The steps over an earlier pair: the journal, two second names, two
    // renames, the folder's flush, the old files' removal, the journal's.
    constexpr int kSteps = 8;
    zbtest::TempDir dir;
    int run = 0;
    for (const bool overEarlier : {true, false})
        for (const bool videoCutShort : {false, true})
            for (int stopAfter = 1; stopAfter <= kSteps; ++stopAfter) {
                const Files before = overEarlier ? earlier : Files{};
                const int steps = overEarlier ? kSteps : kSteps - 2;
                const int videoRenamedAt = overEarlier ? 5 : 3;
                if (stopAfter > steps || (videoCutShort && stopAfter >= videoRenamedAt)) continue;
                SCOPED_TRACE(std::string(overEarlier ? "over an earlier pair" : "into an empty folder") +
                             (videoCutShort ? ", the staged video cut short" : "") + ", stopped after step " +
                             std::to_string(stopAfter));
                const PlacingFolder folder(dir.path() / std::to_string(++run), before);
                const std::vector<foundation::Placement> copies{folder.stage("AR_Audio.wav", "new sound"),
                                                                folder.stage("AR_Video.mp4", "new video")};
                {
                    const foundation::FileLock lock = folder.heldAlone();
                    foundation::setPlacingStepFunctionForTesting(
                        [&](const fs::path&, int step) { return step < stopAfter; });
                    const auto stopped = foundation::placeTogether(lock, copies, kPlaces);
                    foundation::setPlacingStepFunctionForTesting(nullptr);
                    ASSERT_TRUE(stopped.isError());
                    EXPECT_EQ(stopped.error().message,
                              "placing in " + folder.path.string() + " stopped after step " + std::to_string(stopAfter));
                }
                if (videoCutShort) zbtest::writeFile(copies[1].staged, "new vi");
                const foundation::FileLock lock = folder.heldAlone();
                ASSERT_TRUE(foundation::finishPlacing(lock, kPlaces).hasValue());
                EXPECT_EQ(folder.files(), videoCutShort ? before : placed);
            }
}

// A kill while the journal was written, before it took its name, leaves
// its temporary: the next placing removes it, and leaves what only looks
// like one.
TEST(Files, AJournalCutOffBeforeItsNameIsRemovedByTheNextPlacing) {
    using Files = std::map<std::string, std::string>;
    zbtest::TempDir dir;
    const Files earlier{{"AR_Video.mp4", "old video"}, {".placing-journal.notes", "a file of the user's"}};
    Files before = earlier;
    before["..placing-journal.q0O6Jg"] = "AR_Video.mp4 .AR_Video.mp4.part-0123456789ab";
    const PlacingFolder folder(dir.path() / "video", before);
    const std::vector<foundation::Placement> copies{folder.stage("AR_Video.mp4", "new video")};
    const foundation::FileLock lock = folder.heldAlone();
    ASSERT_TRUE(foundation::placeTogether(lock, copies, kPlaces).hasValue());
    EXPECT_EQ(folder.files(),
              (Files{{"AR_Video.mp4", "new video"}, {".placing-journal.notes", "a file of the user's"}}));
}

// Every staged copy reaches the disk before it takes its name, and the
// folder after the last rename; the journal before the first rename. A
// copy that cannot take its place (a folder there) gives the folder back
// what it held.
TEST(Files, APlacingFlushesEachCopyBeforeItsNameAndTheFolderAfter) {
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Video.mp4", "old video"}});
    const std::vector<foundation::Placement> copies{folder.stage("AR_Audio.wav", "new sound"),
                                                    folder.stage("AR_Video.mp4", "new video")};
    std::vector<std::string> calls;  // in order: "sync NAME", "rename FROM TO"
    foundation::setSyncFunctionForTesting([&](const fs::path& path, int fd) {
        calls.push_back("sync " + path.filename().string());
        // Whether the old video still has its second name then.
        for (const auto& name : namesIn(folder.path))
            if (foundation::isUniqueSibling(folder.path / name, folder.path / "AR_Video.mp4", "previous"))
                calls.back() += ", the old video kept";
        return ::fsync(fd) == 0 ? 0 : errno;
    });
    RenameSeam renames([&](const fs::path& from, const fs::path& to) {
        calls.push_back("rename " + from.filename().string() + " " + to.filename().string());
        return 0;
    });
    {
        const foundation::FileLock lock = folder.heldAlone();
        ASSERT_TRUE(foundation::placeTogether(lock, copies, kPlaces).hasValue());
    }
    foundation::setSyncFunctionForTesting(nullptr);
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto renameOf = [&](const foundation::Placement& copy) {
        return at("rename " + copy.staged.filename().string() + " " + copy.to.filename().string());
    };
    const auto lastRename = std::max(renameOf(copies[0]), renameOf(copies[1]));
    ASSERT_LT(lastRename, static_cast<std::ptrdiff_t>(calls.size()));
    for (const auto& copy : copies) EXPECT_LT(at("sync " + copy.staged.filename().string()), renameOf(copy));
    EXPECT_LT(at("sync " + std::string(foundation::kPlacingJournalName)), renameOf(copies[0]));
    EXPECT_NE(std::find(calls.begin() + lastRename, calls.end(), "sync video, the old video kept"), calls.end())
        << "the folder is flushed after the renames, before the old files go";
    EXPECT_EQ(folder.files(), (std::map<std::string, std::string>{{"AR_Audio.wav", "new sound"},
                                                                  {"AR_Video.mp4", "new video"}}));

    // The sound's place is a folder: the video goes back to the old one.
    fs::remove(folder.path / "AR_Audio.wav");
    fs::create_directories(folder.path / "AR_Audio.wav");
    fs::remove(folder.path / "AR_Video.mp4");
    zbtest::writeFile(folder.path / "AR_Video.mp4", "old video");
    const std::vector<foundation::Placement> again{folder.stage("AR_Video.mp4", "new video"),
                                                   folder.stage("AR_Audio.wav", "new sound")};
    const foundation::FileLock lock = folder.heldAlone();
    const auto refused = foundation::placeTogether(lock, again, kPlaces);
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().message,
              "cannot put the new file in the place of " + (folder.path / "AR_Audio.wav").string() +
                  ": Is a directory");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"AR_Audio.wav", "AR_Video.mp4"}));
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Video.mp4"), "old video");
}

namespace {

// The log's lines while it lives.
class LogLines {
public:
    LogLines() {
        foundation::Log::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { foundation::Log::setSink(nullptr); }
    std::vector<std::string> lines;
};

// While it lives, the process can open no more files (EMFILE): its limit
// of descriptors is the lowest one free.
class NoFileLeftToOpen {
public:
    NoFileLeftToOpen() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoFileLeftToOpen() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// Stops a placing of `copies` in `folder` after `steps` of its steps, as a
// kill would.
void placeUntilStep(const PlacingFolder& folder, const std::vector<foundation::Placement>& copies, int steps) {
    const foundation::FileLock lock = folder.heldAlone();
    foundation::setPlacingStepFunctionForTesting([steps](const fs::path&, int step) { return step < steps; });
    EXPECT_TRUE(foundation::placeTogether(lock, copies, kPlaces).isError());
    foundation::setPlacingStepFunctionForTesting(nullptr);
}

// The second name that a placing gave the file at `place`, if any.
fs::path secondNameOf(const fs::path& place) {
    for (const auto& name : namesIn(place.parent_path()))
        if (foundation::isUniqueSibling(place.parent_path() / name, place, "previous")) return place.parent_path() / name;
    return {};
}

}  // namespace

// A placing stopped after its renames, as a kill would stop it, finished
// when the old video's second name cannot be removed (a folder has taken
// it by the time the folder is flushed): every new file holds its name, so
// the placing goes forward and keeps both; the second name stays, is said,
// and goes at the next finish.
TEST(Files, APlacingThatHoldsEveryNewNameOnlyGoesForward) {
    using Files = std::map<std::string, std::string>;
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Audio.wav", "old sound"}, {"AR_Video.mp4", "old video"}});
    // The journal, two second names, two renames: then the kill.
    placeUntilStep(folder, {folder.stage("AR_Audio.wav", "new sound"), folder.stage("AR_Video.mp4", "new video")}, 5);
    const fs::path oldVideo = secondNameOf(folder.path / "AR_Video.mp4");
    ASSERT_FALSE(oldVideo.empty());
    bool taken = false;
    foundation::setSyncFunctionForTesting([&](const fs::path& path, int fd) {
        if (path.filename() == "video" && !taken) {
            taken = true;
            fs::remove(oldVideo);
            zbtest::writeFile(oldVideo / "a file", "in a folder");
        }
        return ::fsync(fd) == 0 ? 0 : errno;
    });
    LogLines log;
    {
        const foundation::FileLock lock = folder.heldAlone();
        const auto finished = foundation::finishPlacing(lock, kPlaces);
        foundation::setSyncFunctionForTesting(nullptr);
        EXPECT_TRUE(fs::exists(folder.path / "AR_Audio.wav")) << "the new sound keeps its place";
        ASSERT_TRUE(finished.hasValue()) << finished.error().message;
    }
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Audio.wav"), "new sound");
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Video.mp4"), "new video");
    EXPECT_TRUE(fs::is_directory(oldVideo));
    EXPECT_EQ(log.lines, std::vector<std::string>{"placing in " + folder.path.string() + ": cannot remove " +
                                                  oldVideo.string() + ": " + reason(EISDIR) +
                                                  "; it is removed when the folder's next placing is finished"});

    // What kept it there is gone: the next finish removes it.
    fs::remove_all(oldVideo);
    zbtest::writeFile(oldVideo, "old video");
    const foundation::FileLock lock = folder.heldAlone();
    ASSERT_TRUE(foundation::finishPlacing(lock, kPlaces).hasValue());
    EXPECT_EQ(folder.files(), (Files{{"AR_Audio.wav", "new sound"}, {"AR_Video.mp4", "new video"}}));
}

// A journal that cannot be read for a passing reason (no descriptor left)
// is the finish's error, and stays: the next finish takes the folder on.
TEST(Files, AJournalThatCannotBeReadIsAnErrorAndStays) {
    using Files = std::map<std::string, std::string>;
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Audio.wav", "old sound"}, {"AR_Video.mp4", "old video"}});
    // The journal, two second names, the sound's rename: then the kill.
    placeUntilStep(folder, {folder.stage("AR_Audio.wav", "new sound"), folder.stage("AR_Video.mp4", "new video")}, 4);
    const foundation::FileLock lock = folder.heldAlone();
    const auto unread = [&] {
        NoFileLeftToOpen none;
        return foundation::finishPlacing(lock, kPlaces);
    }();
    ASSERT_TRUE(unread.isError());
    const fs::path journal = folder.path / foundation::kPlacingJournalName;
    EXPECT_EQ(unread.error().message, "cannot read " + journal.string() + ": " + reason(EMFILE));
    EXPECT_TRUE(fs::is_regular_file(journal));
    ASSERT_TRUE(foundation::finishPlacing(lock, kPlaces).hasValue());
    EXPECT_EQ(folder.files(), (Files{{"AR_Audio.wav", "new sound"}, {"AR_Video.mp4", "new video"}}));
}

// Journals planted by hand that name what no placing writes there, a
// place its caller did not declare (the user's file, with its own inode
// and size or others, beside the declared sound whose staged file is
// missing), or files that a placing never leaves so (a link, a folder,
// another user's file): each is put aside and said, nothing it names
// changes, nothing outside the folder either, and the next placing goes on.
TEST(Files, AJournalNamingWhatNoPlacingWritesIsPutAsideAndTouchesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> plant;
        std::array<std::string, 3> entry;  // the place, the staged file, the second name
        std::string why;
        // The file whose inode and size the entry gives (empty: its staged
        // file, where there), and how far off the inode is.
        std::string numbersOf = "";
        int inodeOff = 0;
        // A second entry after it: the sound, whose staged file is missing.
        bool soundBeside = false;
    };
    const foundation::PlacingNames places{"AR_Audio.wav", "AR_Video.mp4", "shortcut.mp4"};
    zbtest::TempDir dir;
    const fs::path outside = dir.path() / "outside.txt";
    zbtest::writeFile(outside, "a file outside the folder");
    const std::string staged = ".AR_Video.mp4.part-0123456789ab";
    const std::string previous = ".AR_Video.mp4.previous-0123456789ab";
    const Case cases[] = {
        {"the user's file as the staged file", nullptr, {"AR_Video.mp4", "notes.txt", ""},
         "\"notes.txt\" is no staged name of \"AR_Video.mp4\""},
        {"the user's file as the second name", nullptr, {"AR_Video.mp4", staged, "notes.txt"},
         "\"notes.txt\" is no second name of \"AR_Video.mp4\""},
        {"the user's file as the place", nullptr, {"notes.txt", ".notes.txt.part-0123456789ab", "AR_Audio.wav"},
         "\"AR_Audio.wav\" is no second name of \"notes.txt\""},
        {"a link at the place",
         [&](const fs::path& folder) { zbtest::writeFile(folder / ".shortcut.mp4.part-0123456789ab", "new"); },
         {"shortcut.mp4", ".shortcut.mp4.part-0123456789ab", ""}, "\"shortcut.mp4\" is a link"},
        {"a link to a file outside as the second name",
         [&](const fs::path& folder) { fs::create_symlink(outside, folder / previous); },
         {"AR_Video.mp4", staged, previous}, "\"" + previous + "\" is a link"},
        {"a folder as the staged file",
         [&](const fs::path& folder) { zbtest::writeFile(folder / staged / "sub", "in a folder"); },
         {"AR_Video.mp4", staged, ""}, "\"" + staged + "\" is not a plain file"},
        {"another user's file as the staged file",
         [&](const fs::path& folder) {
             zbtest::writeFile(folder / staged, "someone else's");
             ASSERT_EQ(::chown((folder / staged).c_str(), 65534, 65534), 0) << std::strerror(errno);
         },
         {"AR_Video.mp4", staged, ""}, "\"" + staged + "\" belongs to another user"},
        {"the user's file as an undeclared place, with its own inode and size", nullptr,
         {"notes.txt", ".notes.txt.part-0123456789ab", ""}, "\"notes.txt\" is none of the names placed in the folder",
         "notes.txt", 0, true},
        {"the user's file as an undeclared place, with another inode", nullptr,
         {"notes.txt", ".notes.txt.part-0123456789ab", ""}, "\"notes.txt\" is none of the names placed in the folder",
         "notes.txt", 1, true},
    };
    // What the folder holds: a file's content, a link's target, a folder.
    const auto listing = [](const fs::path& folder) {
        std::map<std::string, std::string> found;
        for (std::string name : namesIn(folder)) {
            const fs::path path = folder / name;
            const std::string what = fs::is_symlink(path)     ? "a link to " + fs::read_symlink(path).string()
                                     : fs::is_directory(path) ? "a folder"
                                                              : zbtest::readFile(path);
            if (name.rfind(".placing-journal.damaged-", 0) == 0) name = ".placing-journal.damaged-";
            found[name] = what;
        }
        return found;
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacingFolder folder(dir.path() / std::to_string(++run), {{"AR_Audio.wav", "old sound"},
                                                                        {"AR_Video.mp4", "old video"},
                                                                        {"notes.txt", "the user's notes"}});
        fs::create_symlink("notes.txt", folder.path / "shortcut.mp4");
        if (c.plant) c.plant(folder.path);
        if (::testing::Test::HasFatalFailure()) continue;
        // The journal as a placing writes it; a staged file that is there
        // is named whole.
        const fs::path numbered = folder.path / (c.numbersOf.empty() ? c.entry[1] : c.numbersOf);
        struct stat st {};
        const bool there = ::lstat(numbered.c_str(), &st) == 0;
        std::string text = std::string("placing 1") + '\0';
        for (const std::string& field : {c.entry[0], c.entry[1], c.entry[2],
                                         std::to_string(there ? st.st_ino + c.inodeOff : 0),
                                         std::to_string(there ? st.st_size : 0)})
            text += field + '\0';
        if (c.soundBeside)
            for (const char* field : {"AR_Audio.wav", ".AR_Audio.wav.part-0123456789ab", "", "4242", "42"})
                text += std::string(field) + '\0';
        zbtest::writeFile(folder.path / foundation::kPlacingJournalName, text);
        auto before = listing(folder.path);
        before.erase(foundation::kPlacingJournalName);
        before[".placing-journal.damaged-"] = text;

        LogLines log;
        const foundation::FileLock lock = folder.heldAlone();
        const auto finished = foundation::finishPlacing(lock, places);
        ASSERT_TRUE(finished.hasValue()) << finished.error().message;
        EXPECT_EQ(listing(folder.path), before);
        EXPECT_EQ(zbtest::readFile(outside), "a file outside the folder");
        const std::string said = log.lines.empty() ? "" : log.lines[0];
        const std::string aside = said.substr(std::min(said.find(".placing-journal.damaged-"), said.size()));
        EXPECT_EQ(log.lines, std::vector<std::string>{"placing in " + folder.path.string() + ": the journal " +
                                                      (folder.path / foundation::kPlacingJournalName).string() +
                                                      " is not one a placing wrote (" + c.why +
                                                      "); the journal is kept aside as " + aside});
        EXPECT_TRUE(aside.ends_with(", and nothing it names was changed")) << aside;

        // The next placing goes on.
        ASSERT_TRUE(foundation::placeTogether(lock, {folder.stage("AR_Video.mp4", "new video")}, kPlaces).hasValue());
        EXPECT_EQ(zbtest::readFile(folder.path / "AR_Video.mp4"), "new video");
    }
}

// What placings cut off before their journals left, with no journal in the
// folder: the finish removes the staged files of the declared places and
// puts a second name back in its place where that is free (else removes
// it); names of that form for a place nobody declared stay, as do other
// users' files, links and whatever the user keeps.
TEST(Files, AFinishRemovesWhatPlacingsOfItsNamesLeftWithoutAJournal) {
    using Files = std::map<std::string, std::string>;
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video",
                               {{"AR_Video.mp4", "the video"},
                                {".AR_Video.mp4.part-0123456789ab", "a staged video"},
                                {".AR_Video.mp4.previous-0123456789ab", "an earlier video"},
                                {".AR_Audio.wav.previous-0123456789ab", "the earlier sound"},
                                {".notes.txt.part-0123456789ab", "the user's"},
                                {".notes.txt.previous-0123456789ab", "the user's too"},
                                {".AR_Video.mp4.part-notrandomhex", "the user's as well"},
                                {"notes.txt", "the user's notes"}});
    fs::create_symlink("notes.txt", folder.path / ".AR_Audio.wav.part-0123456789ab");
    const foundation::FileLock lock = folder.heldAlone();
    const auto finished = foundation::finishPlacing(lock, kPlaces);
    ASSERT_TRUE(finished.hasValue()) << finished.error().message;
    EXPECT_TRUE(finished->leftoversRemoved);
    EXPECT_FALSE(finished->journalFinished);
    EXPECT_EQ(folder.files(), (Files{{"AR_Audio.wav", "the earlier sound"},
                                     {"AR_Video.mp4", "the video"},
                                     {".notes.txt.part-0123456789ab", "the user's"},
                                     {".notes.txt.previous-0123456789ab", "the user's too"},
                                     {".AR_Video.mp4.part-notrandomhex", "the user's as well"},
                                     {".AR_Audio.wav.part-0123456789ab", "the user's notes"},
                                     {"notes.txt", "the user's notes"}}));
    EXPECT_TRUE(fs::is_symlink(folder.path / ".AR_Audio.wav.part-0123456789ab"));
}

// A placing stopped after its renames whose finish cannot flush the
// folder: it cannot be finished, and it does not go back either (every new
// file holds its name); its journal is put aside and said, and the next
// placing goes on.
TEST(Files, AJournalThatCannotBeFinishedIsPutAsideAndThePlacingsGoOn) {
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Audio.wav", "old sound"}, {"AR_Video.mp4", "old video"}});
    placeUntilStep(folder, {folder.stage("AR_Audio.wav", "new sound"), folder.stage("AR_Video.mp4", "new video")}, 5);
    bool failed = false;
    foundation::setSyncFunctionForTesting([&](const fs::path& path, int fd) {
        if (path.filename() == "video" && !failed) {
            failed = true;
            return EIO;
        }
        return ::fsync(fd) == 0 ? 0 : errno;
    });
    LogLines log;
    const foundation::FileLock lock = folder.heldAlone();
    const auto finished = foundation::finishPlacing(lock, kPlaces);
    foundation::setSyncFunctionForTesting(nullptr);
    ASSERT_TRUE(finished.hasValue()) << finished.error().message;
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Audio.wav"), "new sound");
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Video.mp4"), "new video");
    const std::string said = log.lines.empty() ? "" : log.lines[0];
    EXPECT_EQ(said.substr(0, said.find(".placing-journal.damaged-")),
              "placing in " + folder.path.string() + ": cannot finish the placing its journal names (cannot flush " +
                  folder.path.string() + ": " + reason(EIO) + "); the journal is kept aside as ");
    EXPECT_TRUE(fs::exists(folder.path / said.substr(std::min(said.find(".placing-journal.damaged-"), said.size()))));
    EXPECT_FALSE(fs::exists(folder.path / foundation::kPlacingJournalName));

    ASSERT_TRUE(foundation::placeTogether(lock, {folder.stage("AR_Video.mp4", "a newer video")}, kPlaces).hasValue());
    EXPECT_EQ(zbtest::readFile(folder.path / "AR_Video.mp4"), "a newer video");
}

// A placing writes only journals that its finish acts on: a staged copy
// under a name that stagedNameFor does not give beside its place, or one
// for a place its caller did not declare, is refused, and goes; the
// folder keeps what it held.
TEST(Files, APlacingRefusesACopyUnderANameItsFinishWouldNotTouch) {
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Video.mp4", "old video"}, {"notes.txt", "the notes"}});
    // Each staged just before its placing.
    const std::pair<std::function<foundation::Placement()>, std::string> cases[] = {
        {[&]() -> foundation::Placement {
             zbtest::writeFile(folder.path / "copy.mp4", "new video");
             return {folder.path / "copy.mp4", folder.path / "AR_Video.mp4"};
         },
         "\"copy.mp4\" is no staged name of \"AR_Video.mp4\""},
        {[&] { return folder.stage("notes.txt", "new notes"); },
         "\"notes.txt\" is none of the names placed in the folder"},
    };
    const foundation::FileLock lock = folder.heldAlone();
    for (const auto& [stage, why] : cases) {
        SCOPED_TRACE(why);
        const auto refused = foundation::placeTogether(lock, {stage()}, kPlaces);
        ASSERT_TRUE(refused.isError());
        EXPECT_EQ(refused.error().message, "cannot place files in " + folder.path.string() + ": " + why);
        EXPECT_EQ(folder.files(),
                  (std::map<std::string, std::string>{{"AR_Video.mp4", "old video"}, {"notes.txt", "the notes"}}));
    }
}

// Once every new file holds its name on the disk, the placing has
// committed: a flush that fails after that (the folder's, once the journal
// is gone) is said, and the placing answers success.
TEST(Files, APlacingThatHasCommittedAnswersSuccessWhenALaterFlushFails) {
    using Files = std::map<std::string, std::string>;
    zbtest::TempDir dir;
    const PlacingFolder folder(dir.path() / "video", {{"AR_Video.mp4", "old video"}});
    const std::vector<foundation::Placement> copies{folder.stage("AR_Audio.wav", "new sound"),
                                                    folder.stage("AR_Video.mp4", "new video")};
    const fs::path journal = folder.path / foundation::kPlacingJournalName;
    foundation::setSyncFunctionForTesting([&](const fs::path& path, int fd) {
        if (path.filename() == "video" && !fs::exists(journal)) return EIO;
        return ::fsync(fd) == 0 ? 0 : errno;
    });
    LogLines log;
    const foundation::FileLock lock = folder.heldAlone();
    const auto placed = foundation::placeTogether(lock, copies, kPlaces);
    foundation::setSyncFunctionForTesting(nullptr);
    ASSERT_TRUE(placed.hasValue()) << placed.error().message;
    EXPECT_EQ(folder.files(), (Files{{"AR_Audio.wav", "new sound"}, {"AR_Video.mp4", "new video"}}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"placing in " + folder.path.string() + ": cannot flush " +
                                                  folder.path.string() + ": " + reason(EIO)});
}

// Placing asks for the folder's lock held alone; a folder lock held alone
// keeps every other holder out, a shared one only those that want it alone.
TEST(Files, AFolderLockKeepsOthersOutAsItIsHeld) {
    zbtest::TempDir dir;
    auto first = foundation::FileLock::onFolder(dir.path());
    auto second = foundation::FileLock::onFolder(dir.path());
    ASSERT_TRUE(first.hasValue() && second.hasValue());
    ASSERT_TRUE(first->hold(foundation::FileLock::Mode::Shared).hasValue());
    EXPECT_EQ(second->tryHold(foundation::FileLock::Mode::Shared).value(), true);
    EXPECT_EQ(second->tryHold(foundation::FileLock::Mode::Alone).value(), false);
    const auto notAlone = foundation::placeTogether(*first, {}, kPlaces);
    ASSERT_TRUE(notAlone.isError());
    EXPECT_EQ(notAlone.error().message, "cannot place files in " + dir.path().string() + ": its lock is not held alone");
    ASSERT_TRUE(second->tryHold(foundation::FileLock::Mode::Shared).hasValue());
    second = foundation::FileLock::onFolder(dir.path());
    ASSERT_TRUE(first->hold(foundation::FileLock::Mode::Alone).hasValue());
    EXPECT_EQ(second->tryHold(foundation::FileLock::Mode::Shared).value(), false);
    const auto missing = foundation::FileLock::onFolder(dir.path() / "missing");
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().message, "cannot lock " + (dir.path() / "missing").string() + ": No such file or directory");
}

namespace {

// A file at `path` held as a live writer of the files module holds its
// temporary (an exclusive flock of a descriptor of its own) for as long as
// the object lives.
class HeldLikeALiveWriter {
public:
    explicit HeldLikeALiveWriter(const fs::path& path) {
        zbtest::writeFile(path, "a live writer's half");
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLikeALiveWriter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

// A write into a folder removes the module's temporaries that killed
// writers left there, and nothing else: a live writer's (held), names of
// another form or another tag (an export's staged copies), a link and a
// folder of that form all stay.
TEST(Files, AWriteRemovesTheTemporariesKilledWritersLeftAndNothingElse) {
    zbtest::TempDir dir;
    const fs::path folder = dir.path() / "Preferences";
    fs::create_directories(folder);
    const std::vector<std::string> left{".com.vandrel.zibbo.plist.temp-0123456789ab", ".answer.wav.temp-ba9876543210"};
    std::vector<std::string> stay{".notes.temp-0123",   ".notes.temp-0123456789AB", "notes.temp-0123456789ab",
                                  ".temp-0123456789ab", ".AR_Video.mp4.part-0123456789ab", ".link.temp-0123456789ab",
                                  ".dir.temp-0123456789ab", ".live.wav.temp-00000000beef", "com.vandrel.zibbo.plist"};
    for (const auto& name : left) zbtest::writeFile(folder / name, "a killed writer's half");
    for (const auto& name : stay)
        if (name.rfind(".link", 0) != 0 && name.rfind(".dir", 0) != 0 && name.rfind(".live", 0) != 0)
            zbtest::writeFile(folder / name, "kept");
    zbtest::writeFile(dir.path() / "outside", "outside");
    fs::create_symlink(dir.path() / "outside", folder / ".link.temp-0123456789ab");
    fs::create_directory(folder / ".dir.temp-0123456789ab");
    const HeldLikeALiveWriter live(folder / ".live.wav.temp-00000000beef");
    ASSERT_TRUE(live.held());

    ASSERT_TRUE(foundation::writeFileAtomically(folder / "com.vandrel.zibbo.plist", "new").hasValue());
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(namesIn(folder), stay);
    EXPECT_EQ(zbtest::readFile(dir.path() / "outside"), "outside");
}

// A temporary of the module is held while its writer lives, even after the
// writer closed the descriptor it wrote through, and is a leftover only
// once the writer has ended.
TEST(Files, ATemporaryIsALeftoverOnlyOnceItsWriterLetsGo) {
    zbtest::TempDir dir;
    std::optional<foundation::TemporaryFile> temporary;
    {
        auto made = foundation::TemporaryFile::create(dir.path() / "answer.wav");
        ASSERT_TRUE(made.hasValue()) << made.error().message;
        temporary.emplace(made.releaseValue());
    }
    const fs::path path = temporary->path();
    EXPECT_TRUE(foundation::isUniqueSibling(path, dir.path() / "answer.wav", foundation::kTemporaryTag));
    ::close(temporary->releaseWriteDescriptor());
    EXPECT_TRUE(foundation::removeLeftoverTemporaries(dir.path()).empty());
    EXPECT_TRUE(fs::exists(path));
    temporary.reset();
    EXPECT_EQ(foundation::removeLeftoverTemporaries(dir.path()), std::vector<fs::path>{path});
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
}

// A start removes from the home's folders the temporaries a killed writer
// left (a preferences write cut off before its rename), and leaves a live
// writer's.
TEST(Files, AStartRemovesTheTemporariesKilledWritersLeftInTheHomesFolders) {
    zbtest::TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path preferences = home / "Library" / "Preferences";
    fs::create_directories(preferences);
    fs::create_directories(home / "tmp");
    zbtest::writeFile(preferences / ".com.vandrel.zibbo.plist.temp-0123456789ab", "<?xml a killed write's half");
    zbtest::writeFile(home / "tmp" / ".sms.txt.temp-0123456789ab", "a killed write's half");
    const HeldLikeALiveWriter live(preferences / ".com.vandrel.zibbo.plist.temp-00000000beef");
    ASSERT_TRUE(live.held());
    const fs::path before = foundation::AppHome::home();
    ASSERT_TRUE(foundation::AppHome::setHome(home).hasValue());
    EXPECT_EQ(namesIn(preferences), std::vector<std::string>{".com.vandrel.zibbo.plist.temp-00000000beef"});
    EXPECT_EQ(namesIn(home / "tmp"), std::vector<std::string>{});
    ASSERT_TRUE(foundation::AppHome::setHome(before).hasValue());
}

// Writes into a folder go on whole while another thread removes the
// folder's leftover temporaries over and over: a writer's temporary is
// never taken from it, between its making and its name.
TEST(Files, WritesGoOnWhileTheirFolderIsSweptOverAndOver) {
    zbtest::TempDir dir;
    std::atomic<bool> writing{true};
    std::atomic<int> sweeps{0};
    std::thread sweeper([&] {
        while (writing) {
            (void)foundation::removeLeftoverTemporaries(dir.path());
            ++sweeps;
        }
    });
    zbtest::waitUntil([&] { return sweeps > 0; });  // the sweeper is at work
    for (int i = 0; i < 300; ++i) {
        const auto written = foundation::writeFileAtomically(dir.path() / "a.txt", std::to_string(i), 0644,
                                                             foundation::Durability::Unsynced);
        EXPECT_TRUE(written.hasValue()) << written.error().message;
        if (written.isError()) break;  // the sweeper still stops below
    }
    writing = false;
    sweeper.join();
    EXPECT_EQ(zbtest::readFile(dir.path() / "a.txt"), "299");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
}
