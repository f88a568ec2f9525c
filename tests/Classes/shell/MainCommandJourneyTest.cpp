// Whole-app journeys through `zibbo`: every screen the character screen can
// open is opened by a scripted touch, closed again, and then a tap on the
// head must make the cat answer with the banner back on show. One table over
// one fixture: each row names the touch script, the maker's server it needs
// (a loopback fake started by the test) and what it opens; the summary's
// journal of the screens shown and closed, the banner and the answer to the
// last touch is the evidence. A row may also check what users notice on the
// way: when the journal saw a surface come and go, what the ad sandbox was
// asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MainCommandSupport.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "tools/ad-sandbox/AdSandbox.h"
#include "tools/ad-sandbox/MakerStandIn.h"

#ifdef ZIBBO_BIN

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using maincommand::finish;
using maincommand::journalOf;
using maincommand::JournalEvent;
using maincommand::MakerServer;
using maincommand::start;

// The first-start questions: the microphone explanation and child mode.
constexpr const char* kAnswerNo = "1.0 tap OK\n1.5 tap NO\n";
// ... answered YES, with the parental gate solved.
constexpr const char* kAnswerYes = "1.0 tap OK\n1.5 tap YES\n2.0 tap gate solve\n2.5 tap gate solve\n3.0 tap gate solve\n";

// The maker's grids the journeys need, on the server at `base`.
json newsAndGridGrid(const std::string& base) {
    return {{"gridHtmlUrl", base + "/grid/index.html"},
            {"newsReportingUrl", base + "/report"},
            {"appGroups", json::array({{{"id", "g1"},
                                        {"appGroupItems", json::array({{{"friendId", "kxzibbo"},
                                                                        {"position", "1"},
                                                                        {"gridButtonUrl", base + "/icons/gridbutton60.png"}}})}}})},
            {"news", maincommand::newsItem(base)}};
}

// The apps grid and its button's icon, nothing else.
json appsGridGrid(const std::string& base) {
    json grid = newsAndGridGrid(base);
    grid.erase("news");
    return grid;
}

// The apps grid and the shop, whose pages nothing answers.
json unreachablePagesGrid(const std::string& base) {
    json grid = appsGridGrid(base);
    const std::string gone = "http://127.0.0.1:" + std::to_string(zbtest::closedLoopbackPort());
    grid["gridHtmlUrl"] = gone + "/grid/index.html";
    grid["buttonShopUrl"] = gone + "/grid/shop.html";
    grid["infoShopUrl"] = base + "/grid/toys.html";
    return grid;
}

json newsletterGrid(const std::string& base) {
    return {{"newsReportingUrl", base + "/report"},
            {"subscriptionEmail", "letters@maker.example"},
            {"subscriptionToken", "T0K3N"}};
}

json rateGrid(const std::string& base) {
    return {{"newsReportingUrl", base + "/report"}, {"rateAppUrl", base + "/review/%@"}};
}

json galleryGrid(const std::string& base) {
    return {{"newsReportingUrl", base + "/report"}, {"videoGalleryHtmlUrl", base + "/gallery/gallery.zip"}};
}

// Banners and interstitials from the sandbox, an interstitial at most every
// 30 s.
json interstitialGrid() {
    return {{"adProviderPriority", json::array({"admob"})},
            {"fullPageAdProviders", json::array({"admob"})},
            {"adFullScreenTimespan", "30"},
            {"adLoadTimeout", "10"}};
}

// A zip archive holding one file, stored as it is.
std::string storedZip(const std::string& name, const std::string& content) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : content) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string out;
    auto u16 = [&out](unsigned v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto nameSize = static_cast<unsigned>(name.size());
    u32(0x04034b50); u16(20); u16(0); u16(0); u16(0); u16(0x21); u32(crc); u32(size); u32(size);
    u16(nameSize); u16(0);
    out += name + content;
    const auto central = static_cast<std::uint32_t>(out.size());
    u32(0x02014b50); u16(20); u16(20); u16(0); u16(0); u16(0); u16(0x21); u32(crc); u32(size); u32(size);
    u16(nameSize); u16(0); u16(0); u16(0); u16(0); u32(0); u32(0);
    out += name;
    const auto centralSize = static_cast<std::uint32_t>(out.size()) - central;
    u32(0x06054b50); u16(0); u16(0); u16(1); u16(1); u32(centralSize); u32(central); u16(0);
    return out;
}

// The gallery's page in its container, and its (empty) list of videos.
std::map<std::string, MakerServer::File> galleryFiles() {
    return {{"/gallery/gallery.zip",
             {storedZip("index.html", "<html><body><h1>gallery</h1></body></html>"), "application/zip"}},
            {"/rest/video-gallery/v1/videos/", {"{}", "application/json"}}};
}

// What a run left to look at: its summary and, with the ad sandbox, what
// the sandbox was asked.
struct JourneyRun {
    const std::string& summary;
    const adsandbox::AdSandbox* sandbox = nullptr;
    // The links the run would have opened in the browser.
    std::string openedUrls = {};
    // The run's --out folder, its snapshots and the app home.
    fs::path out = {};
    fs::path shots = {};
    fs::path home = {};
};

// The mean brightness (0 to 1) of a window snapshot, every other pixel.
double brightness(const fs::path& shot) {
    auto image = ui::Image::withContentsOfFile(shot);
    if (!image) return 0;
    double sum = 0;
    int all = 0;
    for (int y = 0; y < image->pixelHeight(); y += 2)
        for (int x = 0; x < image->pixelWidth(); x += 2) {
            const ui::Color c = image->pixelAt(x, y);
            sum += (c.r + c.g + c.b) / 3;
            ++all;
        }
    return all ? sum / all : 0;
}

// When the page of `page` showed and closed in a run's journal.
std::pair<std::optional<double>, std::optional<double>> shownAndClosed(const std::string& summary,
                                                                        const std::string& page) {
    std::optional<double> shown, closed;
    for (const auto& e : journalOf(summary)) {
        if (e.what != page) continue;
        if (e.shown && !shown) shown = e.at;
        if (!e.shown && shown && !closed) closed = e.at;
    }
    return {shown, closed};
}

