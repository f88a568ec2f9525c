// The newsletter question: its rule, the answers, the age gate on the way,
// the mail and its four results, and what "letter.txt" keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KxMarketing/UI/KxAlertPopupDialog.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "PromoFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

using zbtest::PromoTest;
using Logged = std::vector<std::pair<std::string, nlohmann::json>>;

namespace {

// Adds to the promo fixture what the newsletter needs and short ways to ask, answer and read the
// result. The path under test runs from ask() through the dialog, possibly the age gate, and the
// mail composer to the letter file, with the screen told at the end.
class NewsletterTest : public PromoTest {
public:
    void SetUp() override {
        PromoTest::SetUp();
        // Without an address the rule reports the user as done, and no question would appear in
        // any test that expects one.
        grid->setNewsletterSubscribeEmail(std::string("news@maker.example"));
        grid->setNewsletterSubscribeToken(std::string("T0K"));
    }
    static NewsletterController& newsletter() { return NewsletterController::sharedNewsletter(); }
    // False means that the question is now on screen, true that there is no need to ask. Tests
    // therefore assert false before they call answer().
    bool ask() { return newsletter().checkIfUserHasSubscribedToNewsletter(screen); }

    // The question on screen, if any.
    static std::shared_ptr<KxAlertPopupDialog> question() {
        for (const auto& overlay : KxVeilpane::allActiveWindowViews())
            for (const auto& v : overlay->subviews())
                if (auto d = std::dynamic_pointer_cast<KxAlertPopupDialog>(v); d && d->tag() == 766) return d;
        return nullptr;
    }
    // Index 0 presses the first button, "no"; any other index presses the second, "yes". The
    // assertion leaves only this helper when no question is up, so the calling test goes on.
    void answer(int index) {
        auto q = question();
        ASSERT_NE(q, nullptr);
        tap(index == 0 ? q->button1() : q->button2());
    }
    // A missing or unreadable file gives a null value. Looking up a key in it yields null again,
    // so a comparison with a number fails cleanly instead of throwing.
    static nlohmann::json letter() {
        auto l = foundation::PropertyList::readFile(NewsletterController::letterFilePath());
        return l ? *l : nlohmann::json();
    }
    static void setAge(int age) { foundation::UserDefaults::standard().setInteger(age, "user_selected_age"); }
    // Moves the clock that the waiting rule reads. A negative value sets it back.
    static void advance(double s) { foundation::Clock::setNow(foundation::Clock::now() + s); }
    // Presses the result alert's button and lets the 0.5 s pass.
    static void acknowledge(const std::string& title, const std::string& message) {
        // Only the button is pressed here. The delay before the composer goes is left to the
        // caller, which runs the loop itself and can check both sides of the half second.
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), title);
        EXPECT_EQ(alert->message(), message);
        EXPECT_EQ(alert->tag(), 888);
        alert->pressButton(0);
    }
    // Null until a mail is being composed, and null again once the composer has been dropped.
    std::shared_ptr<services::MailComposeViewController> composer() const { return newsletter().mailController(); }
};

// Binary mode keeps the line ends of the mail as written. A file that cannot be opened gives an
// empty string.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(NewsletterTest, TwoQuestionsAtLeastTwoDaysApartEachNoCountedWithItsSuffix) {
    ASSERT_FALSE(ask()) << "first question";
    EXPECT_TRUE(newsletter().didShowNewsletterAlert());
    EXPECT_EQ(question()->title(), "Newsletter");
    EXPECT_EQ(question()->subtitle(), "Subscribe to Mewzie's Newsletter?");
    answer(0);
    EXPECT_EQ(letter()["askCount"], 1);
    EXPECT_EQ(screen->closed, 1);

    // Two days are 2 * 86400 = 172800 s. One second short of that the question stays away, and at
    // exactly that age it returns.
    advance(172799);
    EXPECT_TRUE(ask()) << "not before 172800 s";
    advance(1);
    ASSERT_FALSE(ask());
    answer(0);
    EXPECT_EQ(letter()["askCount"], 2);
    // Thirty days are far beyond the waiting time, so it must be the count of 2 that prevents
    // another question.
    advance(30 * 86400.0);
    EXPECT_TRUE(ask()) << "never a third time";
    EXPECT_EQ(analytics(), (Logged{{"SubscribeToNewsletter", {{"subscribeMenu", "no 1"}}},
                                   {"SubscribeToNewsletter", {{"subscribeMenu", "no 2"}}}}));
}

