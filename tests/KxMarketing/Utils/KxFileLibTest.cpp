/*
 * Checks reading and setting a file's modification date and adding up a folder's size, on real
 * files in the caches folder. A missing file gives no date, and a missing folder gives size 0.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "KxMarketing/Utils/KxFileLib.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foundation::AppHome;

TEST(KxFileLib, ModificationDates) {
    auto file = (AppHome::caches() / "Grid2.json").string();
    EXPECT_FALSE(KxFileLib::getFileModificationDate(file));
    EXPECT_FALSE(KxFileLib::setOldFileDate(file));

    zbtest::writeFile(file, "{}");
    // The half second shows that fractions of a second survive the round trip through the file
    // system.
    ASSERT_TRUE(KxFileLib::setFileModificationDate(file, 1600000000.5));
    EXPECT_DOUBLE_EQ(*KxFileLib::getFileModificationDate(file), 1600000000.5);

    ASSERT_TRUE(KxFileLib::setOldFileDate(file));
    EXPECT_DOUBLE_EQ(*KxFileLib::getFileModificationDate(file), 1009152000.0);

    ASSERT_TRUE(KxFileLib::touchFile(file));
    // The expected time comes from the program's own clock, as does the date set by touchFile.
    EXPECT_DOUBLE_EQ(*KxFileLib::getFileModificationDate(file), foundation::Clock::now());
}

TEST(KxFileLib, FolderSizeCountsEveryItemBelow) {
    auto root = AppHome::caches() / "sized";
    EXPECT_EQ(KxFileLib::folderSize(root.string()), 0u);
    fs::create_directories(root);
    EXPECT_EQ(KxFileLib::folderSize(root.string()), 0u);

    zbtest::writeFile(root / "a", std::string(100, 'a'));
    zbtest::writeFile(root / "sub" / "b", std::string(50, 'b'));
    zbtest::writeFile(root / "sub" / "deeper" / "c", std::string(7, 'c'));
    // Files with their bytes, folders with their own size.
    std::uintmax_t dirs = 0;
    // The root's own size is not part of the sum; only the two folders below it are added to the
    // 100 + 50 + 7 = 157 bytes of the files.
    for (auto p : {root / "sub", root / "sub" / "deeper"}) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        dirs += static_cast<std::uintmax_t>(st.st_size);
    }
    EXPECT_EQ(KxFileLib::folderSize(root.string()), 157u + dirs);
}
