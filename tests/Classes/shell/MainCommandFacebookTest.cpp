// Two headless runs on one home share a recording to Facebook, whose login
// leaves the app: the first lists the login page it would open in the
// browser and stops waiting for it; the second starts with the login's
// return URL, as the system launches the app from the browser, and resumes
// the share: the video goes to Facebook. And one run whose login's return
// comes from a later start while it runs, as the desktop hands it over.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/security/Keychain.h"
#include "support/FakeFacebookRenrenServices.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace {

namespace fs = std::filesystem;
using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::start;
using nlohmann::json;

// The example configuration with Facebook on the fake services and its app
// on the device, written to `path`; answers Facebook's app id.
std::string facebookConfig(const zbtest::FakeFacebookRenrenServices& fake, const fs::path& path) {
    json config = json::parse(zbtest::readFile(ZIBBO_CONFIG));
    for (const char* key : {"dialogBaseURL", "graphBaseURL", "siteBaseURL"}) config["facebook"][key] = fake.base();
    config["device"]["installedAppSchemes"] = json::array({"fb"});
    zbtest::writeFile(path, config.dump(2));
    return config["facebook"]["appId"].get<std::string>();
}

TEST_F(MainCommandTest, AFacebookShareWaitsForTheBrowsersLoginAndResumesInTheNextStart) {
    zbtest::FakeFacebookRenrenServices fake;
    fake.autoApprove = true;  // the login page answers with its redirect at once
    fake.start();
    const std::string appId = facebookConfig(fake, dir_.path() / "config.json");

    const fs::path home = dir_.path() / "home";
    const std::vector<std::string> env{std::string(security::Keychain::kFolderVariable) + "=" +
                                       (dir_.path() / "keychain").string()};
    const std::vector<std::string> common{"--headless", "--fast", "--home", home.string(), "--config",
                                          (dir_.path() / "config.json").string(), "--mic",
                                          std::string(ZIBBO_RESOURCES) + "/voice_sample.wav"};

    // The first start: record, share, Facebook, "Upload to Facebook".
    auto args = common;
    args.insert(args.end(), {"--seconds", "18", "--record", "6:11", "--export", (dir_.path() / "video").string(),
                             "--touches", std::string(ZIBBO_RESOURCES) + "/facebook.txt", "--snapshots",
                             (dir_.path() / "first" / "shots").string()});
    ASSERT_EQ(finish(start(args, dir_.path() / "first.txt", env)), 0) << zbtest::readFile(dir_.path() / "first.txt");
    const std::string first = zbtest::readFile(dir_.path() / "first" / "summary.txt");
    ASSERT_NE(first.find("touches: 4 of 4"), std::string::npos) << first;
    const fs::path listed = dir_.path() / "first" / "opened-urls.txt";
    ASSERT_NE(first.find("opened outside the app: 1 URL(s), listed in " + listed.string()), std::string::npos)
        << first;
    EXPECT_TRUE(fake.seen("/me/videos").empty()) << "nothing is posted before the login";

    // The browser: the login page answers with the return URL.
    std::string loginUrl = zbtest::readFile(listed);
    ASSERT_FALSE(loginUrl.empty());
    loginUrl.pop_back();  // the line's end
    ASSERT_EQ(loginUrl.rfind(fake.base() + "/dialog/oauth?", 0), 0u) << loginUrl;
    EXPECT_NE(loginUrl.find("redirect_uri=fb" + appId + "%3A%2F%2Fauthorize"), std::string::npos) << loginUrl;
    httplib::Client browser("127.0.0.1", fake.server.port);
    auto page = browser.Get(loginUrl.substr(fake.base().size()));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 302);
    const std::string returnUrl = page->get_header_value("Location");
    ASSERT_EQ(returnUrl.rfind("fb" + appId + "://authorize#access_token=" + fake.fbToken, 0), 0u) << returnUrl;

    // The second start, launched with the return.
    args = common;
    args.insert(args.end(), {"--seconds", "6", "--snapshots", (dir_.path() / "second" / "shots").string(),
                             "--open-url", returnUrl});
    ASSERT_EQ(finish(start(args, dir_.path() / "second.txt", env)), 0)
        << zbtest::readFile(dir_.path() / "second.txt");
    const std::string second = zbtest::readFile(dir_.path() / "second" / "summary.txt");
    EXPECT_NE(second.find("launch URL: fb" + appId + "://authorize (the rest left out): the return from the Facebook login"),
              std::string::npos)
        << second;
    for (const auto& said : {second, zbtest::readFile(dir_.path() / "second.txt")})
        EXPECT_EQ(said.find(fake.fbToken), std::string::npos) << "the token is never shown\n" << said;

    const auto posts = fake.seen("/me/videos");
    ASSERT_EQ(posts.size(), 1u) << "the saved share resumed";
    std::string posted;
    for (const auto& [part, type] : posts[0].contentTypes)
        if (type == "video/mp4") posted = posts[0].files.at(part);
    EXPECT_EQ(posted, zbtest::readFile(dir_.path() / "video" / "AR_Video.mp4")) << "the recording of the first start";
    EXPECT_EQ(posts[0].params.count("title"), 1u);
}