// From the picture on show at `from` app seconds to the first one taken at
// or after `to`, none is darker than a loading web page (the empty page under
// the spinner's 70 % black shade) by more than the trace of the spinner's
// spokes: a page that opens over the cat and closes again passes no darker
// picture on its way, no near-black flash.
void expectNoPictureDarkerThanALoadingPage(const fs::path& shots, double from, double to) {
    std::vector<maincommand::ShotFile> frames;
    for (const auto& shot : maincommand::snapshots(shots)) {
        if (shot.at <= from) frames.assign(1, shot);
        else frames.push_back(shot);
        if (shot.at >= to) break;
    }
    ASSERT_GE(frames.size(), 3u) << "the run drew too few pictures to judge";
    constexpr double kLoadingPage = 0.3, kTrace = 0.05;
    for (const auto& f : frames)
        EXPECT_GE(brightness(f.path), kLoadingPage - kTrace) << "a dark picture: " << f.path.filename().string();
}

// Banners from the sandbox every 11 s, no interstitials.
json bannerGrid() {
    return {{"adProviderPriority", json::array({"admob"})}, {"adRefreshInterval", "11"}, {"adLoadTimeout", "5"}};
}

// The sandbox's banner requests (the interstitial ones name their kind).
int bannerRequests(const adsandbox::AdSandbox& sandbox) {
    int n = 0;
    for (const auto& [family, bodies] : sandbox.requests())
        for (const auto& body : bodies) n += body.is_object() && !body.contains("kind");
    return n;
}

// The info panel is up from 8 s to 40 s: the banner under it asks for no ad
// then (one request before it, one when it closes; one every 11 s would be
// four or more).
void noBannerRefreshUnderThePanel(const JourneyRun& run) {
    ASSERT_TRUE(run.sandbox);
    const int asked = bannerRequests(*run.sandbox);
    EXPECT_GE(asked, 2) << "a banner before the panel and one after it";
    EXPECT_LE(asked, 2) << "no banner refresh while the panel covered it\n" << run.summary;
}

// Every network fills, every interstitial then fails to present.
json interstitialCannotBePresentedScript() {
    return {{"*", json::array({{{"result", "fill"}, {"present", "fail"}}})}};
}

// The interstitial was there to show (the sandbox filled it) and nothing of
// it ever showed; the tap right after the sharing screen was answered (the
// row's last touch).
void interstitialNeverCoveredTheCat(const JourneyRun& run) {
    ASSERT_TRUE(run.sandbox);
    int interstitials = 0;
    for (const auto& [family, bodies] : run.sandbox->requests())
        for (const auto& body : bodies) interstitials += body.is_object() && body.value("kind", "") == "interstitial";
    EXPECT_GE(interstitials, 1) << "an interstitial was loaded\n" << run.summary;
    for (const auto& e : journalOf(run.summary)) EXPECT_NE(e.what, "InterstitialScreen") << run.summary;
}

// Each touch outside the bubble (at 11 s and 13 s) closes it there and then,
// all of it: the info button opens it again in between (at 12 s).
void bubbleClosedByTheTouchOutside(const JourneyRun& run) {
    std::vector<JournalEvent> bubble;
    for (const auto& e : journalOf(run.summary))
        if (e.what == "KxChildModeBubble") bubble.push_back(e);
    ASSERT_EQ(bubble.size(), 4u) << "shown, closed, shown again, closed again\n" << run.summary;
    const double touchesOutside[] = {11.0, 13.0};
    for (int k = 0; k < 2; ++k) {
        const JournalEvent& closed = bubble[2 * k + 1];
        EXPECT_FALSE(closed.shown);
        EXPECT_GE(closed.at, touchesOutside[k]);
        EXPECT_LT(closed.at, touchesOutside[k] + 0.3) << "closed by the touch outside\n" << run.summary;
    }
    EXPECT_TRUE(bubble[2].shown);
    EXPECT_GE(bubble[2].at, 12.0) << "the info button opens it again\n" << run.summary;
}

// A page that cannot be loaded closes by itself and says so once: one
// "Sorry, the page cannot be loaded." over the cat, shown after the page has
// gone (not under it, covered, and shown again), and closed by the tap on it.
void oneMessageAfterThePageWent(const JourneyRun& run, const char* page) {
    std::optional<double> pageClosed;
    std::vector<JournalEvent> message;
    for (const auto& e : journalOf(run.summary)) {
        if (e.what == page && !e.shown && !pageClosed) pageClosed = e.at;
        if (e.what == "KxTapAlertView") message.push_back(e);
    }
    ASSERT_TRUE(pageClosed) << run.summary;
    ASSERT_EQ(message.size(), 2u) << "shown once, closed once\n" << run.summary;
    EXPECT_TRUE(message[0].shown);
    EXPECT_GE(message[0].at, *pageClosed) << "over the cat, once the page has gone\n" << run.summary;
    EXPECT_FALSE(message[1].shown);
}
void oneMessageAfterTheGridWent(const JourneyRun& run) { oneMessageAfterThePageWent(run, "KxHTMLAppsGridViewController"); }
// ... and it comes and goes through no picture darker than its loading page.
void theFailedGridGoesWithoutADarkPicture(const JourneyRun& run) {
    oneMessageAfterTheGridWent(run);
    const auto [shown, closed] = shownAndClosed(run.summary, "KxHTMLAppsGridViewController");
    ASSERT_TRUE(shown && closed) << run.summary;
    expectNoPictureDarkerThanALoadingPage(run.shots, *shown, *closed);
}
void oneMessageAfterTheShopWent(const JourneyRun& run) {
    oneMessageAfterThePageWent(run, "KxHTMLStoreAdAppsGridViewController");
}

// The maker's stand-in's own choices.
constexpr adsandbox::MakerStandIn::Choices kStandIn{};
constexpr adsandbox::MakerStandIn::Choices kStandInWithTheAgeGate{.ageGate = true};
constexpr adsandbox::MakerStandIn::Choices kStandInWithTheVideoNews{.videoNews = true};

// A tap on the video news opened the news item's link in the browser.
void theVideoOpenedTheNewsLink(const JourneyRun& run) {
    EXPECT_NE(run.openedUrls.find("https://store.example/mewzie"), std::string::npos) << run.openedUrls << run.summary;
}

// The age gate's privacy link opened the maker's privacy page in the
// browser, and its OK, for a user of 18, went on to the mail sheet.
void theGateLedToThePrivacyPageAndTheMailSheet(const JourneyRun& run) {
    EXPECT_NE(run.openedUrls.find("/privacy/"), std::string::npos) << run.openedUrls << run.summary;
    std::optional<double> gateClosed, sheetShown;
    for (const auto& e : journalOf(run.summary)) {
        if (e.what == "SharingAgeScreeningView" && !e.shown && !gateClosed) gateClosed = e.at;
        if (e.what == "MailComposeViewController" && e.shown && !sheetShown) sheetShown = e.at;
    }
    ASSERT_TRUE(gateClosed && sheetShown) << run.summary;
    EXPECT_GE(*sheetShown, *gateClosed) << run.summary;
}

