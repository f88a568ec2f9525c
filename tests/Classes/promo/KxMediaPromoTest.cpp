/*
 * Follows a promo video from the grid document to the finished file, with a loopback server in
 * place of the real one. Updating stores the document as the newer record, and scheduling starts a
 * delayed download whose finished file is moved to the video folder. That record then becomes the
 * current one. The promo state lives in a scoped app context, which a test can renew to act out a
 * restart. Tests count server hits, started downloads and delegate calls to prove that nothing
 * extra happened, and they must run the run loop for timers and downloads to advance.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/promo/KxMediaPromo.h"
#include "Classes/promo/ResumableDownload.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The body the server sends; comparing the file with it shows that the content arrived complete.
const std::string kVideo = "new video bytes";

struct CountingDelegate : KxMediaPromoDelegate {
    void promoVideoHasBeenLoaded() override { ++told; }
    int told = 0;
};

class KxMediaPromoTest : public testing::Test {
protected:
    // The context comes first because the promo object is reached through it. The delegate is set
    // last, on the object of this test's own context.
    void SetUp() override {
        process.emplace(zbtest::ScopedAppContext::Over::CurrentContext);
        // Answers for any name under /videos/ and records the request, so a hit count of 0 proves
        // that no download was attempted.
        server.server.Get(R"(/videos/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            res.set_content(kVideo, "video/mp4");
        });
        server.start();
        delegate = std::make_shared<CountingDelegate>();
        promo().setDelegate(delegate);
    }

    // Asks for the shared object on each use. The state belongs to the process context, so a
    // reference kept across renew() could point at the old one.
    static KxMediaPromo& promo() { return KxMediaPromo::sharedKxMediaPromo(); }
    // A complete promo document for one name. The full version and buy addresses are just stored,
    // so they need no server behind them.
    json grid(const std::string& name) {
        return {{"musicVideoName", name},
                {"musicVideoUrl", server.url("/videos/" + name)},
                {"musicVideoFullVersionUrl", "http://full.example/"},
                {"musicVideoBuyUrl", "http://buy.example/"}};
    }
    // A grid load: the document, then the download 5 s later, run to its end.
    void gridLoad(const json& document) {
        promo().updateKxMediaPromo(document);
        promo().scheduleToDownloadPromoVideo();
        foundation::RunLoop::main().runFor(KxMediaPromo::kDownloadDelay);
        // Returns at once when no download was started, so this helper also serves names that are
        // refused or need no file. The 20 seconds bound a download that never ends.
        foundation::RunLoop::main().runUntil([] { return !promo().downloadInProgress(); }, 20.0);
    }

    // Members are destroyed in reverse order of declaration, so this has to stay above the process
    // for the server to outlive it.
    zbtest::LoopbackServer server;
    std::shared_ptr<CountingDelegate> delegate;
    // The app's process, which holds the promo state; renewed for a restart.
    // It ends before the server does.
    std::optional<zbtest::ScopedAppContext> process;
};

TEST_F(KxMediaPromoTest, AFinishedDownloadBecomesCurrentAlsoAfterARestart) {
    gridLoad(grid("song.m4v"));
    EXPECT_EQ(server.hits(), 1);
    ASSERT_TRUE(promo().currentMedia());
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "song.m4v");
    EXPECT_EQ(delegate->told, 1);
    const fs::path video = fs::path(KxMediaPromo::getVideosPath()) / "song.m4v";
    EXPECT_EQ(video.parent_path(), foundation::AppHome::documents() / "kxVideoCache") << "the storage root";
    EXPECT_EQ(zbtest::readFile(video), kVideo);
    // The file was moved and not copied: nothing is left at the download path.
    EXPECT_FALSE(fs::exists(KxMediaPromo::getDownloadPath("song.m4v")));
    EXPECT_EQ(promo().currentMedia()->getFullVideoPath(), video.string());

    // Starts a new process context over the same files. What is read after this comes from the
    // saved state, including the buy address, and not from memory.
    process->renew();
    ASSERT_TRUE(promo().currentMedia());
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "song.m4v");
    EXPECT_EQ(promo().currentMedia()->musicVideoBuyUrl, "http://buy.example/");
    EXPECT_EQ(promo().newerMedia()->musicVideoName, "song.m4v");
}

TEST_F(KxMediaPromoTest, TheSpecialNamesAreCurrentAtOnceWithoutADownload) {
    for (const std::string name : {"externalVideo", "glimmertune.m4v"}) {
        gridLoad(grid(name));
        EXPECT_EQ(promo().currentMedia()->musicVideoName, name);
    }
    // One call for each of the two names: becoming current tells the delegate even when nothing
    // was downloaded.
    EXPECT_EQ(delegate->told, 2);
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(KxMediaPromoTest, AVideoAlreadyInTheVideoFolderIsNotDownloadedAndChangesNothing) {
    zbtest::writeFile(fs::path(KxMediaPromo::getVideosPath()) / "song.m4v", kVideo);
    gridLoad(grid("song.m4v"));
    EXPECT_EQ(server.hits(), 0);
    // Finding the file skips the download and also the step that makes a record current, so a
    // first run with a file already in place has no current video.
    EXPECT_FALSE(promo().currentMedia());
}

TEST_F(KxMediaPromoTest, TwoGridLoadsWithin5sLeadToOneAttempt) {
    auto& loop = foundation::RunLoop::main();
    promo().updateKxMediaPromo(grid("song.m4v"));
    // First load at 0 s, due at 5 s. The second at 3 s moves the start to 8 s: after another 4.99
    // s, at 7.99 s, nothing has started, and at 8.01 s one download has. Without the postponement
    // the first would have started at 5 s.
    promo().scheduleToDownloadPromoVideo();
    loop.runFor(3.0);
    promo().scheduleToDownloadPromoVideo();
    loop.runFor(4.99);
    EXPECT_EQ(promo().downloadsStarted(), 0) << "the second load put the download off";
    loop.runFor(0.02);
    EXPECT_EQ(promo().downloadsStarted(), 1);
    // Lets the download finish before the context and the server are taken down.
    loop.runUntil([] { return !promo().downloadInProgress(); }, 20.0);
}

TEST_F(KxMediaPromoTest, AGridLoadWhileADownloadRunsStartsNoSecond) {
    server.server.Get("/held/song.m4v", [this](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        // Holds the response until the test opens the gate, so the download is certain to be still
        // running when the second grid load comes.
        server.gate.wait("go");
        res.set_content(kVideo, "video/mp4");
    });
    json g = grid("song.m4v");
    g["musicVideoUrl"] = server.url("/held/song.m4v");
    promo().updateKxMediaPromo(g);
    promo().scheduleToDownloadPromoVideo();
    foundation::RunLoop::main().runFor(5.0);
    ASSERT_TRUE(promo().downloadInProgress());
    promo().scheduleToDownloadPromoVideo();
    // Runs past the second load's own delay, so a second download would have started by now if the
    // running one did not prevent it.
    foundation::RunLoop::main().runFor(5.0);
    EXPECT_EQ(promo().downloadsStarted(), 1);
    // The gate must open before the wait below, or the download could not end.
    server.gate.open("go");
    foundation::RunLoop::main().runUntil([] { return !promo().downloadInProgress(); }, 20.0);
    EXPECT_EQ(server.hits(), 1);
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "song.m4v");
}

TEST_F(KxMediaPromoTest, AGridWithoutPromoKeysEmptiesTheNewerRecordOnly) {
    gridLoad(grid("externalVideo"));
    gridLoad(json{{"other", 1}});
    ASSERT_TRUE(promo().newerMedia());
    // The newer record still exists but its fields are empty, because the document replaces it as
    // a whole. The video already current stays usable.
    EXPECT_FALSE(promo().newerMedia()->musicVideoName);
    EXPECT_FALSE(promo().newerMedia()->musicVideoUrl);
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "externalVideo");
}

TEST_F(KxMediaPromoTest, ANameThatIsNotAPlainFileNameIsNeverDownloaded) {
    // Path steps, separators, an address, a name of 256 characters and one with a zero byte. The
    // last is built with its length, since a plain literal would end at the zero and become the
    // harmless name "a".
    const std::string names[] = {"../x", "a/b.m4v", "..", ".", std::string(256, 'v'), "kxdororuvoapp://video/12",
                                 std::string("a\0b", 3)};
    for (const auto& name : names) {
        gridLoad(grid(name));
        EXPECT_FALSE(promo().downloadInProgress());
        EXPECT_FALSE(promo().isKxPromoVideoFileAvailable(name));
    }
    EXPECT_EQ(server.hits(), 0);
    EXPECT_EQ(promo().downloadsStarted(), 0);
    EXPECT_FALSE(fs::exists(fs::path(KxMediaPromo::getDownloadPath()).parent_path() / "x"));
    // The other side of the length limit: 255 characters are still accepted.
    EXPECT_TRUE(foundation::AppHome::isPlainFileName(std::string(255, 'v')));
}

TEST_F(KxMediaPromoTest, AFailedMoveLeavesTheCurrentRecordAlone) {
    // Sets a current record first, so the test can tell "left alone" from "never set".
    gridLoad(grid("externalVideo"));
    // A folder in the way of the video file.
    fs::create_directories(fs::path(KxMediaPromo::getVideosPath()) / "song.m4v" / "in-the-way");
    gridLoad(grid("song.m4v"));
    // The folder does not count as an existing video, so the download does run. Only the move at
    // its end fails, and the download must still be marked as over.
    EXPECT_EQ(server.hits(), 1);
    EXPECT_FALSE(promo().downloadInProgress());
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "externalVideo");
}

TEST_F(KxMediaPromoTest, OnlyTheNoticesOfItsOwnItemEndADownload) {
    server.server.Get("/held/song.m4v", [this](const httplib::Request& req, httplib::Response& res) {
        server.gate.wait("go");
        res.set_content(kVideo, "video/mp4");
    });
    json g = grid("song.m4v");
    g["musicVideoUrl"] = server.url("/held/song.m4v");
    promo().updateKxMediaPromo(g);
    promo().scheduleToDownloadPromoVideo();
    foundation::RunLoop::main().runFor(5.0);
    // Posts both the done and the failed notice for another item while this download is held.
    // Reacting to either would end it early or make a file current that has not arrived.
    for (const char* name : {ResumableDownload::kDoneNotification, ResumableDownload::kFailedNotification}) {
        foundation::Notification other{name, nullptr, nullptr, std::string("other.m4v")};
        foundation::NotificationCenter::defaultCenter().post(other);
    }
    EXPECT_TRUE(promo().downloadInProgress());
    EXPECT_FALSE(promo().currentMedia());
    server.gate.open("go");
    foundation::RunLoop::main().runUntil([] { return !promo().downloadInProgress(); }, 20.0);
    EXPECT_EQ(promo().currentMedia()->musicVideoName, "song.m4v");
}

TEST_F(KxMediaPromoTest, AMissingOrBrokenStateFileGivesAnEmptyState) {
    for (const std::string content : {"", "not a plist", "<plist><string>x</string></plist>"}) {
        // The empty entry writes no file and so stands for the missing one. It has to come first,
        // because a later round would still find the file of the round before.
        if (!content.empty()) zbtest::writeFile(foundation::AppHome::documents() / KxMediaPromo::kStateFile, content);
        auto state = KxMediaPromo::loadKxMediaPromo();
        EXPECT_FALSE(state->currentMedia());
        EXPECT_FALSE(state->newerMedia());
    }
}

TEST_F(KxMediaPromoTest, AvailabilityNeedsANameAndAUrlOrTheBundledVideo) {
    auto record = [](std::optional<std::string> name, std::optional<std::string> url) {
        auto m = std::make_shared<KxMediaPromoInfo>();
        m->musicVideoName = std::move(name);
        m->musicVideoUrl = std::move(url);
        return m;
    };
    // With this file in place, the first two refusals are due to the missing name or address and
    // not to a missing file.
    zbtest::writeFile(fs::path(KxMediaPromo::getVideosPath()) / "song.m4v", kVideo);
    EXPECT_FALSE(promo().isKxPromoVideoAvailable(record(std::nullopt, "http://x/")));
    EXPECT_FALSE(promo().isKxPromoVideoAvailable(record("song.m4v", std::nullopt)));
    EXPECT_TRUE(promo().isKxPromoVideoAvailable(record("song.m4v", "http://x/")));
    EXPECT_FALSE(promo().isKxPromoVideoAvailable(record("other.m4v", "http://x/")));
    // This name needs no address, but its file is put in place before the check.
    zbtest::writeFile(fs::path(KxMediaPromo::getVideosPath()) / "glimmertune.m4v", kVideo);
    EXPECT_TRUE(promo().isKxPromoVideoAvailable(record("glimmertune.m4v", std::nullopt)));
}

TEST_F(KxMediaPromoTest, TheVideoFolderMovesToTheStorageRoot) {
    // Starts with the video in the caches folder. After the call it must be in the documents
    // folder with the same content and gone from the old place.
    zbtest::writeFile(foundation::AppHome::caches() / "kxVideoCache" / "song.m4v", kVideo);
    KxMediaPromo::manageDoNotBackupState();
    EXPECT_EQ(zbtest::readFile(foundation::AppHome::documents() / "kxVideoCache" / "song.m4v"), kVideo);
    EXPECT_FALSE(fs::exists(foundation::AppHome::caches() / "kxVideoCache" / "song.m4v"));
}

}  // namespace