TEST_F(NewsletterTest, TheRuleFollowsTheAgeTheGridAndTheLetter) {
    // One row is one state: arrange() sets it up on a clean start, and notAsked is what the rule
    // must then answer.
    struct Case {
        const char* what;
        std::function<void(NewsletterTest&)> arrange;
        bool notAsked;
    };
    const Case cases[] = {
        {"age 13", [](NewsletterTest&) { setAge(13); }, true},
        {"age 1", [](NewsletterTest&) { setAge(1); }, true},
        {"age 14", [](NewsletterTest&) { setAge(14); }, false},
        {"age unknown", [](NewsletterTest&) { setAge(0); }, false},
        {"subscribed by the grid", [](NewsletterTest& t) { t.grid->setNewsletterSubscriptionCode(std::string("true")); },
         true},
        {"no address", [](NewsletterTest& t) { t.grid->setNewsletterSubscribeEmail(std::nullopt); }, true},
        {"a code in the letter",
         [](NewsletterTest&) { NewsletterController::userWasAskedToSubscribeToNewsletter(false, std::string("tknX")); },
         true},
        {"an unreadable letter",
         [](NewsletterTest&) {
             // The stream would not create the folder. Without this step the write would fail
             // silently and the row would test a missing letter instead of an unreadable one.
             std::filesystem::create_directories(std::filesystem::path(NewsletterController::letterFilePath()).parent_path());
             std::ofstream(NewsletterController::letterFilePath()) << "\x01garbage";
         },
         false},
        {"an answer dated after now (the clock was set back)",
         [](NewsletterTest&) {
             // The answer is stored with the present time and the clock then goes back five days,
             // so the elapsed time is negative, -432000 s. Taken simply as less than 172800 it
             // would hold the question back, but the rule has to ask.
             NewsletterController::userWasAskedToSubscribeToNewsletter(false, std::nullopt);
             advance(-5 * 86400.0);
         },
         false},
    };
    const double start = foundation::Clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows change the clock, the age, the letter and the grid, so all of these are put back
        // first and the order of the rows does not matter.
        foundation::Clock::setNow(start);
        foundation::UserDefaults::standard().removeObjectForKey("user_selected_age");
        std::filesystem::remove(NewsletterController::letterFilePath());
        grid->setNewsletterSubscriptionCode(std::nullopt);
        grid->setNewsletterSubscribeEmail(std::string("news@maker.example"));
        c.arrange(*this);
        // Asks the rule alone, so no dialog is left open for the next row.
        EXPECT_EQ(newsletter().hasUserSubscribedToNewsletter(), c.notAsked);
    }
}