// The mails in the home's outbox.
std::vector<std::string> outboxMails(const fs::path& home) {
    std::vector<std::string> mails;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home / "Outbox", ec))
        if (e.path().extension() == ".eml") mails.push_back(zbtest::readFile(e.path()));
    return mails;
}

// The text of a mail's first part, sent in base64.
std::string firstPartText(const std::string& mail) {
    const std::string mark = "Content-Transfer-Encoding: base64\r\n\r\n";
    const auto from = mail.find(mark);
    if (from == std::string::npos) return {};
    const auto start = from + mark.size();
    const auto end = mail.find("\r\n--", start);
    return foundation::base64Decode(mail.substr(start, end - start), {.skipped = "\r\n"}).value_or("");
}

// YES and Send: the subscription mail to the stand-in's address, with its
// subject and its body ended by the token; the answer is on record.
void subscriptionMailFromTheStandIn(const JourneyRun& run) {
    const auto mails = outboxMails(run.home);
    ASSERT_EQ(mails.size(), 1u) << run.summary;
    EXPECT_NE(mails[0].find("To: newsletter@maker.example\r\n"), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("Subject: Zibbo's newsletter, please\r\n"), std::string::npos) << mails[0];
    const std::string body = firstPartText(mails[0]);
    EXPECT_EQ(body, "Please send me news of Zibbo and his friends.\n\nSubscription token: tknZIBBO-STANDIN") << body;
    EXPECT_NE(zbtest::readFile(run.home / "Documents" / "letter.txt").find("tknZIBBO-STANDIN"), std::string::npos);
}

// Five stars and RATE open the stand-in's review page for the app's id.
void reviewPageOpened(const JourneyRun& run) {
    const std::string& urls = run.openedUrls;
    EXPECT_EQ(urls.rfind("http://127.0.0.1:", 0), 0u) << urls;
    EXPECT_NE(urls.find("/review/index.html?id="), std::string::npos) << urls;
    EXPECT_EQ(urls.find("%@"), std::string::npos) << "the id takes the template's place\n" << urls;
}

// The sharing screen's mail carries the stand-in's subject and message.
void sharingTextsInTheMail(const JourneyRun& run) {
    const auto mails = outboxMails(run.home);
    ASSERT_EQ(mails.size(), 1u) << run.summary;
    EXPECT_NE(mails[0].find("Subject: Look what Zibbo said\r\n"), std::string::npos) << mails[0];
    EXPECT_EQ(firstPartText(mails[0]), "Zibbo, the talking cat, answered me. The video is attached.");
}

// Whether a snapshot pixel is the blue of the app's icon.
bool iconBlue(const ui::Color& c) { return c.b > 0.75 && c.r < 0.55 && c.g > 0.4 && c.g < 0.85; }

// The banner's caption opens the stand-in's update page; while it was on
// show it carried the app's icon (a blue square with the cat's face) at its
// left, which is all the banner's orange without it, with its corners
// rounded off.
void updatePageOpenedAndTheIconShown(const JourneyRun& run) {
    const std::string& urls = run.openedUrls;
    EXPECT_EQ(urls.rfind("http://127.0.0.1:", 0), 0u) << urls;
    EXPECT_NE(urls.find("/update/index.html\n"), std::string::npos) << urls;
    // The banner (300 x 100 points) stands centred at the top, under the ad
    // banner (50 points) when one is on show; the icon 17 points in from its
    // left, 15 points down. Every other pixel of the icon's upper half.
    int most = 0;
    ui::ImagePtr best;
    double bestTop = 0;
    for (const auto& shot : maincommand::snapshots(run.out / "shots")) {
        auto image = ui::Image::withContentsOfFile(shot.path);
        if (!image) continue;
        const double scale = image->pixelWidth() / 320.0;
        for (double top : {0.0, 50.0}) {
            // The banner's own orange right of the icon tells where it stands.
            const ui::Color beside = image->pixelAt(int((10 + 12) * scale), int((top + 90) * scale));
            if (!(beside.r > 0.8 && beside.g > 0.35 && beside.g < 0.75 && beside.b < 0.4)) continue;
            int blue = 0;
            for (int y = int((top + 17) * scale); y < int((top + 35) * scale); y += 2)
                for (int x = int(29 * scale); x < int(75 * scale); x += 2) blue += iconBlue(image->pixelAt(x, y));
            if (blue > most) {
                most = blue;
                best = image;
                bestTop = top;
            }
        }
    }
    ASSERT_GT(most, 40) << "the icon's blue on the banner";
    // The icon's square (50 points at 27, top + 15): blue along its edges,
    // the banner's orange in its corners.
    const double scale = best->pixelWidth() / 320.0;
    auto iconPixel = [&](double x, double y) { return best->pixelAt(int((27 + x) * scale), int((bestTop + 15 + y) * scale)); };
    for (auto [x, y] : {std::pair{3.0, 25.0}, std::pair{47.0, 25.0}, std::pair{25.0, 2.0}})
        EXPECT_TRUE(iconBlue(iconPixel(x, y))) << x << " " << y;
    for (auto [x, y] : {std::pair{1.0, 1.0}, std::pair{48.5, 1.0}, std::pair{1.0, 48.5}, std::pair{48.5, 48.5}})
        EXPECT_FALSE(iconBlue(iconPixel(x, y))) << "a rounded corner at " << x << " " << y;
}

struct Journey {
    const char* name;
    // The screen or panel the journey opens, as the summary names it, and
    // the app second after which it opens (the first-start questions come
    // before in popups of their own).
    const char* opens;
    double after = 0;
    // The touches after the first-start questions; the last one taps the head.
    const char* touches;
    int seconds;
    // The first-start answers (kAnswerNo, kAnswerYes).
    const char* firstStart = kAnswerNo;
    // The maker's grid, when the journey needs the maker's server.
    MakerServer::GridMaker grid = nullptr;
    std::map<std::string, MakerServer::File> (*files)() = nullptr;
    // The ad sandbox in place of the maker's server and the ad networks,
    // with this grid.
    json (*adGrid)() = nullptr;
    // A first run on the same home (its grid is then the cached one).
    bool afterFirstRun = false;
    std::vector<std::string> args = {};
    // A first run on the same home that reaches no server (no grid yet).
    bool firstRunOffline = false;
    // The sandbox's script of the ad networks (default: every one fills).
    json (*adScript)() = nullptr;
    // The maker's stand-in (scripts/serve-maker) with these choices, in
    // place of the maker's server and the ad networks.
    const adsandbox::MakerStandIn::Choices* standIn = nullptr;
    // After the first run, a second one that shows the news the first one
    // fetched and closes it.
    bool afterNewsRun = false;
    // A touch script among the app's resources, as the README gives it, in
    // place of the first-start answers; the touches follow it.
    const char* script = nullptr;
    // What users notice on the way, checked after the run.
    void (*onTheWay)(const JourneyRun& run) = nullptr;
};

