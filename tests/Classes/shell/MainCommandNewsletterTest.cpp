// A headless run of `zibbo` on a fresh home against a loopback maker's server
// whose grid gives a newsletter address: three scripted taps on the head
// knock Zibbo down, the newsletter question follows, and a scripted YES and
// Send leave the subscription mail in the outbox.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using maincommand::finish;
using maincommand::MainCommandTest;
using maincommand::MakerServer;
using maincommand::start;

// The text of a base64 body (line breaks and padding skipped).
std::string fromBase64(const std::string& text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const auto at = digits.find(c);
        if (at == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(at);
        if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xff);
    }
    return out;
}

// The first part's body of a multipart mail.
std::string firstBody(const std::string& mail) {
    const auto start = mail.find("Content-Transfer-Encoding: base64\r\n\r\n");
    if (start == std::string::npos) return {};
    const auto from = start + 37;
    return fromBase64(mail.substr(from, mail.find("--", from) - from));
}

TEST_F(MainCommandTest, ThreeHeadTapsBringTheNewsletterQuestionAndYesSendsTheMail) {
    MakerServer maker([](const std::string& base) {
        return json{{"newsReportingUrl", base + "/report"},
                    {"subscriptionEmail", "letters@maker.example"},
                    {"subscriptionToken", "T0K3N"}};
    });
    const fs::path config = dir_.path() / "config.json";
    maker.writeConfig(config);
    const fs::path home = dir_.path() / "home";
    const fs::path outDir = dir_.path() / "out";
    const fs::path said = dir_.path() / "app.txt";
    // The microphone hears silence: Zibbo only listens.
    const fs::path silence = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(11025 * 27, 0);
    ASSERT_TRUE(audio::writeWav16(silence, quiet.data(), quiet.size(), 11025, 1).hasValue());
    EXPECT_EQ(finish(start({"--headless", "--fast", "--seconds", "26", "--home", home.string(), "--config",
                            config.string(), "--mic", silence.string(), "--speaker", (outDir / "answer.wav").string(),
                            "--touches", std::string(ZIBBO_RESOURCES) + "/newsletter.txt"},
                           said)),
              0)
        << zbtest::readFile(said);
    const std::string summary = zbtest::readFile(outDir / "summary.txt");
    EXPECT_NE(summary.find("touches: 8 of 8"), std::string::npos)
        << "OK, NO, three taps, YES, Send and the OK of \"Mail was sent.\"\n"
        << summary;
    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    EXPECT_GE(MakerServer::count(maker.log(), "POST /rest/fluffkins/v2/iPhone/"), 1) << "the grid was fetched";

    std::vector<fs::path> sent;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "Outbox", ec)) sent.push_back(e.path());
    ASSERT_EQ(sent.size(), 1u) << "Send put the subscription mail in the outbox\n" << summary;
    EXPECT_EQ(sent[0].extension(), ".eml");
    const std::string mail = zbtest::readFile(sent[0]);
    EXPECT_NE(mail.find("To: letters@maker.example"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Subject: I subscribe to Mewzie's Newsletter."), std::string::npos) << mail;
    const std::string body = firstBody(mail);
    EXPECT_NE(body.find("Subscription token: tknT0K3N"), std::string::npos) << "the token ends the body\n" << body;
    // The answer is on record, with the token: the question does not come back.
    const std::string letter = zbtest::readFile(home / "Documents" / "letter.txt");
    EXPECT_NE(letter.find("tknT0K3N"), std::string::npos) << letter;
}

}  // namespace

#endif
