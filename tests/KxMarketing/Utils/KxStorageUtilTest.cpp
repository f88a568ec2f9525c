/*
 * Checks how folders are brought to the storage root, which is the documents folder, and how one
 * folder tree is merged into another. Each test builds small trees under the app's home, runs the
 * move and then reads both sides, because a failed merge must leave the files of source and target
 * readable where they were. The last test replaces the rename function to force a failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/foundation/Files.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "platform/foundation/AppHome.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using foundation::AppHome;

TEST(KxStorageUtil, StorageRootIsDocuments) {
    EXPECT_TRUE(KxStorageUtil::isDoNotBackupFlagSupported());
    EXPECT_EQ(KxStorageUtil::storegePath("Animations"), (AppHome::documents() / "Animations").string());
}

TEST(KxStorageUtil, MigrationBringsCachedFoldersToTheStorageRoot) {
    zbtest::writeFile(AppHome::caches() / "Sounds" / "purr.wav", "wav");
    KxStorageUtil::migrateToCachesOrDocs("Sounds");
    EXPECT_EQ(zbtest::readFile(AppHome::documents() / "Sounds" / "purr.wav"), "wav");
    EXPECT_FALSE(fs::exists(AppHome::caches() / "Sounds"));
    // This folder was never cached, so there is nothing to move, yet the target folder must exist
    // afterwards.
    KxStorageUtil::migrateToCachesOrDocs("Animations");
    EXPECT_TRUE(fs::is_directory(AppHome::documents() / "Animations"));
}

TEST(KxStorageUtil, MergeReplacesFilesAndKeepsTheTargetsOthers) {
    auto src = AppHome::tmp() / "tmpSoundConvert";
    auto dst = AppHome::documents() / "Sounds";
    zbtest::writeFile(src / "sub" / "same.wav", "from source");
    zbtest::writeFile(src / "top.wav", "top");
    fs::create_directories(src / "empty");
    zbtest::writeFile(dst / "sub" / "same.wav", "old");
    // This file has no counterpart in the source. It is lost if the merge swaps whole folders
    // instead of going file by file.
    zbtest::writeFile(dst / "sub" / "second.wav", "kept");
    zbtest::writeFile(dst / "top.wav", "old top");

    ASSERT_TRUE(KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "sub" / "same.wav"), "from source");
    EXPECT_EQ(zbtest::readFile(dst / "sub" / "second.wav"), "kept");
    EXPECT_EQ(zbtest::readFile(dst / "top.wav"), "top");
    EXPECT_FALSE(fs::exists(dst / "empty"));  // an empty source folder creates nothing
    // Source folders stay, emptied.
    EXPECT_TRUE(fs::is_directory(src / "sub"));
    EXPECT_TRUE(fs::is_empty(src / "sub"));
    EXPECT_FALSE(fs::exists(src / "top.wav"));
}

TEST(KxStorageUtil, MergeIntoAMissingTargetAndItsFailures) {
    auto src = AppHome::tmp() / "src";
    zbtest::writeFile(src / "a" / "b" / "c.txt", "c");
    auto dst = AppHome::documents() / "new" / "place";
    ASSERT_TRUE(KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "a" / "b" / "c.txt"), "c");

    // The first merge left only the empty folders a and a/b in the source. That counts as success,
    // while a missing source is a failure.
    EXPECT_TRUE(KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string()));  // nothing left to move
    EXPECT_FALSE(KxStorageUtil::moveAndReplaceFrom((src / "missing").string(), dst.string()));

    // A source folder where the target has a file cannot merge.
    zbtest::writeFile(src / "x" / "y.txt", "y");
    zbtest::writeFile(dst / "x", "a file");
    EXPECT_FALSE(KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "x"), "a file");
    EXPECT_EQ(zbtest::readFile(src / "x" / "y.txt"), "y");
}

TEST(KxStorageUtil, AFolderInTheWayOfAFileStaysWhenTheMoveFails) {
    auto src = AppHome::tmp() / "src";
    auto dst = AppHome::documents() / "Sounds";
    zbtest::writeFile(src / "purr.wav", "new");
    zbtest::writeFile(dst / "purr.wav" / "inside.txt", "old");

    // The replacement returns an error code instead of renaming, so the move of purr.wav fails
    // while a folder of that name stands in its place.
    foundation::setRenameFunctionForTesting([](const fs::path&, const fs::path&) { return EACCES; });
    bool merged = KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string());
    // The real rename must be back before the retry below.
    foundation::setRenameFunctionForTesting(nullptr);
    EXPECT_FALSE(merged);
    // The folder's content survives only if it is not deleted before the new file has taken its
    // place.
    EXPECT_EQ(zbtest::readFile(dst / "purr.wav" / "inside.txt"), "old");
    EXPECT_EQ(zbtest::readFile(src / "purr.wav"), "new");

    // With renames working, the same call replaces the whole folder, inside.txt included, with the
    // file.
    ASSERT_TRUE(KxStorageUtil::moveAndReplaceFrom(src.string(), dst.string()));
    EXPECT_EQ(zbtest::readFile(dst / "purr.wav"), "new");
}
