// The destination of an extraction: which folders below it lie inside it,
// with the links already there resolved, and the folders it makes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "KxMarketing/Archive/KxArchiveDestination.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each case plants files or links below a fresh root and asks whether a folder path, followed
// through those links, still ends up inside it. The question is only where the path leads, not
// whether the folder could be made: missing folders and a plain file in the way both count as
// inside.
TEST(KxArchiveDestinationTest, AFolderIsInsideUnlessALinkAlreadyThereLeadsOut) {
    struct Case {
        const char* label;
        // May be null, which leaves the root empty. `outside` is a sibling of the root, so a link
        // to it always leaves the destination.
        std::function<void(const fs::path& root, const fs::path& outside)> plant;
        std::string folder;
        bool inside;
    };
    const Case cases[] = {
        {"the root", nullptr, "", true},
        {"folders not made yet", nullptr, "a/b/c", true},
        {"plain folders", [](const fs::path& r, const fs::path&) { fs::create_directories(r / "a" / "b"); }, "a/b/c",
         true},
        {"a file in the way", [](const fs::path& r, const fs::path&) { zbtest::writeFile(r / "a", "f"); }, "a/b", true},
        {"a link to a folder inside",
         [](const fs::path& r, const fs::path&) {
             fs::create_directories(r / "real");
             // The relative target is resolved from the folder that holds the link, so `a` leads
             // to `real` in the same root and `a/b` stays inside.
             fs::create_directory_symlink("real", r / "a");
         },
         "a/b", true},
        {"a link outside", [](const fs::path& r, const fs::path& o) { fs::create_directory_symlink(o, r / "a"); }, "a",
         false},
        {"a link outside, deeper down",
         [](const fs::path& r, const fs::path& o) {
             fs::create_directories(r / "a" / "b");
             // The link sits at the third step and the requested folder `d` does not exist beyond
             // it. Looking only at the first step, or only at the full path, would miss it.
             fs::create_directory_symlink(o, r / "a" / "b" / "c");
         },
         "a/b/c/d", false},
        {"a link climbing out",
         [](const fs::path& r, const fs::path&) {
             fs::create_directories(r / "a");
             // Resolved from `dest/a`, the first `..` gives `dest` and the second gives the folder
             // above it, so `a/up/x` ends next to the root.
             fs::create_directory_symlink("../..", r / "a" / "up");
         },
         "a/up/x", false},
        {"a link inside leading to a link outside",
         [](const fs::path& r, const fs::path& o) {
             fs::create_directories(r / "real");
             fs::create_directory_symlink(o, r / "real" / "out");
             // Two links in a row: `a` leads to `real`, which is inside, and `real/out` then leads
             // outside. The answer must come from the end of the chain, not from its first link.
             fs::create_directory_symlink("real", r / "a");
         },
         "a/out", false},
        {"a link to the root's folder above",
         [](const fs::path& r, const fs::path&) { fs::create_directory_symlink(r.parent_path(), r / "a"); }, "a",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder per case keeps the links of one case out of the next.
        zbtest::TempDir dir;
        const fs::path root = dir.path() / "dest";
        const fs::path outside = dir.path() / "outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        if (c.plant) c.plant(root, outside);
        KxArchiveDestination destination(root);
        EXPECT_EQ(destination.folderInside(c.folder), c.inside);
        // The first question must not change the answer to the second, whatever the object
        // remembers in between.
        EXPECT_EQ(destination.folderInside(c.folder), c.inside) << "asked again";
    }
}

TEST(KxArchiveDestinationTest, ARootReachedThroughALinkIsResolved) {
    zbtest::TempDir dir;
    fs::create_directories(dir.path() / "real" / "a");
    // Here the root itself is a link to `real`, and `b` is a link to `real/a`. Compared with the
    // unresolved path `dest`, the resolved `real/a` would look like an outside folder, so the root
    // has to be resolved as well.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "dest");
    fs::create_directory_symlink(dir.path() / "real" / "a", dir.path() / "real" / "b");
    KxArchiveDestination destination(dir.path() / "dest");
    EXPECT_TRUE(destination.folderInside("b/c")) << "a link inside the resolved root";
}

TEST(KxArchiveDestinationTest, MakesFoldersAndTheRootAndFailsOnAFileInTheWay) {
    zbtest::TempDir dir;
    const fs::path root = dir.path() / "not" / "yet";
    // Neither `not` nor `yet` exists when the object is made. The first `makeFolders` call creates
    // the root along with the folders below it.
    KxArchiveDestination destination(root);
    EXPECT_TRUE(destination.makeFolders("a/b/c").hasValue());
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    EXPECT_TRUE(destination.makeFolders("a/b").hasValue()) << "made already";
    EXPECT_TRUE(destination.makeFolders("a/d").hasValue());
    EXPECT_TRUE(fs::is_directory(root / "a" / "d"));

    zbtest::writeFile(root / "file", "f");
    // The error names the step that blocks, `root/file`, and not the requested `file/x`. It
    // carries ENOTDIR as its code, and its message ends with the system's text for it.
    const auto blocked = destination.makeFolders("file/x");
    ASSERT_TRUE(blocked.isError());
    EXPECT_EQ(blocked.error().code, ENOTDIR);
    EXPECT_EQ(blocked.error().message, "cannot create " + (root / "file").string() + ": " + std::strerror(ENOTDIR));
    EXPECT_TRUE(fs::is_regular_file(root / "file")) << "the file stays";

    // Now the root itself lies below a regular file. The error then names the whole root path,
    // because it fails before any folder under the root is reached.
    const fs::path underAFile = root / "file" / "root";
    const auto noRoot = KxArchiveDestination(underAFile).makeFolders("a");
    ASSERT_TRUE(noRoot.isError());
    EXPECT_EQ(noRoot.error().message, "cannot create " + underAFile.string() + ": " + std::strerror(ENOTDIR));
}

}  // namespace