TEST_F(NewsletterTest, YesSendsTheMailWithTheTokenAndTheQuestionNeverReturns) {
    // Fourteen is the youngest age that is asked, and a known age lets "yes" go to the mail
    // without the age gate.
    setAge(14);
    ASSERT_FALSE(ask());
    answer(1);
    // This pointer keeps the composer alive for the checks after the controller has let go of its
    // own.
    auto mail = composer();
    ASSERT_NE(mail, nullptr);
    // Gives the presentation time to finish before the presented screen is compared.
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(screen->presentedViewController(), mail.get());
    EXPECT_EQ(mail->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
    EXPECT_EQ(mail->subject(), "I subscribe to Mewzie's Newsletter.");
    EXPECT_EQ(mail->messageBody(),
              "Notify me about new apps and other fun stuff from Vandrel.\n\nSubscription token: tknT0K");
    // Sending does two things that are checked next: it writes the mail into the "Outbox" folder
    // and it brings up the result alert.
    mail->send();
    ASSERT_TRUE(mail->writtenFile());
    EXPECT_EQ(mail->writtenFile()->parent_path().filename(), "Outbox");
    const std::string eml = slurp(*mail->writtenFile());
    EXPECT_NE(eml.find("To: news@maker.example"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Subject: I subscribe to Mewzie's Newsletter."), std::string::npos) << eml;

    acknowledge("Info", "Mail was sent.");
    // 0.49 s and then 0.02 s more put the checks at 0.49 and 0.51 s, on both sides of the half
    // second.
    foundation::RunLoop::main().runFor(0.49);
    EXPECT_EQ(screen->closed, 0) << "the composer goes 0.5 s after the alert";
    foundation::RunLoop::main().runFor(0.02);
    EXPECT_EQ(screen->closed, 1);
    EXPECT_EQ(newsletter().mailController(), nullptr);
    // The screen has been told already, but the composer's dismissal still needs time before
    // nothing is presented.
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // A single "yes" sets the count straight to 2, the limit, and stores the code made of "tkn"
    // and the token. Either of them ends the asking.
    EXPECT_EQ(letter()["askCount"], 2);
    EXPECT_EQ(letter()["code"], "tknT0K");
    // The first event is for the answer, the second for the mail. The question number in the
    // second keeps its leading blank.
    EXPECT_EQ(analytics(), (Logged{{"SubscribeToNewsletter", {{"subscribeMenu", "subscribe 1"}}},
                                   {"SubscribeToNewsletterMailSent", {{"questionNum", " 1"}}}}));
    advance(30 * 86400.0);
    EXPECT_TRUE(ask());
}

TEST_F(NewsletterTest, EachMailResultIsRecordedAndAnsweredAsItShould) {
    // The expected outcome of one mail result. No alert means that the composer closes silently,
    // and no code means that the letter must not contain the key at all.
    struct Case {
        services::MailComposeResult result;
        std::optional<std::pair<std::string, std::string>> alert;
        int askCount;
        std::optional<std::string> code;
    };
    using services::MailComposeResult;
    // Saving a draft counts as much as sending: the limit of 2 and the code are recorded.
    // Cancelling and failing record one question without a code, so the user can be asked once
    // more.
    const Case cases[] = {
        {MailComposeResult::Cancelled, std::nullopt, 1, std::nullopt},
        {MailComposeResult::Saved, std::pair<std::string, std::string>{"Info", "Mail was saved to drafts folder."}, 2,
         "tknT0K"},
        {MailComposeResult::Sent, std::pair<std::string, std::string>{"Info", "Mail was sent."}, 2, "tknT0K"},
        {MailComposeResult::Failed, std::pair<std::string, std::string>{"Error", "Mail was not sent. Error: disk full"}, 1,
         std::nullopt},
    };
    setAge(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        // Without this the letter of the previous row would make ask() answer true, and there
        // would be no dialog to press.
        std::filesystem::remove(NewsletterController::letterFilePath());
        screen->closed = 0;
        ASSERT_FALSE(ask());
        answer(1);
        auto mail = composer();
        ASSERT_NE(mail, nullptr);
        foundation::RunLoop::main().runFor(1.0);
        foundation::OptError error;
        // Only a failure comes with an error, whose description "disk full" must turn up at the
        // end of the alert's message.
        if (c.result == MailComposeResult::Failed) error = foundation::Error{"MailComposeErrorDomain", 1, "disk full"};
        // The result is handed to the delegate method directly, which lets one loop cover all four
        // results, including the failure.
        newsletter().mailComposeControllerDidFinish(*mail, c.result, error);
        if (c.alert) {
            EXPECT_EQ(ui::AlertView::openAlerts().size(), 1u);
            acknowledge(c.alert->first, c.alert->second);
        } else {
            EXPECT_TRUE(ui::AlertView::openAlerts().empty());
        }
        // Covers the half second that follows an alert. The cancelled row, which has no alert,
        // must be closed by then too.
        foundation::RunLoop::main().runFor(0.51);
        EXPECT_EQ(screen->closed, 1);
        EXPECT_EQ(newsletter().mailController(), nullptr);
        foundation::RunLoop::main().runFor(1.0);
        EXPECT_EQ(letter()["askCount"], c.askCount);
        // Turns a missing key into an empty optional, so that "no code" can be compared like a
        // value.
        EXPECT_EQ(letter().contains("code") ? std::optional<std::string>(letter()["code"]) : std::nullopt, c.code);
    }
}

TEST_F(NewsletterTest, AnUnknownAgePassesTheGateFirst) {
    grid->setAgeScreenEnabled(true);
    // Closed: counted as done, without a code, and the screen hears why.
    ASSERT_FALSE(ask());
    answer(1);
    // The "yes" leads to the gate and not to the mail because no age is set while the grid has the
    // age screen switched on.
    auto gate = newsletter().ageView();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->superview(), screen->view());
    EXPECT_EQ(gate->location(), KxAgeScreeningView::Newsletter);
    // Closing the gate is final: the count goes to 2 although only one question was asked, and the
    // screen gets both the blocked and the closed call.
    tap(gate->closeButton());
    EXPECT_EQ(gate->superview(), nullptr);
    EXPECT_EQ(letter()["askCount"], 2);
    EXPECT_FALSE(letter().contains("code"));
    EXPECT_EQ(screen->blocked, 1);
    EXPECT_EQ(screen->closed, 1);

    // Old enough: on to the mail.
    std::filesystem::remove(NewsletterController::letterFilePath());
    ASSERT_FALSE(ask());
    answer(1);
    gate = newsletter().ageView();
    ASSERT_NE(gate, nullptr);
    // The selection is reported by hand, as the picker would do it, and must come before the
    // button that confirms it.
    gate->didSelectRow(*gate->picker(), 30, 0);
    tap(gate->button());
    EXPECT_EQ(gate->superview(), nullptr);
    EXPECT_NE(composer(), nullptr);
    // The number is 1 again since the letter with the earlier count was removed.
    EXPECT_EQ(analytics().back(), (std::pair<std::string, nlohmann::json>{"SubscribeToNewsletter",
                                                                          {{"subscribeMenu", "subscribe 1"}}}));
    // Ends the mail and lets the dismissal run, so no composer is left presented when the test
    // finishes.
    composer()->cancel();
    foundation::RunLoop::main().runFor(1.0);
}

// In a mail a line break ends a header, so the text behind it would become a header of its own,
// here an added Bcc recipient. Both values are tried, the address with "\r\n" and the subject with
// a lone "\n". The user sees the same message as without a mail account.
TEST_F(NewsletterTest, AnAddressOrSubjectWithALineBreakEndsTheQuestionAsWithoutMail) {
    setAge(30);
    for (auto [address, subject] : {std::pair<std::string, std::optional<std::string>>{"news@maker.example\r\nBcc: x@y.example", std::nullopt},
                                    std::pair<std::string, std::optional<std::string>>{"news@maker.example", "Hi\nBcc: x@y.example"}}) {
        SCOPED_TRACE(address);
        screen->closed = 0;
        grid->setNewsletterSubscribeEmail(address);
        grid->setNewsletterSubscribeSubject(subject);
        ASSERT_FALSE(ask());
        // Removed between the question and the answer, so a letter found at the end could only
        // have been written by the answer.
        std::filesystem::remove(NewsletterController::letterFilePath());
        answer(1);
        EXPECT_EQ(composer(), nullptr);
        auto alert = ui::AlertView::topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), "Cannot send email, your email client is not configured.");
        // The screen is told as soon as the button is pressed; no run of the loop is needed,
        // unlike after a mail result.
        alert->pressButton(0);
        EXPECT_EQ(screen->closed, 1);
        EXPECT_FALSE(std::filesystem::exists(NewsletterController::letterFilePath())) << "nothing recorded";
        // The outbox may be missing or empty. The existence check comes first because is_empty()
        // throws for a folder that is not there.
        EXPECT_FALSE(std::filesystem::exists(services::MailComposeViewController::outboxFolder()) &&
                     !std::filesystem::is_empty(services::MailComposeViewController::outboxFolder()));
    }
}