// The login's return handed to the instance whose login waits for it: the
// later start says the instance took it, and the share goes on there.
TEST_F(MainCommandTest, ALoginsReturnHandedToTheRunningInstanceIsTakenAndItsShareGoesOn) {
    zbtest::FakeFacebookRenrenServices fake;
    fake.autoApprove = true;
    fake.start();
    facebookConfig(fake, dir_.path() / "config.json");
    const fs::path home = dir_.path() / "home";
    const std::vector<std::string> env{std::string(security::Keychain::kFolderVariable) + "=" +
                                       (dir_.path() / "keychain").string()};
    const fs::path outDir = dir_.path() / "first";
    const fs::path said = dir_.path() / "first.txt";
    // On the real clock: the run waits for the return as long as it takes.
    const pid_t first = start({"--headless", "--seconds", "600", "--home", home.string(), "--config",
                               (dir_.path() / "config.json").string(), "--mic",
                               std::string(ZIBBO_RESOURCES) + "/voice_sample.wav", "--record", "6:11", "--export",
                               (dir_.path() / "video").string(), "--touches",
                               std::string(ZIBBO_RESOURCES) + "/facebook.txt", "--out", outDir.string()},
                              said, env);
    ASSERT_GT(first, 0);
    const fs::path listed = outDir / "opened-urls.txt";
    std::error_code ec;
    const bool loginListed = maincommand::waitWhileRunning(first, [&] { return fs::file_size(listed, ec) > 0 && !ec; });
    std::string returnUrl;
    if (loginListed) {
        std::string loginUrl = zbtest::readFile(listed);
        loginUrl = loginUrl.substr(0, loginUrl.find('\n'));
        httplib::Client browser("127.0.0.1", fake.server.port);
        if (auto page = browser.Get(loginUrl.substr(fake.base().size())); page && page->status == 302)
            returnUrl = page->get_header_value("Location");
    }
    int status = -1;
    const fs::path second = dir_.path() / "second.txt";
    if (!returnUrl.empty())
        status = finish(start({"--headless", "--home", home.string(), "--config",
                               (dir_.path() / "config.json").string(), "--open-url", returnUrl},
                              second, env));
    const bool posted =
        status == 0 && maincommand::waitWhileRunning(first, [&] { return !fake.seen("/me/videos").empty(); });
    ::kill(first, SIGTERM);
    finish(first);
    ASSERT_TRUE(loginListed) << zbtest::readFile(said);
    ASSERT_FALSE(returnUrl.empty()) << zbtest::readFile(listed);
    const std::string told = zbtest::readFile(second);
    EXPECT_EQ(status, 0) << told;
    EXPECT_NE(told.find("zibbo: the instance running on " + home.string() +
                        " took the URL: the return from the Facebook login went to the login waiting in it\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find(fake.fbToken), std::string::npos) << "the token is never shown\n" << told;
    EXPECT_TRUE(posted) << "the share waiting for the login goes on in the running instance";
}

}  // namespace

#endif
