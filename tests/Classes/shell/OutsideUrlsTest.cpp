// The headless opener lists the URLs the app opens outside itself, afresh
// each run, in a file only its owner may read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Classes/shell/OutsideUrls.h"
#include "platform/foundation/Context.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks that URLs opened through net::ExternalURL end up in the list file of an OutsideUrls
// object, one per line. Each test puts such an object into the current foundation context as the
// handler, opens URLs through the static call, then looks at the file, the count or the error. The
// handler is shared state, so TearDown takes it out again, while the temporary folder still
// exists. The tests cover a leftover list, a list that cannot be created, and other things sitting
// at its name.
class OutsideUrlsTest : public testing::Test {
protected:
    void install(const std::shared_ptr<OutsideUrls>& urls) {
        foundation::Context::current().provide<net::ExternalURL::Handler>(urls);
    }
    void TearDown() override { foundation::Context::current().remove<net::ExternalURL::Handler>(); }
    zbtest::TempDir dir_;
};

TEST_F(OutsideUrlsTest, ARunListsWhatItOpensAfreshAndForItsOwnerAlone) {
    const auto file = dir_.path() / OutsideUrls::kFileName;
    // Old content and a wider mode are set up together, so the checks below show that neither
    // survives into the new run.
    zbtest::writeFile(file, "https://127.0.0.1/an-earlier-run\n");
    ::chmod(file.c_str(), 0644);
    auto urls = std::make_shared<OutsideUrls>(file);
    install(urls);
    EXPECT_TRUE(net::ExternalURL::open("http://127.0.0.1:8410/dialog/oauth?client_id=4242&state=s1"));
    EXPECT_TRUE(net::ExternalURL::open("mailto:someone@example.com"));
    // A line break inside a URL would make one entry read as two, so it is refused and the count
    // stays at 2.
    EXPECT_FALSE(net::ExternalURL::open("https://127.0.0.1/two\nlines")) << "never reaches the list";
    EXPECT_EQ(urls->count(), 2);
    EXPECT_EQ(zbtest::readFile(file), "http://127.0.0.1:8410/dialog/oauth?client_id=4242&state=s1\n"
                                      "mailto:someone@example.com\n");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OutsideUrlsTest, AnUnwritableListTakesNothingAndSaysWhy) {
    // A missing parent folder makes creation fail even for root, which permission bits would not.
    auto urls = std::make_shared<OutsideUrls>(dir_.path() / "missing-folder" / OutsideUrls::kFileName);
    install(urls);
    EXPECT_FALSE(net::ExternalURL::open("https://127.0.0.1/page"));
    EXPECT_EQ(urls->count(), 0);
    ASSERT_TRUE(urls->error());
    EXPECT_NE(urls->error()->message.find("missing-folder"), std::string::npos) << urls->error()->message;
}

TEST_F(OutsideUrlsTest, WhatIsPlantedAtTheListsNameIsReplacedNeverWrittenThrough) {
    const auto file = dir_.path() / OutsideUrls::kFileName;
    const auto victim = dir_.path() / "elsewhere.txt";
    struct Planted {
        const char* what;
        std::function<void()> plant;
    };
    int reader = -1;  // holds the pipe open: a write into it would not wait
    const Planted cases[] = {
        {"a second name of another file", [&] { fs::create_hard_link(victim, file); }},
        {"a link to another file", [&] { fs::create_symlink(victim, file); }},
        {"a pipe", [&] {
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
             // Without O_NONBLOCK this open would wait for a writer, and so would the later read.
             reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes only the name, so a link from the previous round goes and its target stays; on
        // the first round there is nothing to remove.
        fs::remove(file);
        zbtest::writeFile(victim, "another file's content\n");
        c.plant();
        auto urls = std::make_shared<OutsideUrls>(file);
        install(urls);
        EXPECT_TRUE(net::ExternalURL::open("http://127.0.0.1:8410/dialog/oauth?state=s1"))
            << urls->error().value_or(foundation::Error{}).message;
        // A second URL shows that the list grows within a run, rather than being started afresh at
        // each open.
        EXPECT_TRUE(net::ExternalURL::open("mailto:someone@example.com"))
            << urls->error().value_or(foundation::Error{}).message;
        if (reader >= 0) {
            char buffer[64];
            // An empty pipe reads as 0 without a writer and -1 with one; a positive count would
            // mean that bytes arrived.
            EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "nothing went into the pipe";
            ::close(reader);
            reader = -1;
        }
        EXPECT_EQ(zbtest::readFile(victim), "another file's content\n");
        struct stat st{};
        // lstat looks at the name itself; stat would follow a leftover link and report its target
        // as a plain file.
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        if (!S_ISREG(st.st_mode)) {
            ADD_FAILURE() << "not a plain file";  // and reading a pipe would wait
            continue;
        }
        // A hard link still shared with the victim would count 2.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(zbtest::readFile(file), "http://127.0.0.1:8410/dialog/oauth?state=s1\nmailto:someone@example.com\n");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"elsewhere.txt", OutsideUrls::kFileName})) << "no temporary file stays";

    // A folder at the name is not replaced.
    fs::remove(file);
    fs::create_directory(file);
    auto urls = std::make_shared<OutsideUrls>(file);
    install(urls);
    EXPECT_FALSE(net::ExternalURL::open("https://127.0.0.1/page"));
    ASSERT_TRUE(urls->error());
    EXPECT_NE(urls->error()->message.find(OutsideUrls::kFileName), std::string::npos) << urls->error()->message;
    EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
