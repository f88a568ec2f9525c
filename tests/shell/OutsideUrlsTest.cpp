// The headless opener lists the URLs the app opens outside itself, afresh
// each run, in a file only its owner may read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Classes/shell/OutsideUrls.h"
#include "platform/foundation/Context.h"
#include "support/TestSupport.h"

namespace {

class OutsideUrlsTest : public testing::Test {
protected:
    // The opener finds its handler through the current context, which outlives a test; TearDown
    // takes it out again so that no later test writes to this list.
    void install(const std::shared_ptr<OutsideUrls>& urls) {
        foundation::Context::current().provide<net::ExternalURL::Handler>(urls);
    }
    void TearDown() override { foundation::Context::current().remove<net::ExternalURL::Handler>(); }
    zbtest::TempDir dir_;
};

TEST_F(OutsideUrlsTest, ARunListsWhatItOpensAfreshAndForItsOwnerAlone) {
    const auto file = dir_.path() / OutsideUrls::kFileName;
    // An old list that others may read tests two things at once: its line must go, and its mode
    // must be tightened, which a mode given at creation would not do for an existing file.
    zbtest::writeFile(file, "https://127.0.0.1/an-earlier-run\n");
    ::chmod(file.c_str(), 0644);
    auto urls = std::make_shared<OutsideUrls>(file);
    install(urls);
    EXPECT_TRUE(net::ExternalURL::open("http://127.0.0.1:8410/dialog/oauth?client_id=4242&state=s1"));
    EXPECT_TRUE(net::ExternalURL::open("mailto:someone@example.com"));
    // The list holds one URL per line, so a line break inside a URL would read as two entries.
    EXPECT_FALSE(net::ExternalURL::open("https://127.0.0.1/two\nlines")) << "never reaches the list";
    EXPECT_EQ(urls->count(), 2);
    EXPECT_EQ(zbtest::readFile(file), "http://127.0.0.1:8410/dialog/oauth?client_id=4242&state=s1\n"
                                      "mailto:someone@example.com\n");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OutsideUrlsTest, AnUnwritableListTakesNothingAndSaysWhy) {
    // The folder does not exist, so the file cannot be created. The failure shows as a false
    // answer from open, a count still at 0 and an error naming the path.
    auto urls = std::make_shared<OutsideUrls>(dir_.path() / "missing-folder" / OutsideUrls::kFileName);
    install(urls);
    EXPECT_FALSE(net::ExternalURL::open("https://127.0.0.1/page"));
    EXPECT_EQ(urls->count(), 0);
    EXPECT_NE(urls->error().find("missing-folder"), std::string::npos) << urls->error();
}

}  // namespace
