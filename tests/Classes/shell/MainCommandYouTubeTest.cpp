// A headless run that records, opens sharing and uploads to YouTube against
// the video host's fake services: it signs in, checks the channel, uploads,
// reports the upload and ends on the link screen, whose mail carries the
// video's link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/security/Keychain.h"
#include "support/FakeYouTubeServices.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace {

namespace fs = std::filesystem;
using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;
using nlohmann::json;

// The example configuration with the video host and the REST host on the
// fake services.
std::string fakeConfig(const zbtest::FakeYouTubeServices& fake) {
    json config = json::parse(zbtest::readFile(ZIBBO_CONFIG));
    for (const char* key : {"oauthBaseURL", "apiBaseURL", "uploadBaseURL", "watchBaseURL", "mobileBaseURL"})
        config["youtube"][key] = fake.base();
    config["rest"]["primaryHost"] = fake.server.authority();
    return config.dump(2);
}

TEST_F(MainCommandTest, TappingYouTubeSignsInUploadsAndEndsOnTheLinkScreen) {
    zbtest::FakeYouTubeServices fake;
    fake.autoApprove = true;  // the sign-in page answers with the redirect at once
    // The grid carries the link mail's texts.
    const json grid = {{"sharingPromoText",
                        json::array({{{"name", "videoLink"},
                                      {"list", json::array({{{"id", "MAIL"}, {"text", "Zibbo on YouTube: %s"}},
                                                            {{"id", "MAILSUBJECT"}, {"text", "Zibbo"}}})}}})}};
    fake.server.server.Post(R"(/rest/fluffkins/v2/(iPhone|iPad)/)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(grid.dump(), "application/json");
    });
    fake.start();
    zbtest::writeFile(dir_.path() / "config.json", fakeConfig(fake));
    const fs::path home = dir_.path() / "home";
    const fs::path said = dir_.path() / "app.txt";
    // A keychain of its own: no session from an earlier run.
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "24", "--home", home.string(), "--config",
                            (dir_.path() / "config.json").string(), "--mic",
                            std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--record", "6:11", "--export",
                            (dir_.path() / "video").string(), "--touches",
                            std::string(ZIBBO_RESOURCES) + "/youtube.txt", "--snapshots",
                            (dir_.path() / "shots").string()},
                           said, {std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string()})),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(dir_.path() / "summary.txt");
    EXPECT_NE(summary.find("touches: 6 of 6"), std::string::npos)
        << "OK, NO, YouTube, Upload to YouTube, the link screen's Mail and Send were on show\n"
        << summary;

    // Sign-in with PKCE, the code exchange, the channel check, the upload
    // in two steps and its report, in this order.
    std::vector<std::string> paths;
    for (const auto& s : fake.seen())
        if (s.path.rfind("/rest/fluffkins/v2/", 0) != 0 && s.path.rfind("/rest/data/", 0) != 0)
            paths.push_back(s.method + " " + s.path);
    ASSERT_EQ(paths, (std::vector<std::string>{"GET /o/oauth2/auth", "POST /o/oauth2/token", "GET /youtube/v3/channels",
                                               "POST /upload/youtube/v3/videos", "PUT /upload/session/1",
                                               "POST /rest/fluffkins/v1/video/register-upload/YouTube/iPhone/kxzibbo/"}));
    EXPECT_EQ(fake.challengeMethod(), "S256");
    const auto put = fake.seen("/upload/session/");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].body, zbtest::readFile(dir_.path() / "video" / "AR_Video.mp4")) << "the exported video";
    // The app's keywords go as eleven tags.
    const auto created = fake.seen("/upload/youtube/v3/videos");
    ASSERT_EQ(created.size(), 1u);
    const json tags = json::parse(created[0].body)["snippet"]["tags"];
    ASSERT_EQ(tags.size(), 11u) << tags.dump();
    EXPECT_EQ(tags[0], "Zibbo");
    EXPECT_EQ(tags[10], "Vandrel Zibbo");
    for (const auto& tag : tags) EXPECT_EQ(tag.get<std::string>().find(','), std::string::npos) << tag;
    const auto report = fake.seen("/rest/fluffkins/v1/video/register-upload/");
    ASSERT_EQ(report.size(), 1u);
    ASSERT_TRUE(report[0].params.count("sig"));
    EXPECT_EQ(report[0].params.at("sig").size(), 40u) << "SHA-1 in hex";

    // The link screen's mail: the video's watch page.
    std::vector<fs::path> sent;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "Outbox", ec)) sent.push_back(e.path());
    ASSERT_EQ(sent.size(), 1u) << "Send put the link mail in the outbox";
    const std::string mail = maincommand::mailText(zbtest::readFile(sent[0]));
    EXPECT_NE(mail.find("Subject: Zibbo"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Zibbo on YouTube: " + fake.base() + "/watch?v=abc"), std::string::npos) << mail;
}

}  // namespace

#endif