TEST_F(NewsletterTest, AStoredNoneCodeForcesAGridRefreshWhileFewerThanTenRequestsWereMade) {
    // The code "none" has two effects: the user counts as subscribed, so no question appears, and
    // each check may start a refresh of the grid.
    NewsletterController::userWasAskedToSubscribeToNewsletter(true, std::string("none"));
    std::vector<int> counts;
    // Twelve checks are more than the ten requests allowed, so the last ones must pass without a
    // new request even if each earlier check made just one.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_TRUE(newsletter().hasUserSubscribedToNewsletter());
        // The request and any retries of its chain end first.
        runUntil([this] { return !grid->gridUpdateInProgress() && KxAsyncHttpRequest::inFlightCount() == 0; }, 60);
        const int made = grid->gridRequestsCounter();
        // Holds exactly when made is at most 10. One check may add several requests through
        // retries, so the exact number per check is left open.
        EXPECT_EQ(made, std::min(made, 10)) << "check " << i;
        counts.push_back(made);
        // The served grid ("{}") has no newsletter keys; the next check
        // needs the address again.
        grid->setNewsletterSubscribeEmail(std::string("news@maker.example"));
        grid->setNewsletterSubscribeToken(std::string("T0K"));
    }
    // Every check started requests until ten were made, then none.
    EXPECT_GT(counts.front(), 0);
    // The last two checks both end at 10, which shows that the limit was reached and that the
    // counter then stood still.
    EXPECT_EQ(counts.back(), 10);
    EXPECT_EQ(counts[counts.size() - 2], 10);
    EXPECT_EQ(grid->newsletterSubscriptionCodeToSend(), "none");
    // A new code is "tkn" followed by the grid's token, so "T0K" gives "tknT0K". Without a token
    // the prefix alone remains.
    EXPECT_EQ(NewsletterController::getNewCode(), "tknT0K");
    grid->setNewsletterSubscribeToken(std::nullopt);
    EXPECT_EQ(NewsletterController::getNewCode(), "tkn");
}

// The poll ends only when status and body both agree. The body may be absent or no JSON at all,
// and either must give false and not an exception.
TEST(NewsletterPoll, OnlyATwoHundredAnswerWithSubscribedTrueEndsThePoll) {
    EXPECT_TRUE(NewsletterController::parseNewsletterSubscriptionResponse(200, R"({"subscribed":"true"})"));
    EXPECT_FALSE(NewsletterController::parseNewsletterSubscriptionResponse(200, R"({"subscribed":"false"})"));
    // A JSON boolean is not accepted; the value has to be the string "true".
    EXPECT_FALSE(NewsletterController::parseNewsletterSubscriptionResponse(200, R"({"subscribed":true})"));
    EXPECT_FALSE(NewsletterController::parseNewsletterSubscriptionResponse(404, R"({"subscribed":"true"})"));
    EXPECT_FALSE(NewsletterController::parseNewsletterSubscriptionResponse(200, "not json"));
    EXPECT_FALSE(NewsletterController::parseNewsletterSubscriptionResponse(200, std::nullopt));
}
