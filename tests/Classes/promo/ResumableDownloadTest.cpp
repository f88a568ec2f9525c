/*
 * Runs real downloads against a loopback server and checks the notifications, the file on disk and
 * the request headers. The first path part of the URL picks how the server answers, from a correct
 * range to a wrong, cut or stalled one. A test may first place a partial file and its resume
 * record, then starts a download and serves the main loop until the object lets itself go.
 * Observers collect what was posted in heardNow, and the error is copied while the download still
 * exists. Server threads and the test share the recorded headers under a mutex.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Classes/promo/ResumableDownload.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::int64_t kSize = 1000;

// The repeating alphabet makes misplaced bytes visible. Byte 400 is 'K', since 400 % 26 is 10, so
// a body wrongly appended from its start would put an 'A' there.
std::string content() {
    std::string s;
    for (std::int64_t i = 0; i < kSize; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// What a download told the app, in order.
struct Heard {
    std::vector<std::string> names;
    std::vector<float> progress;
    json failedInfo;
    // Only the latest name is looked at, so a notification posted after the end would make this
    // false again.
    bool ended() const {
        return !names.empty() && (names.back() == ResumableDownload::kDoneNotification ||
                                  names.back() == ResumableDownload::kFailedNotification);
    }
};

class ResumableDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string body = content();
        // Answers ranges itself; the mode picks a fault.
        server.server.Get(R"(/(\w+)/video.m4v)", [this, body](const httplib::Request& req, httplib::Response& res) {
            // cpp-httplib would otherwise cut the body to the requested range by itself, and the
            // faulty modes below could not send a wrong one.
            zbtest::takeOverRanges(req);
            server.record(req);
            {
                // Handlers run on the server's threads while the test reads these lists through
                // rangesSent().
                std::lock_guard<std::mutex> lock(mutex);
                ranges.push_back(req.get_header_value("Range"));
                ifRanges.push_back(req.get_header_value("If-Range"));
            }
            const std::string mode = req.matches[1];
            // The same validator that writePartial() puts in the resume record, so a resumed
            // request names the current version.
            res.set_header("ETag", "\"v1\"");
            std::int64_t from = 0;
            const std::string range = req.get_header_value("Range");
            // For "bytes=400-" the rest is "400-", and stoll stops at the dash and gives 400.
            // Without a range, from stays 0.
            if (range.rfind("bytes=", 0) == 0) from = std::stoll(range.substr(6));
            if (mode == "missing") {
                res.status = 404;
                return;
            }
            // Only a resumed request is refused; one from the start falls through to the full
            // answer.
            if (mode == "unsatisfiable" && from > 0) {
                res.status = 416;
                return;
            }
            // No length is announced, so the client learns the size only when the body ends.
            // Pieces of 100 bytes are sent until offset 1000 calls done().
            if (mode == "chunked") {
                res.set_chunked_content_provider("video/mp4", [body](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    sink.write(body.data() + offset, std::min<size_t>(100, body.size() - offset));
                    return true;
                });
                return;
            }
            if (mode == "slow") {
                res.set_content_provider(body.size(), "video/mp4", [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                    // The pieces at offsets 0, 100 and 200 go out, then the handler blocks until
                    // the test opens the gate. That leaves the download in the middle of its body
                    // for as long as the test needs.
                    if (offset >= 300) server.gate.wait("rest");
                    sink.write(body.data() + offset, 100);
                    return true;
                });
                return;
            }
            // A plain answer with the whole body. In the "ignoresrange" mode it also goes to a
            // client that asked for a later part. Pieces of 20 bytes are 0.02 of the file, finer
            // than the progress steps the tests expect.
            if (from == 0 || mode == "ignoresrange") {
                res.set_content_provider(body.size(), "video/mp4", [body](size_t offset, size_t, httplib::DataSink& sink) {
                    sink.write(body.data() + offset, std::min<size_t>(20, body.size() - offset));
                    return true;
                });
                return;
            }
            // With from at 400, "wrongstart" answers bytes 0-999 and "short" answers 400-599, only
            // 200 of the 600 bytes still needed. Otherwise the answer is 400-999. The body matches
            // the header in each case, so the fault lies in the range and not in a broken
            // transfer.
            std::int64_t start = mode == "wrongstart" ? 0 : from;
            std::int64_t end = mode == "short" ? from + 199 : kSize - 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                                std::to_string(kSize));
            res.set_content(body.substr(start, end - start + 1), "video/mp4");
        });
        server.start();
        // The "dl" folder is not created here, so a fresh download has to make it.
        file = (dir.path() / "dl" / "video.m4v").string();
    }

    std::shared_ptr<ResumableDownload> make() { return ResumableDownload::initWithPath(file, "video.m4v"); }

    // Starts the download and serves the main loop until it told its end.
    Heard run(const std::string& mode, const std::function<void(ResumableDownload&)>& setup = nullptr) {
        auto d = make();
        if (setup) setup(*d);
        Heard heard = listen();
        d->startDownloading(server.url("/" + mode + "/video.m4v"));
        weak = d;
        // From here on only the download itself and its pending work keep it alive. Its expiry is
        // therefore the sign that it has finished, whichever way it ended.
        d.reset();
        foundation::RunLoop::main().runUntil([&] { return weak.expired(); }, 20.0);
        tokens.clear();
        return heardNow;
    }
    // Clears what was heard before and observes the four notifications. It has to be called before
    // startDownloading(), or the start notification could be missed.
    Heard listen() {
        heardNow = Heard();
        auto& center = foundation::NotificationCenter::defaultCenter();
        for (const char* name : {ResumableDownload::kStartNotification, ResumableDownload::kProgressNotification,
                                 ResumableDownload::kDoneNotification, ResumableDownload::kFailedNotification}) {
            tokens.push_back(center.addObserver(name, nullptr, [this](const foundation::Notification& n) {
                // The payload names the item, which is how observers tell several downloads apart.
                ASSERT_EQ(std::any_cast<std::string>(n.payload), "video.m4v");
                heardNow.names.push_back(n.name);
                if (n.name == ResumableDownload::kProgressNotification) heardNow.progress.push_back(n.userInfo["progress"]);
                if (n.name == ResumableDownload::kFailedNotification) heardNow.failedInfo = n.userInfo;
                // The error is kept in the download and not in the notification. It has to be
                // copied now, because run() returns only after the object is gone.
                if (n.name == ResumableDownload::kFailedNotification || n.name == ResumableDownload::kDoneNotification)
                    if (auto d = weak.lock()) lastError = d->error();
            }));
        }
        return heardNow;
    }
    // Leaves the first n bytes as an interrupted download would. Without a url no resume record is
    // written, so the partial's origin is unknown.
    void writePartial(std::int64_t n, const std::optional<std::string>& url) {
        fs::create_directories(fs::path(file).parent_path());
        zbtest::writeFile(file, content().substr(0, n));
        if (url) {
            ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"url", *url}, {"validator", "\"v1\""}},
                                                             file + ResumableDownload::kResumeSuffix).hasValue());
        }
    }
    std::string url(const std::string& mode) { return server.url("/" + mode + "/video.m4v"); }
    std::vector<std::string> rangesSent() {
        std::lock_guard<std::mutex> lock(mutex);
        return ranges;
    }

    zbtest::TempDir dir;
    zbtest::LoopbackServer server;
    std::string file;
    // Guards ranges and ifRanges, which the server's threads fill.
    std::mutex mutex;
    std::vector<std::string> ranges, ifRanges;
    std::vector<foundation::ObserverToken> tokens;
    std::weak_ptr<ResumableDownload> weak;
    Heard heardNow;
    foundation::OptError lastError;
};

TEST_F(ResumableDownloadTest, AFreshDownloadReportsStartProgressInStepsAndDone) {
    auto heard = run("ok");
    ASSERT_FALSE(heard.names.empty());
    EXPECT_EQ(heard.names.front(), ResumableDownload::kStartNotification);
    EXPECT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
    EXPECT_EQ(zbtest::readFile(file), content());
    // A finished file needs no resume record, and one left behind could make a later run continue
    // it.
    EXPECT_FALSE(fs::exists(file + ResumableDownload::kResumeSuffix));
    ASSERT_FALSE(heard.progress.empty());
    // Starts at the second value because each is compared with the one before. The small tolerance
    // covers float rounding in the difference.
    for (size_t i = 1; i < heard.progress.size(); ++i)
        EXPECT_GE(heard.progress[i] - heard.progress[i - 1], 0.05f - 1e-5f) << "progress comes in steps of 0.05";
    EXPECT_FLOAT_EQ(heard.progress.back(), 1.0f);
}

TEST_F(ResumableDownloadTest, APartialOfTheSameUrlIsResumedWithRangeAndIfRange) {
    writePartial(400, url("ok"));
    auto heard = run("ok");
    EXPECT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
    // One request is enough: the validator travels with the range, so no separate question about
    // the file's version is needed.
    ASSERT_EQ(rangesSent().size(), 1u);
    EXPECT_EQ(rangesSent()[0], "bytes=400-");
    EXPECT_EQ(ifRanges[0], "\"v1\"");
    EXPECT_EQ(zbtest::readFile(file), content());
}

TEST_F(ResumableDownloadTest, AnAnswerOf206CountsTheWholeFile) {
    writePartial(400, url("ok"));
    // Done without run(), because the download must still be alive when its expected length is
    // read.
    auto d = make();
    listen();
    d->startDownloading(url("ok"));
    weak = d;
    foundation::RunLoop::main().runUntil([&] { return heardNow.ended(); }, 20.0);
    EXPECT_EQ(d->expectedContentLength(), kSize) << "400 bytes in the file plus the 600 of the answer";
}

TEST_F(ResumableDownloadTest, APartialOfAnotherUrlOrOfUnknownOriginStartsOver) {
    // The first pass has a record naming another address, the second has none at all. Both must
    // ask for the whole file, since joining 400 bytes of one file to the end of another would
    // corrupt it.
    for (std::optional<std::string> origin : {std::optional<std::string>(url("other")), std::optional<std::string>()}) {
        writePartial(400, origin);
        auto heard = run("ok");
        EXPECT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
        EXPECT_EQ(rangesSent().back(), "") << "no range for a file of another download";
        EXPECT_EQ(zbtest::readFile(file), content());
    }
}

// One row per faulty answer: the server's mode, the bytes already on disk (0 writes no partial),
// the expected code and whether the file survives.
struct FailureCase {
    const char* mode;
    std::int64_t partial;
    long code;          // 0: a failure of another domain
    bool fileKept;
};

// An answer that does not fit the partial means the bytes on disk can't be relied on, so the file
// is deleted along with the failure. A 404 likewise leaves no file behind.
TEST_F(ResumableDownloadTest, FailuresCarryTheirCodeAndDecideTheFilesFate) {
    const FailureCase cases[] = {
        {"ignoresrange", 400, ResumableDownload::kWrongLength, false},
        {"unsatisfiable", 400, ResumableDownload::kWrongLength, false},
        {"wrongstart", 400, ResumableDownload::kWrongLength, false},
        {"short", 400, ResumableDownload::kWrongLength, false},
        {"missing", 0, ResumableDownload::kHttpStatus, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.partial) writePartial(c.partial, url(c.mode));
        auto heard = run(c.mode);
        ASSERT_EQ(heard.names.back(), ResumableDownload::kFailedNotification);
        ASSERT_TRUE(lastError);
        EXPECT_EQ(lastError->domain, ResumableDownload::kErrorDomain);
        EXPECT_EQ(lastError->code, c.code);
        // The notification carries no text for these failures; the reason is found only in the
        // download's error.
        EXPECT_EQ(heard.failedInfo, json::object());
        EXPECT_EQ(fs::exists(file), c.fileKept);
    }
}

TEST_F(ResumableDownloadTest, AFileThatCannotBeCreatedFailsWithTheReason) {
    const fs::path folder = fs::path(file).parent_path();
    // A plain file takes the folder's name, so creating the folder must fail before any byte can
    // be stored.
    zbtest::writeFile(folder, "a file where the download's folder belongs");
    auto heard = run("ok");
    ASSERT_EQ(heard.names.back(), ResumableDownload::kFailedNotification);
    ASSERT_TRUE(lastError);
    EXPECT_EQ(lastError->code, ResumableDownload::kFileNotCreated);
    EXPECT_NE(lastError->message.find(folder.string() + " is not a folder"), std::string::npos) << lastError->message;
}

// The first failure deletes the partial, so the second request carries no range. The very same
// full answer is then the right one and the download completes.
TEST_F(ResumableDownloadTest, AServerIgnoringTheRangeFailsOnceAndTheNextAttemptStartsOver) {
    writePartial(400, url("ignoresrange"));
    EXPECT_EQ(run("ignoresrange").names.back(), ResumableDownload::kFailedNotification);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(run("ignoresrange").names.back(), ResumableDownload::kDoneNotification);
    EXPECT_EQ(zbtest::readFile(file), content());
}

TEST_F(ResumableDownloadTest, TooLittleFreeSpaceFailsWithCode1AndKeepsThePartial) {
    writePartial(400, url("ok"));
    auto heard = run("ok", [](ResumableDownload& d) {
        // The partial has 400 of 1000 bytes, so 600 are still needed and 599 is one too few. The
        // space is compared with the rest and not with the whole size.
        d.setFreeSpaceQuery([](const std::string&) { return std::optional<std::int64_t>(599); });
    });
    ASSERT_EQ(heard.names.back(), ResumableDownload::kFailedNotification);
    EXPECT_EQ(heard.failedInfo, (json{{"error", "No free space left on device."}}));
    ASSERT_TRUE(lastError);
    EXPECT_EQ(lastError->code, ResumableDownload::kNoFreeSpace);
    // Lack of space says nothing against the bytes already there, so they stay for a later
    // attempt.
    EXPECT_EQ(zbtest::readFile(file), content().substr(0, 400));
}

TEST_F(ResumableDownloadTest, AChunkedBodyOfUnknownLengthCompletesWithoutProgress) {
    auto heard = run("chunked");
    EXPECT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
    // Without a total there is no fraction to report, so observers must cope with a download that
    // goes from start to done.
    EXPECT_TRUE(heard.progress.empty());
    EXPECT_EQ(zbtest::readFile(file), content());
}

TEST_F(ResumableDownloadTest, ANetworkFailureKeepsThePartialAndSaysNoMore) {
    // The record names the very address requested, so the partial counts as the download's own.
    // Nothing is expected to listen on port 1, so the connection fails before any answer could
    // judge the file.
    writePartial(400, std::string("http://127.0.0.1:1/ok/video.m4v"));
    auto d = make();
    listen();
    d->startDownloading("http://127.0.0.1:1/ok/video.m4v");
    weak = d;
    d.reset();
    foundation::RunLoop::main().runUntil([&] { return weak.expired(); }, 20.0);
    ASSERT_EQ(heardNow.names.back(), ResumableDownload::kFailedNotification);
    EXPECT_EQ(heardNow.failedInfo, json::object());
    EXPECT_EQ(fs::file_size(file), 400u);
}

TEST_F(ResumableDownloadTest, CancelMidBodyDeletesTheFileAndPostsNothingMore) {
    auto d = make();
    listen();
    d->startDownloading(url("slow"));
    weak = d;
    d.reset();
    // A waiting gate proves that the request is under way and the body is held back, so the cancel
    // arrives in mid-transfer.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return server.gate.waiting() > 0; }, 20.0));
    // Cancel notifications reach each running download, and the payload decides which one is
    // meant.
    foundation::Notification other{ResumableDownload::kCancelNotification, nullptr, nullptr, std::string("other.m4v")};
    foundation::NotificationCenter::defaultCenter().post(other);
    EXPECT_FALSE(weak.lock()->isCancelled()) << "another item's cancel";
    foundation::Notification cancel{ResumableDownload::kCancelNotification, nullptr, nullptr, std::string("video.m4v")};
    foundation::NotificationCenter::defaultCenter().post(cancel);
    // The server's handler is still blocked and has to be released, or its thread could not
    // finish.
    server.gate.open("rest");
    foundation::RunLoop::main().runUntil([&] { return weak.expired(); }, 20.0);
    EXPECT_FALSE(heardNow.ended()) << "neither done nor failed";
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ResumableDownloadTest, TerminationKeepsThePartialForALaterRun) {
    auto d = make();
    listen();
    d->startDownloading(url("slow"));
    weak = d;
    d.reset();
    // A waiting gate only shows that the server stopped sending. The file's size is checked too,
    // because the bytes must have reached the disk before termination is announced.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return fs::exists(file) && fs::file_size(file) >= 300 && server.gate.waiting() > 0; }, 20.0));
    foundation::NotificationCenter::defaultCenter().post(foundation::AppLifecycle::kWillTerminateNotification);
    server.gate.open("rest");
    foundation::RunLoop::main().runUntil([&] { return weak.expired(); }, 20.0);
    EXPECT_FALSE(heardNow.ended()) << "neither done nor failed";
    ASSERT_TRUE(fs::exists(file));
    // More than 300 bytes may have been written once the gate opened, so the test asks for a
    // minimum and then compares the file with the same length of the content.
    EXPECT_GE(fs::file_size(file), 300u);
    EXPECT_EQ(zbtest::readFile(file), content().substr(0, fs::file_size(file)));
}

// Plants a symbolic or hard link under the download's name, with and without a matching record.
// The download must put a new file there, since writing through the link would change someone
// else's file.
TEST_F(ResumableDownloadTest, ALinkAtTheFilesNameIsReplacedNeverWrittenThrough) {
    const std::string victim = (dir.path() / "elsewhere.m4v").string();
    struct Planted {
        const char* what;
        void (*plant)(const fs::path& target, const fs::path& at);
        bool resumeRecord;  // a record that would continue the file from its end
    };
    const Planted cases[] = {
        {"a link, with a record", [](const fs::path& t, const fs::path& at) { fs::create_symlink(t, at); }, true},
        {"a link, without one", [](const fs::path& t, const fs::path& at) { fs::create_symlink(t, at); }, false},
        {"a second name, with a record", [](const fs::path& t, const fs::path& at) { fs::create_hard_link(t, at); }, true},
        {"a second name, without one", [](const fs::path& t, const fs::path& at) { fs::create_hard_link(t, at); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a symbolic link or a second name takes away only that name, so the previous
        // case's victim is not deleted here.
        fs::remove(file);
        fs::remove(file + ResumableDownload::kResumeSuffix);
        fs::create_directories(fs::path(file).parent_path());
        // Another file that happens to hold what a partial would.
        zbtest::writeFile(victim, content().substr(0, 400));
        // The victim holds exactly the first 400 bytes, so the content alone gives no hint that
        // the file is foreign. Only the kind of the file and its link count can show it.
        c.plant(victim, file);
        if (c.resumeRecord) {
            ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"url", url("ok")}, {"validator", "\"v1\""}},
                                                             file + ResumableDownload::kResumeSuffix).hasValue());
        }
        auto heard = run("ok");
        EXPECT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
        EXPECT_EQ(rangesSent().back(), "") << "a file that is not the download's own is not continued";
        EXPECT_EQ(zbtest::readFile(victim), content().substr(0, 400));
        EXPECT_FALSE(fs::is_symlink(file));
        // A count of one shows that the name now belongs to a new file and no longer shares its
        // data with the victim.
        EXPECT_EQ(fs::hard_link_count(file), 1u);
        EXPECT_EQ(zbtest::readFile(file), content());
    }
}

// The partial itself is ordinary here and only the record is suspect. Each planted record must be
// ignored and cleared away, and the download must ask for the whole file.
TEST_F(ResumableDownloadTest, ARecordThatIsNotAPlainFileOfItsOwnIsDroppedAndTheDownloadStartsAfresh) {
    const fs::path elsewhere = dir.path() / "elsewhere.resume";
    const std::string record = file + ResumableDownload::kResumeSuffix;
    struct Planted {
        const char* what;
        std::function<void(const fs::path& at)> plant;
    };
    // Each would resume the partial from its end if it were read as a record.
    auto writeRecord = [this](const fs::path& path, const std::string& validator) {
        return foundation::PropertyList::writeFile(json{{"url", url("ok")}, {"validator", validator}}, path);
    };
    const Planted cases[] = {
        {"a link to a record",
         [&](const fs::path& at) {
             ASSERT_TRUE(writeRecord(elsewhere, "\"v1\"").hasValue());
             fs::create_symlink(elsewhere, at);
         }},
        {"a second name of a record",
         [&](const fs::path& at) {
             ASSERT_TRUE(writeRecord(elsewhere, "\"v1\"").hasValue());
             fs::create_hard_link(elsewhere, at);
         }},
        {"a record too big to be one",
         [&](const fs::path& at) {
             // The validator alone is as long as the limit, so with the address and the file
             // format around it the record is over it.
             ASSERT_TRUE(writeRecord(at, std::string(ResumableDownload::kMaxResumeRecordBytes, 'v')).hasValue());
         }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        // Opening a pipe for reading waits for a writer that never comes.
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(record);
        fs::remove(elsewhere);
        // No record is written with the partial, so the planted one is the only thing that could
        // let it continue.
        writePartial(400, std::nullopt);
        c.plant(record);
        auto heard = run("ok");
        ASSERT_FALSE(heard.names.empty());
        ASSERT_EQ(heard.names.back(), ResumableDownload::kDoneNotification);
        ASSERT_FALSE(rangesSent().empty());
        EXPECT_EQ(rangesSent().back(), "") << "the partial is not continued";
        EXPECT_EQ(zbtest::readFile(file), content());
        EXPECT_FALSE(fs::is_fifo(record) || fs::is_symlink(record)) << "nothing of the planted record is left";
        // Only the two link cases have a file elsewhere. It must still hold its validator, which
        // shows that removing the record did not empty or overwrite the file behind it.
        if (fs::exists(elsewhere)) EXPECT_NE(zbtest::readFile(elsewhere).find("\"v1\""), std::string::npos);
    }
}

}  // namespace