void PrintTo(const Journey& j, std::ostream* os) { *os << j.name; }

const Journey kJourneys[] = {
    {.name = "InfoScreen",
     .opens = "KxAboutViewController",
     .touches = "8.0 tap info\n11.0 tap close\n14.0 tap head\n",
     .seconds = 16},
    {.name = "SharingAfterARecording",
     .opens = "KxSharingViewController",
     .touches = "13.0 tap close\n16.0 tap head\n",
     .seconds = 18,
     .args = {"--record", "6:11"}},
    {.name = "PromoPlayer",
     .opens = "KxMoviePlayerViewController",
     .touches = "8.0 tap movie\n12.0 tap close\n15.0 tap head\n",
     .seconds = 17},
    {.name = "NewsPage",
     .opens = "KxHTMLNewsViewController",
     .touches = "5.0 tap close\n8.0 tap head\n",
     .seconds = 10,
     .firstStart = "",
     .grid = newsAndGridGrid,
     .afterFirstRun = true},
    {.name = "AppsGrid",
     .opens = "KxHTMLAppsGridViewController",
     .touches = "5.0 tap close\n7.0 tap grid\n10.0 tap close\n13.0 tap head\n",
     .seconds = 15,
     .firstStart = "",
     .grid = newsAndGridGrid,
     .afterFirstRun = true},
    {.name = "Gallery",
     .opens = "KxMediaGalleryViewController",
     .touches = "8.0 tap video\n11.0 tap close\n14.0 tap head\n",
     .seconds = 16,
     .grid = galleryGrid,
     .files = galleryFiles},
    {.name = "Newsletter",
     .opens = "KxAlertPopupDialog",
     .after = 12,
     .touches = "10.0 tap head\n11.0 tap head\n12.0 tap head\n19.0 tap NO\n22.0 tap head\n",
     .seconds = 24,
     .grid = newsletterGrid},
    {.name = "RateDialogAfterSharing",
     .opens = "KxRateThisAppView",
     .touches = "13.0 tap Photos\n16.5 tap 295 108\n18.0 tap close\n21.0 tap head\n",
     .seconds = 23,
     .grid = rateGrid,
     .args = {"--record", "6:11", "--export", "video"}},
    {.name = "InterstitialAfterTheSharingScreen",
     .opens = "InterstitialScreen",
     .touches = "13.0 tap close\n15.0 tap X\n18.0 tap head\n",
     .seconds = 22,
     .adGrid = interstitialGrid,
     .args = {"--record", "6:11"}},
    {.name = "ChildModeGateIn",
     .opens = "KxParentalGateView",
     // The tap on info closes the child-mode instructions.
     .touches = "8.0 tap info\n10.0 tap head\n",
     .seconds = 12,
     .firstStart = kAnswerYes},
    // A touch outside closes the bubble; the info button opens it again.
    {.name = "ChildModeBubble",
     .opens = "KxChildModeBubble",
     .touches = "8.0 tap info\n9.0 tap info\n11.0 tap 160 400\n12.0 tap info\n13.0 tap 160 400\n15.5 tap head\n",
     .seconds = 17,
     .firstStart = kAnswerYes,
     .onTheWay = bubbleClosedByTheTouchOutside},
    // The bubble's switch asks the gate before child mode goes off.
    {.name = "ChildModeGateOut",
     .opens = "KxParentalGateView",
     .after = 9,
     .touches = "8.0 tap info\n9.0 tap info\n10.0 tap 228 80\n11.0 tap gate solve\n11.5 tap gate solve\n"
                "12.0 tap gate solve\n15.0 tap head\n",
     .seconds = 17,
     .firstStart = kAnswerYes},
    // The first run reached no server; the grid that the second run
    // receives brings the grid button in that run.
    {.name = "AppsGridInTheRunThatReceivesIt",
     .opens = "KxHTMLAppsGridViewController",
     .touches = "7.0 tap grid\n10.0 tap close\n13.0 tap head\n",
     .seconds = 15,
     .firstStart = "",
     .grid = appsGridGrid,
     .firstRunOffline = true},
    // The grid and the shop whose pages cannot be loaded: the tap on the
    // message closes it. (The failure comes on the real clock, however far
    // a fast run's app time has gone meanwhile: the tap waits for the
    // message.)
    {.name = "AppsGridThatCannotBeLoaded",
     .opens = "KxHTMLAppsGridViewController",
     .touches = "7.0 tap grid\n+1 tap Sorry, the page cannot be loaded.\n+2 tap head\n",
     .seconds = 22,
     .grid = unreachablePagesGrid,
     .onTheWay = theFailedGridGoesWithoutADarkPicture},
    {.name = "ShopThatCannotBeLoaded",
     .opens = "KxHTMLStoreAdAppsGridViewController",
     .touches = "7.0 tap shop\n+1 tap Sorry, the page cannot be loaded.\n+2 tap head\n",
     .seconds = 22,
     .grid = unreachablePagesGrid,
     .onTheWay = oneMessageAfterTheShopWent},
    {.name = "BannerRestsUnderTheInfoScreen",
     .opens = "KxAboutViewController",
     .touches = "8.0 tap info\n40.0 tap close\n43.0 tap head\n",
     .seconds = 45,
     .adGrid = bannerGrid,
     .onTheWay = noBannerRefreshUnderThePanel},
    // The interstitial after the sharing screen fills but cannot be
    // presented: the cat answers a tap at once.
    {.name = "InterstitialThatCannotBePresented",
     .opens = "KxSharingViewController",
     .touches = "13.0 tap close\n13.5 tap head\n",
     .seconds = 16,
     .adGrid = interstitialGrid,
     .args = {"--record", "6:11"},
     .adScript = interstitialCannotBePresentedScript,
     .onTheWay = interstitialNeverCoveredTheCat},
    // The stand-in's premium ad wants the drink: the glass brings it over
    // the cat until it goes by itself (the README's script).
    {.name = "PremiumAdAtTheDrink",
     .opens = "KxMoPubTransparentAdView",
     .touches = "",
     .seconds = 20,
     .standIn = &kStandIn,
     .script = "premium-ad.txt"},
    // The year of birth, 18 years back, before the mail sheet; the sharing
    // screen's close brings the stand-in's interstitial (the README's
    // script).
    {.name = "AgeGateBeforeSharing",
     .opens = "SharingAgeScreeningView",
     .touches = "",
     .seconds = 26,
     .args = {"--record", "6:11", "--export", "video"},
     .standIn = &kStandInWithTheAgeGate,
     .script = "age-gate.txt",
     .onTheWay = theGateLedToThePrivacyPageAndTheMailSheet},
    // The video news of the first run shows at the start of the second; a
    // tap on the video opens its link and closes it (the README's script).
    {.name = "VideoNews",
     .opens = "KxVideoNewsViewController",
     .touches = "",
     .seconds = 10,
     .firstStart = "",
     .afterFirstRun = true,
     .standIn = &kStandInWithTheVideoNews,
     .script = "video-news.txt",
     .onTheWay = theVideoOpenedTheNewsLink},
    // The maker's stand-in's grid: each screen it turns on, used by its
    // main button.
    {.name = "NewsletterFromTheStandIn",
     .opens = "KxAlertPopupDialog",
     .after = 12,
     .touches = "26.0 tap head\n",
     .seconds = 28,
     .standIn = &kStandIn,
     .script = "newsletter.txt",
     .onTheWay = subscriptionMailFromTheStandIn},
    // The script's own recording; the fifth star, OK and RATE; the sharing
    // screen then closes and its interstitial with it.
    {.name = "RateDialogFromTheStandIn",
     .opens = "KxRateThisAppView",
     .touches = "+2.0 tap head\n",
     .seconds = 40,
     .standIn = &kStandIn,
     .script = "rate.txt",
     .onTheWay = reviewPageOpened},
    // The grid arrives during the first-start questions in the first run and
    // under the news in the second: the banner comes in the third.
    {.name = "UpdateBannerFromTheStandIn",
     .opens = "KxUpdateAppBanner",
     .touches = "6.0 tap head\n",
     .seconds = 8,
     .afterFirstRun = true,
     .standIn = &kStandIn,
     .afterNewsRun = true,
     .script = "update.txt",
     .onTheWay = updatePageOpenedAndTheIconShown},
    // Mail and Send; the rate dialog that follows the sent mail is closed,
    // then the sharing screen and its interstitial.
    {.name = "SharingTextsFromTheStandIn",
     .opens = "MailComposeViewController",
     .touches = "26.0 tap head\n",
     .seconds = 28,
     .args = {"--record", "6:11", "--export", "video"},
     .standIn = &kStandIn,
     .script = "share-mail.txt",
     .onTheWay = sharingTextsInTheMail},
};

