/*
 * Checks which sharing flows the two factories offer, in what order, and with which texts. The
 * fixture registers small flows under the service ids; a test then puts a priority list or a set
 * of texts on the shared grid object and asks a factory for flows or for a single message. The
 * factories work from what the grid holds at that moment, so the settings must come before the
 * call. Flows come back as base pointers and are cast to the video or mail type where a test reads
 * a title or a subject.
 */
#include <gtest/gtest.h>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/sharing/device/KxMailTextSharingFlow.h"
#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "Classes/sharing/flows/KxTextSharingFlowsFactory.h"
#include "Classes/sharing/flows/KxVideoSharingFlowsFactory.h"
#include "platform/foundation/DeviceProfile.h"

namespace {

// A service's video flow as its library would register it.
class ServiceVideoFlow : public KxAbstractVideoSharingFlow {
public:
    // The answer is fixed here, so one class serves both as a flow to offer and as one the factory
    // has to drop.
    explicit ServiceVideoFlow(bool available) : available_(available) {}
    const char* className() const override { return "ServiceVideoFlow"; }
    bool isAvailable() const override { return available_; }

private:
    bool available_;
};

// Leaves availability to the base class; the link test expects these flows in its lists.
class ServiceLinkFlow : public KxAbstractTextSharingFlow {
public:
    const char* className() const override { return "ServiceLinkFlow"; }
};

class FactoriesTest : public testing::Test {
protected:
    void SetUp() override {
        // PHOTOS and MAIL are not registered here although the tests expect them in the lists:
        // these creators stand only for the services.
        for (const char* id : {"FB", "TW", "YT", "RR"})
            KxVideoSharingFlowsFactory::registerFlowCreator(id, [this](const KxVideoSharingFlowsFactory::Request& r) {
                // Kept so that a test can see what the factory handed to a service, such as the
                // file name and the keywords.
                requests.push_back(r);
                return std::make_shared<ServiceVideoFlow>(true);
            });
        // The creator does return a flow, so leaving "XX" out depends on asking that flow whether
        // it is available.
        KxVideoSharingFlowsFactory::registerFlowCreator("XX", [](const KxVideoSharingFlowsFactory::Request&) {
            return std::make_shared<ServiceVideoFlow>(false);  // not available on this device
        });
        // "SW" has a creator for links only. In a video list it must therefore count as
        // unregistered.
        for (const char* id : {"FB", "TW", "SW"})
            KxTextSharingFlowsFactory::registerFlowCreator(
                id, [](const KxTextSharingFlowsFactory::Request&) { return std::make_shared<ServiceLinkFlow>(); });
    }
    // The cast to a reference throws std::bad_cast if the shared object is of another type, so a
    // wrong setup stops the test at once.
    static RivuDodiRidi& grid() { return dynamic_cast<RivuDodiRidi&>(RivuDodiRidi::sharedRivuDodiRidi()); }
    static std::vector<std::string> ids(const std::vector<KxSharingFlowPtr>& flows) {
        std::vector<std::string> out;
        // A flow without an id shows as "-" and keeps its place, so the positions in a comparison
        // stay true.
        for (const auto& f : flows) out.push_back(f->id().value_or("-"));
        return out;
    }
    static std::vector<KxSharingFlowPtr> videoFlows() {
        return KxVideoSharingFlowsFactory::createStandardVideoSharingFlowsWithNiceVideoFileName("Mewzie.mp4", "cat",
                                                                                                nullptr);
    }
    std::vector<KxVideoSharingFlowsFactory::Request> requests;
};

TEST_F(FactoriesTest, VideoFlowOrders) {
    struct Case {
        const char* name;
        // No value means that no list was set, which is distinct from an empty list here; both
        // must give the default order.
        std::optional<std::vector<std::string>> grid;
        const char* system;
        std::vector<std::string> expected;
    } cases[] = {
        {"default order, Renren only when listed", std::nullopt, "7.1", {"PHOTOS", "MAIL", "FB", "TW", "YT"}},
        {"an empty list is the default", std::vector<std::string>{}, "7.1", {"PHOTOS", "MAIL", "FB", "TW", "YT"}},
        {"the server's order", std::vector<std::string>{"YT", "RR", "PHOTOS"}, "7.1", {"YT", "RR", "PHOTOS"}},
        {"unknown, unregistered and unavailable flows are skipped",
         std::vector<std::string>{"ZZ", "MAIL", "SW", "XX", "TW"}, "7.1", {"MAIL", "TW"}},
        {"no Facebook without the compose sheets", std::nullopt, "5.1", {"PHOTOS", "MAIL", "TW", "YT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The system version is part of the choice: with 5.1 FB drops out while TW stays, so the
        // profile is selected before the flows are made.
        auto profile = foundation::DeviceProfile::preset("iphone-retina");
        profile.systemVersion = c.system;
        foundation::DeviceProfile::select(profile);
        grid().setShareVideoPriorityList(c.grid);
        EXPECT_EQ(ids(videoFlows()), c.expected);
    }
}

TEST_F(FactoriesTest, VideoFlowsGetTitleMessageAndMailSettingsFromTheTexts) {
    // The mail subject and the video title sit in the same group as the messages, under keys of
    // their own. A title of blanks only counts as missing, and the flows get "Video".
    grid().setSharingPromoText({{"video", {{"YT", "Watch it"}, {"MAILSUBJECT", "My cat"}, {"VIDEOTITLE", " \n\t"}}}});
    auto flows = videoFlows();
    ASSERT_EQ(ids(flows), (std::vector<std::string>{"PHOTOS", "MAIL", "FB", "TW", "YT"}));
    for (const auto& f : flows)
        EXPECT_EQ(std::dynamic_pointer_cast<KxAbstractVideoSharingFlow>(f)->videoTitle(), "Video") << "blank title";
    EXPECT_EQ(flows[4]->message(), "Watch it");
    // The group has neither a PHOTOS text nor a default, and there is no default group, so the
    // message has no value rather than an empty one.
    EXPECT_EQ(flows[0]->message(), std::nullopt);
    auto mail = std::dynamic_pointer_cast<KxMailVideoSharingFlow>(flows[1]);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->mailSubject(), "My cat");
    EXPECT_EQ(mail->niceShareFileName(), "Mewzie.mp4");
    ASSERT_FALSE(requests.empty());
    // PHOTOS and MAIL do not pass through the fixture's creators, so the first request kept here
    // belongs to a service flow.
    EXPECT_EQ(requests[0].niceVideoFileName, "Mewzie.mp4");
    EXPECT_EQ(requests[0].youTubeKeywords, "cat");

    grid().setSharingPromoText({{"video", {{"VIDEOTITLE", "Zibbo talks"}}}});
    EXPECT_EQ(std::dynamic_pointer_cast<KxAbstractVideoSharingFlow>(videoFlows()[0])->videoTitle(), "Zibbo talks");
}

TEST_F(FactoriesTest, TextLookups) {
    // The search goes from the narrow to the wide: the id in its group, "default" in that group,
    // the id in the default group, "default" there. For the link and FB the first three find
    // nothing, which leaves "default default".
    const nlohmann::json texts = {
        {"video", {{"YT", "video YT"}, {"default", "video default"}}},
        {"videoLink", {{"TW", "link TW"}}},
        {"default", {{"YT", "default YT"}, {"MAIL", "default MAIL"}, {"default", "default default"}}},
    };
    struct Case {
        bool link;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {false, "YT", "video YT"},
        {false, "MAIL", "video default"},  // the group's default before the default group's text
        {true, "TW", "link TW"},
        {true, "MAIL", "default MAIL"},    // the link group has neither: the default group
        {true, "FB", "default default"},
    };
    grid().setSharingPromoText(texts);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link ? "videoLink " : "video ") + c.key);
        EXPECT_EQ(c.link ? KxTextSharingFlowsFactory::findMessageForFlowId(c.key)
                         : KxVideoSharingFlowsFactory::findMessageForFlowId(c.key),
                  c.expected);
    }
    // With no texts at all the answer is no value, and a substitute alone does not make a message.
    grid().setSharingPromoText(nlohmann::json::object());
    EXPECT_EQ(KxVideoSharingFlowsFactory::findMessageForFlowId("YT"), std::nullopt);
    EXPECT_EQ(KxTextSharingFlowsFactory::findMessageForFlowIdAndMessageSubtitute("TW", "x"), std::nullopt);
}