class MainCommandJourneyTest : public testing::TestWithParam<Journey> {
protected:
    // Runs zibbo on the row's home for `seconds` with `touches`; answers the
    // summary.
    std::string run(const std::string& name, const std::string& touches, int seconds,
                    const std::vector<std::string>& extra) {
        const fs::path out = dir_.path() / name;
        fs::create_directories(out);
        zbtest::writeFile(out / "touches.txt", touches);
        std::vector<std::string> args{"--headless", "--fast", "--seconds", std::to_string(seconds), "--home",
                                      (dir_.path() / "home").string(), "--config", config_.string(), "--mic",
                                      silence_.string(), "--out", out.string(), "--snapshots",
                                      (out / "shots").string(), "--touches", (out / "touches.txt").string()};
        for (const auto& a : extra) args.push_back(a == "video" ? (out / "video").string() : a);
        const fs::path said = out / "app.txt";
        const int status = finish(start(args, said,
                                        {std::string(security::Keychain::kFolderVariable) + "=" +
                                             (dir_.path() / "keychain").string(),
                                         "XDG_PICTURES_DIR=" + (dir_.path() / "pictures").string()}));
        EXPECT_EQ(status, 0) << zbtest::readFile(said);
        return zbtest::readFile(out / "summary.txt");
    }

    zbtest::TempDir dir_;
    fs::path config_ = ZIBBO_CONFIG;
    fs::path silence_;
};

TEST_P(MainCommandJourneyTest, OpensClosesAndTheCatAnswersATapWithTheBannerBack) {
    const Journey& j = GetParam();
    // The microphone hears silence: Zibbo only listens.
    silence_ = dir_.path() / "silence.wav";
    const std::vector<std::int16_t> quiet(static_cast<size_t>(11025 * (j.seconds + 1)), 0);
    ASSERT_TRUE(audio::writeWav16(silence_, quiet.data(), quiet.size(), 11025, 1).hasValue());
    fs::create_directories(dir_.path() / "pictures");
    std::unique_ptr<MakerServer> maker;
    if (j.grid) {
        maker = std::make_unique<MakerServer>(j.grid, j.files ? j.files() : std::map<std::string, MakerServer::File>{});
        config_ = dir_.path() / "config.json";
        maker->writeConfig(config_);
    }
    std::unique_ptr<adsandbox::AdSandbox> sandbox;
    if (j.adGrid) {
        sandbox = std::make_unique<adsandbox::AdSandbox>(j.adScript ? j.adScript() : adsandbox::AdSandbox::defaultScript());
        sandbox->setGrid(j.adGrid());
        ASSERT_TRUE(sandbox->start());
        config_ = dir_.path() / "config.json";
        zbtest::writeFile(config_, maincommand::sandboxConfig(sandbox->port()));
    }
    std::unique_ptr<adsandbox::MakerStandIn> standIn;
    if (j.standIn) {
        standIn = std::make_unique<adsandbox::MakerStandIn>(zbtest::binaryDir() / "maker-standin", *j.standIn);
        ASSERT_EQ(standIn->open(0), "");
        standIn->serve();
        config_ = dir_.path() / "config.json";
        zbtest::writeFile(config_, standIn->configuration(json::parse(zbtest::readFile(ZIBBO_CONFIG))).dump(2));
    }
    if (j.firstRunOffline) {
        const fs::path reachable = config_;
        config_ = dir_.path() / "offline.json";
        json offline = json::parse(zbtest::readFile(ZIBBO_CONFIG));
        for (const char* host : {"primaryHost", "fallbackHost", "developmentHost"}) offline["rest"][host] = "127.0.0.1:1";
        zbtest::writeFile(config_, offline.dump(2));
        const std::string first = run("offline", kAnswerNo, 6, {});
        ASSERT_NE(first.find("launch: done"), std::string::npos) << first;
        config_ = reachable;
    }
    if (j.afterFirstRun) {
        const std::string first = run("first", kAnswerNo, 10, {});
        ASSERT_NE(first.find("launch: done"), std::string::npos) << first;
    }
    if (j.afterNewsRun) {
        const std::string news = run("news", "5.0 tap close\n", 8, {});
        ASSERT_NE(news.find("closed KxHTMLNewsViewController"), std::string::npos) << news;
    }
    // The README's script, or the first-start answers; the touches follow.
    const std::string touches =
        (j.script ? zbtest::readFile(fs::path(ZIBBO_RESOURCES) / j.script) : std::string(j.firstStart)) + j.touches;
    ASSERT_FALSE(touches.empty()) << j.name;
    const std::string summary = run("journey", touches, j.seconds, j.args);

    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    std::optional<double> shown, closed;
    for (const auto& e : journalOf(summary)) {
        if (e.what != j.opens) continue;
        if (!shown && e.shown && e.at >= j.after) shown = e.at;
        else if (shown && !closed && !e.shown) closed = e.at;
    }
    ASSERT_TRUE(shown) << j.opens << " never showed\n" << summary;
    EXPECT_TRUE(closed) << j.opens << " never closed\n" << summary;
    EXPECT_NE(summary.find("on show at the end: the character screen\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("banner: on show\n"), std::string::npos) << summary;
    // A tap on the head: the slap.
    const auto last = summary.find("last touch: the script's \"head\" at ");
    ASSERT_NE(last, std::string::npos) << summary;
    EXPECT_NE(summary.find("answered by the animation \"knockout\"", last), std::string::npos) << summary;
    if (j.onTheWay) {
        const fs::path out = dir_.path() / "journey";
        j.onTheWay({summary, sandbox.get(), zbtest::readFile(out / "opened-urls.txt"), out, out / "shots",
                    dir_.path() / "home"});
    }
}

// The share of a window snapshot's pixels (every other one) that are near
// white: an empty web page in the picture.
double whiteShare(const fs::path& shot) {
    auto image = ui::Image::withContentsOfFile(shot);
    if (!image) return 0;
    int white = 0, all = 0;
    for (int y = 0; y < image->pixelHeight(); y += 2)
        for (int x = 0; x < image->pixelWidth(); x += 2) {
            const ui::Color c = image->pixelAt(x, y);
            white += c.r > 0.85 && c.g > 0.85 && c.b > 0.85;
            ++all;
        }
    return all ? double(white) / all : 0;
}

// The gallery and the apps grid whose page nothing answers.
json galleryAndUnreachableGridGrid(const std::string& base) {
    json grid = unreachablePagesGrid(base);
    grid.update(galleryGrid(base));
    return grid;
}

// Runs of zibbo on one home against one maker's server: a first one
// headless, then one in the desktop window on a virtual display. A window
// runs on the real clock: the named touches wait for their buttons, and the
// run ends once its script is done.
class WindowJourney {
public:
    WindowJourney(MakerServer::GridMaker grid, std::map<std::string, MakerServer::File> files)
        : maker_(grid, std::move(files)) {
        maker_.writeConfig(config_);
        const std::vector<std::int16_t> quiet(11025 * 22, 0);
        EXPECT_TRUE(audio::writeWav16(silence_, quiet.data(), quiet.size(), 11025, 1).hasValue());
    }

    // The first-start questions answered in a headless run.
    std::string firstRun() { return run("first", kAnswerNo, {"--seconds", "10", "--headless", "--fast"}, {}, 0); }

    // A run of the script's `touches` touches in the window.
    std::string windowRun(const zbtest::VirtualDisplay& display, const std::string& script, size_t touches) {
        return run("window", script, {}, windowEnv(display), touches);
    }

    // A run in the window with `extra` options, started and left running
    // (until it is ended with endWindowRun, or its app time of 600 s has
    // passed); answers its process id.
    pid_t startWindowRun(const zbtest::VirtualDisplay& display, const std::string& script,
                         std::vector<std::string> extra) {
        extra.insert(extra.end(), {"--seconds", "600"});
        const Run r = prepare("window", script, extra, windowEnv(display));
        return start(r.args, r.said, r.env);
    }
    // Asks the run `pid` to end, as a user's termination request does;
    // answers its summary.
    std::string endWindowRun(pid_t pid) {
        if (!maincommand::hasEnded(pid)) ::kill(pid, SIGTERM);
        EXPECT_EQ(finish(pid), 0) << zbtest::readFile(windowOut() / "app.txt");
        return zbtest::readFile(windowOut() / "summary.txt");
    }

    fs::path windowOut() const { return dir_.path() / "window"; }
    fs::path windowShots() const { return windowOut() / "shots"; }
    fs::path home() const { return dir_.path() / "home"; }

private:
    // The environment of a run in the window on `display`.
    static std::vector<std::string> windowEnv(const zbtest::VirtualDisplay& display) {
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        return {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", zbtest::kNoSessionBusEnv,
                // The desktop libraries keep memory for the whole process.
                "ASAN_OPTIONS=" + (asan.empty() ? std::string() : asan + ":") + "detect_leaks=0"};
    }

    // A run's command and environment, its touch script written to its
    // --out folder `name`.
    struct Run {
        std::vector<std::string> args;
        std::vector<std::string> env;
        fs::path out;
        fs::path said;
    };
    Run prepare(const std::string& name, const std::string& script, const std::vector<std::string>& extra,
                std::vector<std::string> env) {
        const fs::path out = dir_.path() / name;
        fs::create_directories(out);
        zbtest::writeFile(out / "touches.txt", script);
        std::vector<std::string> args{"--home", home().string(), "--config", config_.string(),
                                      "--mic", silence_.string(), "--out", out.string(), "--snapshots",
                                      (out / "shots").string(), "--touches", (out / "touches.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        env.push_back(std::string(security::Keychain::kFolderVariable) + "=" + (dir_.path() / "keychain").string());
        return {args, env, out, out / "app.txt"};
    }

    // A headless run (`touches` 0), or one in the window until its
    // `touches` touches are done.
    std::string run(const std::string& name, const std::string& script, std::vector<std::string> extra,
                    std::vector<std::string> env, size_t touches) {
        const Run r = prepare(name, script, extra, std::move(env));
        const int status = touches ? maincommand::runWindowScript(r.args, r.said, r.env, r.out, touches)
                                   : finish(start(r.args, r.said, r.env));
        EXPECT_EQ(status, 0) << zbtest::readFile(r.said);
        return zbtest::readFile(r.out / "summary.txt");
    }

    zbtest::TempDir dir_;
    MakerServer maker_;
    fs::path config_ = dir_.path() / "config.json";
    fs::path silence_ = dir_.path() / "silence.wav";
};

// The script's lines that open a grid page that cannot be loaded and close
// its message: the tap on the message (by its words) waits for it.
const std::string kFailedGridLines = "tap grid\n+10 tap Sorry, the page cannot be loaded.\n";

// A grid page that cannot be loaded, opened by the tap sent at `gridAt`: it
// comes and goes without a white picture or one darker than its loading
// page before its one message, which shows once the page has gone and is
// closed by the tap sent at `messageTapAt`.
void expectTheFailedGridWentQuietly(const std::string& summary, const fs::path& shots, double from, double gridAt,
                                    double messageTapAt) {
    const auto [gridShown, gridClosed] = shownAndClosed(summary, "KxHTMLAppsGridViewController");
    std::vector<JournalEvent> message;
    for (const auto& e : journalOf(summary))
        if (e.what == "KxTapAlertView") message.push_back(e);
    ASSERT_TRUE(gridShown && gridClosed) << summary;
    EXPECT_GE(*gridShown, gridAt) << summary;
    ASSERT_EQ(message.size(), 2u) << "one message, shown once and closed by the tap\n" << summary;
    EXPECT_TRUE(message[0].shown);
    EXPECT_GE(message[0].at, *gridClosed) << summary;
    EXPECT_LE(message[0].at, messageTapAt) << summary;
    EXPECT_GE(message[1].at, messageTapAt) << summary;
    for (const auto& shot : maincommand::snapshots(shots)) {
        if (shot.at < from || shot.at >= messageTapAt) continue;
        EXPECT_LT(whiteShare(shot.path), 0.2) << "a white picture: " << shot.path.filename().string();
    }
    expectNoPictureDarkerThanALoadingPage(shots, *gridShown, *gridClosed);
}

// The end of a window run: the cat on show answers the tap on its head.
void expectTheCatAnsweredAtTheEnd(const std::string& summary, int touches) {
    ASSERT_NE(summary.find("window: desktop\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("touches: " + std::to_string(touches) + " of " + std::to_string(touches)),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("warning: touches"), std::string::npos) << summary;
    EXPECT_NE(summary.find("on show at the end: the character screen\n"), std::string::npos) << summary;
    const auto last = summary.find("last touch: the script's \"head\" at ");
    ASSERT_NE(last, std::string::npos) << summary;
    EXPECT_NE(summary.find("answered by the animation \"knockout\"", last), std::string::npos) << summary;
}

// In the desktop window, on a home whose first (headless) run answered the
// first-start questions and fetched the gallery: the gallery, opened two
// seconds after launch, closes with the X tapped as soon as it is up, while
// its local page is still on its way (WebKit first sets up the rule that
// keeps the page in its folder); then a grid page that cannot be loaded
// goes quietly.
TEST(MainCommandWindowJourney, TheGalleryClosesWhileItsPageLoadsAndAFailedGridShowsNoWhite) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    WindowJourney journey(galleryAndUnreachableGridGrid, galleryFiles());
    const std::string first = journey.firstRun();
    ASSERT_NE(first.find("touches: 2 of 2"), std::string::npos) << first;

    // Lines 1 to 5: the gallery's X as soon as it is up, the grid, its
    // message, the head.
    const std::string summary =
        journey.windowRun(display, "2.0 tap video\n+0.4 tap close\n+5.6 " + kFailedGridLines + "+1.5 tap head\n", 5);
    expectTheCatAnsweredAtTheEnd(summary, 5);
    const auto [galleryShown, galleryClosed] = shownAndClosed(summary, "KxMediaGalleryViewController");
    {
        SCOPED_TRACE("the gallery, closed as soon as it was up");
        ASSERT_TRUE(galleryShown) << summary;
        ASSERT_TRUE(galleryClosed) << "the X did not close the gallery\n" << summary;
    }
    SCOPED_TRACE("the grid page that cannot be loaded");
    const auto touches = maincommand::touchesLog(journey.windowOut());
    const auto gridAt = maincommand::sentAt(touches, 3), messageTapAt = maincommand::sentAt(touches, 4);
    ASSERT_TRUE(gridAt && messageTapAt) << zbtest::readFile(journey.windowOut() / "touches.log");
    // From the grid's tap, or from the gallery's close when a loaded run let
    // the gallery's white page slide away only then.
    expectTheFailedGridWentQuietly(summary, journey.windowShots(), std::max(*gridAt, *galleryClosed), *gridAt,
                                   *messageTapAt);
}

// The apps grid whose page is on a port WebKit refuses to use (on
// loopback: WebKit refuses before it connects).
json refusedPortGridGrid(const std::string& base) {
    json grid = appsGridGrid(base);
    grid["gridHtmlUrl"] = "http://127.0.0.1:6665/grid/index.html";
    return grid;
}

// In the desktop window, a grid page that WebKit refuses to load fails as
// one that nothing answers does, and goes as quietly.
TEST(MainCommandWindowJourney, AGridOnAPortWebKitRefusesFailsAndGoesQuietly) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    WindowJourney journey(refusedPortGridGrid, {});
    const std::string first = journey.firstRun();
    ASSERT_NE(first.find("touches: 2 of 2"), std::string::npos) << first;

    // Lines 1 to 3: the grid, its message, the head.
    const std::string summary = journey.windowRun(display, "8.0 " + kFailedGridLines + "+1.5 tap head\n", 3);
    expectTheCatAnsweredAtTheEnd(summary, 3);
    const auto touches = maincommand::touchesLog(journey.windowOut());
    const auto gridAt = maincommand::sentAt(touches, 1), messageTapAt = maincommand::sentAt(touches, 2);
    ASSERT_TRUE(gridAt && messageTapAt) << zbtest::readFile(journey.windowOut() / "touches.log");
    expectTheFailedGridWentQuietly(summary, journey.windowShots(), *gridAt, *gridAt, *messageTapAt);
}

// The words xdotool prints for `words` on `display` (its output in `out`);
// nothing when it fails.
std::optional<std::string> xdotool(const zbtest::VirtualDisplay& display, std::vector<std::string> words,
                                   const fs::path& out) {
    words.insert(words.begin(), "xdotool");
    if (finish(maincommand::spawnCommand(std::move(words), out, {"DISPLAY=" + display.name()})) != 0)
        return std::nullopt;
    return zbtest::readFile(out);
}

// The value of `name` in xdotool's --shell output ("X=256").
std::optional<int> shellValue(const std::string& text, const std::string& name) {
    const auto at = text.find("\n" + name + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(text.c_str() + at + name.size() + 2);
}

// The grid of a maker with nothing to say.
json noGrid(const std::string&) { return json::object(); }

// On a screen of 1024 x 768 pixels the whole desktop window is on the
// screen, and a click of the mouse, a real pointer's click through the X
// server, on the mail sheet's Send (at the top of the window, the first
// part of it to leave too small a screen) sends the mail.
TEST(MainCommandWindowJourney, OnA1024x768ScreenTheWholeWindowShowsAndTheMouseSendsTheMail) {
    if (!zbtest::haveXvfb() || !zbtest::onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    zbtest::VirtualDisplay display("1024x768x24");
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    WindowJourney journey(noGrid, {});
    const std::string first = journey.firstRun();
    ASSERT_NE(first.find("touches: 2 of 2"), std::string::npos) << first;

    // The recording stops at 11 s and the sharing screen opens; Mail opens
    // the mail sheet, whose Send is then there for the mouse.
    const pid_t app = journey.startWindowRun(display, "11.0 tap Mail\n+0 wait Send\n", {"--record", "6:11"});
    ASSERT_GT(app, 0);
    const fs::path out = journey.windowOut();
    const bool sheetUp = maincommand::waitWhileRunning(
        app, [&] { return zbtest::readFile(out / "touches.log").find("waited for \"Send\"") != std::string::npos; });
    std::optional<int> x, y, width, height;
    if (sheetUp) {
        const auto found = xdotool(display, {"search", "--name", "^Zibbo$"}, out / "search.txt");
        const std::string id = found ? found->substr(0, found->find('\n')) : "";
        const auto geometry = xdotool(display, {"getwindowgeometry", "--shell", id}, out / "geometry.txt");
        const std::string shell = "\n" + geometry.value_or("");
        x = shellValue(shell, "X"), y = shellValue(shell, "Y");
        width = shellValue(shell, "WIDTH"), height = shellValue(shell, "HEIGHT");
    }
    // Send's middle, in points (the mail sheet's bar on the 320 points of
    // the phone's width), and on the screen.
    const double sendX = 320 - 53, sendY = 42;
    bool sent = false;
    if (x && y && width && height && *width > 0) {
        const double pixelsPerPoint = *width / 320.0;
        const std::string atX = std::to_string(*x + int(sendX * pixelsPerPoint));
        const std::string atY = std::to_string(*y + int(sendY * pixelsPerPoint));
        if (xdotool(display, {"mousemove", "--sync", atX, atY, "click", "1"}, out / "click.txt"))
            sent = maincommand::waitWhileRunning(app, [&] { return !outboxMails(journey.home()).empty(); });
    }
    const std::string summary = journey.endWindowRun(app);
    ASSERT_TRUE(sheetUp) << "the mail sheet never showed\n" << summary;
    ASSERT_TRUE(x && y && width && height) << zbtest::readFile(out / "geometry.txt");
    SCOPED_TRACE("the window at " + std::to_string(*x) + ", " + std::to_string(*y) + ", " + std::to_string(*width) +
                 " x " + std::to_string(*height));
    EXPECT_GE(*x, 0);
    EXPECT_GE(*y, 0);
    EXPECT_LE(*x + *width, 1024) << "the whole window on the screen";
    EXPECT_LE(*y + *height, 768) << "the whole window on the screen";
    EXPECT_NEAR(*width * 1.5, *height, 2) << "the phone's shape";

    EXPECT_TRUE(sent) << "the click on Send sent no mail\n" << summary;
    const auto mails = outboxMails(journey.home());
    ASSERT_EQ(mails.size(), 1u) << summary;
    EXPECT_NE(mails[0].find("Mewzie.mp4"), std::string::npos) << "with the video attached";
    // The mouse's touch was on Send, while the mail sheet was shown.
    const auto last = summary.find("last touch: the mouse's at (");
    ASSERT_NE(last, std::string::npos) << summary;
    double touchX = 0, touchY = 0, touchAt = 0;
    ASSERT_EQ(std::sscanf(summary.c_str() + last, "last touch: the mouse's at (%lf, %lf) at %lf s", &touchX, &touchY,
                          &touchAt),
              3)
        << summary;
    EXPECT_NEAR(touchX, sendX, 2) << summary;
    EXPECT_NEAR(touchY, sendY, 2) << summary;
    // The test ends the run once the mail is in the outbox, which may come
    // before the sheet has finished sliding away.
    const auto [sheetShown, sheetClosed] = shownAndClosed(summary, "MailComposeViewController");
    ASSERT_TRUE(sheetShown) << summary;
    EXPECT_LE(*sheetShown, touchAt) << summary;
    if (sheetClosed) {
        EXPECT_GE(*sheetClosed, touchAt) << summary;
    }
    // The window's pictures from when the mail sheet had come to rest (the
    // last one by the end of the script's wait for Send) to the mouse's
    // touch, and the first one after it (a loaded machine may draw the sheet
    // at rest only after the click came): Send's title in its tint where the
    // mouse went.
    const std::string log = zbtest::readFile(out / "touches.log");
    const auto waited = log.find(" s line 2 waited for \"Send\"");
    ASSERT_NE(waited, std::string::npos) << log;
    const double restedAt = std::atof(log.c_str() + log.rfind('\n', waited) + 1);
    const auto shots = maincommand::snapshots(journey.windowShots());
    auto from = std::find_if(shots.begin(), shots.end(), [&](const auto& shot) { return shot.at > restedAt; });
    if (from != shots.begin()) --from;
    std::vector<std::string> looked;
    bool tinted = false;
    for (const auto& shot : std::vector<maincommand::ShotFile>(from, shots.end())) {
        const ui::ImagePtr sheet = ui::Image::withContentsOfFile(shot.path);
        ASSERT_TRUE(sheet) << shot.path;
        const double scale = sheet->pixelWidth() / 320.0;
        int tint = 0;
        for (int py = int((sendY - 12) * scale); py < int((sendY + 12) * scale); ++py)
            for (int px = int((sendX - 25) * scale); px < int((sendX + 25) * scale); ++px) {
                const ui::Color c = sheet->pixelAt(px, py);
                tint += c.b > 0.75 && c.r < 0.3 && c.g < 0.6;
            }
        looked.push_back(shot.path.filename().string());
        tinted = tinted || tint > 20;
        if (shot.at > touchAt) break;
    }
    EXPECT_TRUE(tinted) << "Send's title under the mouse in none of " << testing::PrintToString(looked) << "\n"
                        << log;
}

INSTANTIATE_TEST_SUITE_P(MainCommandEveryScreenOfTheCat, MainCommandJourneyTest, testing::ValuesIn(kJourneys),
                         [](const testing::TestParamInfo<Journey>& info) { return std::string(info.param.name); });

}  // namespace

#endif