// "%s" is replaced literally, in every place; the substitute is never read
// as a format; a missing substitute is the empty text.
TEST_F(FactoriesTest, LinkMessagesReplacePercentSLiterally) {
    // "100%% %d" shows that no printf-style formatting takes place: that would turn "%%" into "%"
    // and look for an argument for "%d".
    grid().setSharingPromoText({{"videoLink", {{"TW", "%s and %s, 100%% %d"}}}});
    struct Case {
        std::optional<std::string> substitute;
        std::string expected;
    } cases[] = {
        {"http://y.t/a", "http://y.t/a and http://y.t/a, 100%% %d"},
        {"%s%n%x", "%s%n%x and %s%n%x, 100%% %d"},
        {std::nullopt, " and , 100%% %d"},
    };
    // The second case puts "%s" into the substitute itself. It must survive as text, so the
    // replacement may not go over its own result again.
    for (const auto& c : cases)
        EXPECT_EQ(KxTextSharingFlowsFactory::findMessageForFlowIdAndMessageSubtitute("TW", c.substitute), c.expected);
}

TEST_F(FactoriesTest, LinkFlowsCarryTheLinkAndTheMailEscapesIt) {
    grid().setSharingPromoText({{"videoLink", {{"MAIL", "<a href=\"%s\">%s</a>"}, {"TW", "See %s"},
                                               {"MAILSUBJECT", "A video"}}}});
    // Holds an ampersand, quotes and angle brackets, which would break the mail's HTML if they
    // went in as they are.
    const std::string link = "http://y.t/watch?v=1&t=\"2\"<x>";
    auto flows = KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithVideoTitle("Title", link, std::nullopt,
                                                                                         nullptr);
    EXPECT_EQ(ids(flows), (std::vector<std::string>{"MAIL", "FB", "TW", "SW"}));
    for (const auto& f : flows) EXPECT_EQ(f->shareLink(), link);
    // The link is escaped in both places, the attribute and the visible text, while the markup of
    // the template stays as written.
    EXPECT_EQ(flows[0]->message(),
              "<a href=\"http://y.t/watch?v=1&amp;t=&quot;2&quot;&lt;x&gt;\">http://y.t/watch?v=1&amp;t=&quot;2&quot;&lt;"
              "x&gt;</a>");
    EXPECT_EQ(std::dynamic_pointer_cast<KxMailTextSharingFlow>(flows[0])->mailSubject(), "A video");
    // Only the mail text is HTML; the TW message and the link kept in the flows stay unescaped.
    EXPECT_EQ(flows[2]->message(), "See " + link);
    // The variant that is given only the link leaves FB out of the list.
    EXPECT_EQ(ids(KxTextSharingFlowsFactory::createStandardLinkSharingFlowsWithLink(link)),
              (std::vector<std::string>{"MAIL", "TW", "SW"}));
}

}  // namespace
