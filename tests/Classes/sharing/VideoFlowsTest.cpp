/*
 * Drives the conversion, mail and photo album flows over real exports of a short recording and
 * checks what each one reports. A conversion comes first where a real file is needed, since the
 * publishing flows then send or copy what the recorder exported. The reports are gathered in an
 * Outcome by the logging feedback, with the loop time of the ending. Time is moved by hand:
 * waitFor serves the loop with its clock still, while runFor advances it, which lets the tests
 * check pauses and screen transitions exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "Classes/sharing/device/KxPhotosVideoSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "VideoFlowFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ui/MailComposeViewController.h"
#include "support/TestSupport.h"

namespace {

using namespace sharingtest;
namespace fs = std::filesystem;

// One export format with what its mail must show: the MIME type and the attachment's file name.
// The name field only labels failures.
struct Format {
    bool mpeg4;
    const char* name;
    const char* mime;
    const char* attachment;
};
// The AVI row expects "Mewzie.avi" although the mail test asks for "Mewzie.mp4" both times, so the
// extension has to follow the export and not the requested name.
const Format kFormats[] = {{true, "MPEG-4", "video/mp4", "Mewzie.mp4"}, {false, "AVI", "video/x-msvideo", "Mewzie.avi"}};

// Gathers six bits per character and emits a byte whenever eight are there. Characters outside the
// alphabet are skipped, which covers line breaks and the "=" padding. "TWE=" gives 18 bits: two
// bytes, "Ma", and two left-over bits that are dropped.
std::string decodeBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        // Bits already emitted are not cleared; they drift off the top of the unsigned value, and
        // the 0xff mask below hides them.
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        // At most 12 bits are pending here, so one byte per character is enough. For "TW" the
        // value is 19 * 64 + 22 = 1238 with 12 bits; shifted right by 4 it gives 77, "M", and 4
        // bits stay for the next character.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// The head and the decoded body of the .eml part whose head holds `marker`.
std::pair<std::string, std::string> emlPart(const std::string& eml, const std::string& marker) {
    // Takes the first place where the marker stands, so the marker must not occur earlier in the
    // mail, for example in the subject.
    const std::size_t at = eml.find(marker);
    if (at == std::string::npos) return {};
    // A part lies between two lines that start with "--", the MIME boundary. The search goes
    // backwards from the marker for the opening one and forwards from the blank line for the
    // closing one. Base64 has no "-", so an encoded body cannot hold a false boundary.
    const std::size_t headStart = eml.rfind("\r\n--", at);
    const std::size_t bodyStart = eml.find("\r\n\r\n", at);
    const std::size_t bodyEnd = eml.find("\r\n--", bodyStart);
    // A part that is not complete gives two empty strings, so callers see a failed comparison and
    // not an exception from substr.
    if (headStart == std::string::npos || bodyStart == std::string::npos || bodyEnd == std::string::npos) return {};
    // The body still begins with the blank line's CR and LF, which the decoder skips.
    return {eml.substr(headStart, bodyStart - headStart), decodeBase64(eml.substr(bodyStart, bodyEnd - bodyStart))};
}

// A conversion that exports reports its progress, 1.0 and, 0.3 s later, a
// finish with the file.
TEST_F(VideoFlowTest, AConversionFinishesWithTheExport0Point3SecondsAfterIt) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        auto rec = recorder(f.mpeg4);
        auto flow = std::make_shared<KxPhotosVideoSharingFlow>();
        EXPECT_TRUE(flow->shouldConvert());
        EXPECT_EQ(flow->shareFile(), rec->videoRecordingPath().string());
        auto o = std::make_shared<Outcome>();
        // Taken before the conversion starts; since waitFor leaves the clock still, the whole
        // export costs no loop time and the outcome must come exactly one finish delay after t0.
        const double t0 = foundation::RunLoop::main().now();
        flow->convertWithFeedback(loggingFeedback(o));
        // This turns true when the export is over and the pause before the report has begun.
        ASSERT_TRUE(waitFor([&] { return flow->isFinishingConversion(); }));
        EXPECT_FALSE(o->ended());
        // Stops just short of the pause: at 0.29 s nothing may have been reported, and the next
        // 0.01 s completes the 0.3 s.
        foundation::RunLoop::main().runFor(0.29);
        EXPECT_FALSE(o->ended());
        foundation::RunLoop::main().runFor(0.01);
        ASSERT_EQ(o->reports.back(), "finish");
        EXPECT_DOUBLE_EQ(o->outcomeTime, t0 + KxAbstractVideoSharingFlow::kFinishDelay);
        EXPECT_EQ(std::any_cast<std::string>(o->result), rec->videoRecordingPath().string());
        EXPECT_FALSE(o->saw("start")) << "a conversion never reports a start";
        EXPECT_EQ(flow->convertingTaskFeedback(), nullptr);
        EXPECT_FALSE(flow->shouldConvert()) << "the recorder holds a processed video now";
        // Removes this format's files before the next round makes its own recording.
        rec->deleteFilesForVideoEncoding();
    }
}

// A cancel that comes after the export finished still ends in onCancel,
// after the same pause; one that the export notices ends in onCancel at once.
TEST_F(VideoFlowTest, ACancelledConversionEndsInOnCancel) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        auto rec = recorder(f.mpeg4);
        auto flow = std::make_shared<KxPhotosVideoSharingFlow>();
        auto late = std::make_shared<Outcome>();
        flow->convertWithFeedback(loggingFeedback(late));
        ASSERT_TRUE(waitFor([&] { return flow->isFinishingConversion(); }));
        // The cancel falls into the pause. It changes which report comes at the end but does not
        // shorten the wait, as the same 0.29 s and 0.01 s steps show.
        flow->cancelConverting();
        foundation::RunLoop::main().runFor(0.29);
        EXPECT_FALSE(late->ended());
        foundation::RunLoop::main().runFor(0.01);
        EXPECT_EQ(late->reports.back(), "cancel");
        EXPECT_FALSE(late->saw("finish"));

        // Again from scratch, cancelled while the export is at its first frame.
        rec = recorder(f.mpeg4);
        // A new flow and a new recording are needed, because the recorder of the first half
        // already holds a processed video.
        flow = std::make_shared<KxPhotosVideoSharingFlow>();
        // The frame loader waits on this gate, so the export cannot get past its first frame
        // before the cancel has been made. It is a shared future because std::function needs a
        // callable that can be copied, and a plain future cannot be.
        std::promise<void> cancelled;
        std::shared_future<void> gate = cancelled.get_future().share();
        onLoad = [gate](const std::string&) { gate.wait(); };
        auto early = std::make_shared<Outcome>();
        flow->convertWithFeedback(loggingFeedback(early));
        flow->cancelConverting();
        // Must come before the wait below: with the gate shut the loader would block and the
        // outcome would not arrive.
        cancelled.set_value();
        // The clock stands still during waitFor, so an outcome at exactly t proves that no timed
        // pause was put in.
        const double t = foundation::RunLoop::main().now();
        ASSERT_TRUE(waitFor([&] { return early->ended(); }));
        // The hook is taken out again so that the next format's recording and export load their
        // frames without it.
        onLoad = nullptr;
        EXPECT_EQ(early->reports.back(), "cancel");
        EXPECT_DOUBLE_EQ(early->outcomeTime, t) << "no file: no pause";
        EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFailed);
    }
}

// A failed export is an error with code 1 and the fixed text, even when a
// file lies where the flow looks (an old export): only status 2 with the
// file is a video.
TEST_F(VideoFlowTest, AFailedExportIsErrorCode1EvenWithAFileInPlace) {
    for (bool staleFile : {false, true}) {
        SCOPED_TRACE(staleFile ? "a file in place" : "no file");
        // Frames 3 to 6 of the ten point to a picture that was not written, so the export starts
        // normally and fails on the way.
        auto rec = recorder(true, /*missingFrame=*/true);
        auto flow = std::make_shared<KxPhotosVideoSharingFlow>();
        const fs::path stale = frames.path() / "old.mp4";
        // In the second round the flow looks at a file that does exist, so a check for the file
        // alone would wrongly report a finish.
        if (staleFile) {
            zbtest::writeFile(stale, "an old export");
            flow->setShareFile(stale.string());
        }
        auto o = std::make_shared<Outcome>();
        flow->convertWithFeedback(loggingFeedback(o));
        ASSERT_TRUE(waitFor([&] { return o->ended(); })) << rec->videoConvertStatus() << " " << o->reports.size();
        EXPECT_EQ(o->reports.back(), "error");
        // Stops the test here if there is no error, since the next lines read through it.
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->code, 1);
        EXPECT_EQ(o->error->domain,
                  "Video file not encoded. Not enough space on the device, encoding has been canceled, or unknown "
                  "error occurred");
        EXPECT_EQ(rec->videoConvertStatus(), AnimRecording::kVideoConvertFailed);
    }
}

// The mail of each export carries the export's bytes as "Mewzie.<ext>" with
// its MIME type; Send puts it in the outbox and finishes with 2, Save draft
// in the drafts with 1.
TEST_F(VideoFlowTest, TheMailOfAnExportCarriesItsBytesUnderTheNiceName) {
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        auto rec = recorder(f.mpeg4);
        auto converted = std::make_shared<Outcome>();
        auto convertingFlow = std::make_shared<KxPhotosVideoSharingFlow>();
        convertingFlow->convertWithFeedback(loggingFeedback(converted));
        ASSERT_TRUE(waitFor([&] { return convertingFlow->isFinishingConversion(); }));
        // Lets the finish delay pass, so the conversion has ended before the mails are made.
        foundation::RunLoop::main().runFor(0.3);
        ASSERT_EQ(converted->reports.back(), "finish");
        // Read once and used for both mails: sending or saving must attach the same bytes.
        const std::string exported = zbtest::readFile(rec->videoRecordingPath());
        // Guards the comparison further down: emlPart returns empty strings on failure, and an
        // empty export would match them.
        ASSERT_GT(exported.size(), 1000u);

        for (bool send : {true, false}) {
            SCOPED_TRACE(send ? "Send" : "Save draft");
            // Each round gets its own window and screen, so no composer from the round before is
            // in the way.
            auto screen = presentingScreen();
            auto flow = std::make_shared<KxMailVideoSharingFlow>();
            ASSERT_TRUE(flow->isAvailable());
            EXPECT_FALSE(flow->shouldShowPublishingView());
            flow->setNiceShareFileName("Mewzie.mp4");
            flow->setMailSubject("My cat");
            flow->setMessage("Look at <b>Zibbo</b>");
            auto o = std::make_shared<Outcome>();
            flow->publishWithFeedback(loggingFeedback(o), screen);
            // Presenting takes one transition; "start" is expected only after it, and dismissing
            // takes another before the outcome is reported.
            foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
            EXPECT_EQ(o->reports, (std::vector<std::string>{"start"})) << "onStart once the composer is on";
            // Holds a shared pointer and not a raw one, because the composer is asked for its
            // written file after the screen has let it go.
            auto composer = std::dynamic_pointer_cast<services::MailComposeViewController>(
                screen->presentedViewController() ? screen->presentedViewController()->shared_from_this() : nullptr);
            ASSERT_TRUE(composer);
            send ? composer->send() : composer->saveDraft();
            EXPECT_FALSE(o->ended()) << "the outcome waits for the composer to go";
            foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
            ASSERT_EQ(o->reports.back(), "finish");
            EXPECT_EQ(std::any_cast<int>(o->result), send ? 2 : 1);
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            // Once the outcome is out, the flow must have dropped both the feedback and the screen
            // it presented from, so that it keeps neither alive.
            EXPECT_EQ(flow->taskFeedback(), nullptr);
            EXPECT_EQ(flow->originalViewController(), nullptr);

            ASSERT_TRUE(composer->writtenFile());
            EXPECT_EQ(composer->writtenFile()->parent_path(), send ? services::MailComposeViewController::outboxFolder()
                                                                   : services::MailComposeViewController::draftsFolder());
            const std::string eml = zbtest::readFile(*composer->writtenFile());
            EXPECT_NE(eml.find("Subject: My cat\r\n"), std::string::npos);
            const auto [head, bytes] = emlPart(eml, std::string("filename=\"") + f.attachment + "\"");
            EXPECT_NE(head.find(std::string("Content-Type: ") + f.mime), std::string::npos) << head;
            // Compared inside EXPECT_TRUE so that a mismatch does not print the whole video into
            // the test log.
            EXPECT_TRUE(bytes == exported) << "the attachment decodes to the export";
            // The message travels as a part of its own, also in base64, and its markup must come
            // through unescaped.
            const auto [htmlHead, html] = emlPart(eml, "Content-Type: text/html");
            EXPECT_EQ(html, "Look at <b>Zibbo</b>");
        }
        rec->deleteFilesForVideoEncoding();
    }
}

// The composer is a form sheet on tablets and flips in elsewhere; cancelling
// it reports onCancel and leaves no draft.
TEST_F(VideoFlowTest, CancellingTheComposerReportsOnCancel) {
    recorder(false);
    auto rec = AnimRecording::sharedRecording();
    auto o = std::make_shared<Outcome>();
    auto converting = std::make_shared<KxPhotosVideoSharingFlow>();
    converting->convertWithFeedback(loggingFeedback(o));
    // The start of the pause is enough here: the file is written by then, and the finish report
    // goes to an Outcome this test does not check.
    ASSERT_TRUE(waitFor([&] { return converting->isFinishingConversion(); }));
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        // The device is chosen before the screen and the flow are made, so the window is built
        // with that device's bounds.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(tablet ? "ipad" : "iphone-retina"));
        auto screen = presentingScreen();
        auto flow = std::make_shared<KxMailVideoSharingFlow>();
        auto mail = std::make_shared<Outcome>();
        flow->publishWithFeedback(loggingFeedback(mail), screen);
        foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
        auto* composer = dynamic_cast<services::MailComposeViewController*>(screen->presentedViewController());
        ASSERT_NE(composer, nullptr);
        EXPECT_EQ(composer->modalPresentationStyle(),
                  tablet ? ui::ModalPresentationStyle::FormSheet : ui::ModalPresentationStyle::FullScreen);
        // One comparison covers both devices: the flip is required on the phone and must be absent
        // on the tablet.
        EXPECT_EQ(composer->modalTransitionStyle() == ui::ModalTransitionStyle::FlipHorizontal, !tablet);
        composer->cancel();
        foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
        EXPECT_EQ(mail->reports, (std::vector<std::string>{"start", "cancel"}));
        // The folder itself must be missing, which is stricter than finding no draft in it.
        EXPECT_FALSE(fs::exists(services::MailComposeViewController::draftsFolder()));
    }
}

// Saving to the album copies the export into the pictures folder; a
// read-only pictures folder is the album's access-denied error (-3311).
TEST_F(VideoFlowTest, PhotosCopyTheVideoOrReportAReadOnlyFolder) {
    recorder(false);
    auto rec = AnimRecording::sharedRecording();
    auto o = std::make_shared<Outcome>();
    auto flow = std::make_shared<KxPhotosVideoSharingFlow>();
    flow->convertWithFeedback(loggingFeedback(o));
    ASSERT_TRUE(waitFor([&] { return flow->isFinishingConversion(); }));
    foundation::RunLoop::main().runFor(0.3);

    zbtest::TempDir pictures;
    ::setenv("XDG_PICTURES_DIR", pictures.path().c_str(), 1);
    // The read-only round comes first, while the folder is still empty; after a successful copy
    // the check for an empty folder could not hold.
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        fs::permissions(pictures.path(), readOnly ? fs::perms(0555) : fs::perms(0755));
        auto saved = std::make_shared<Outcome>();
        // The same flow publishes twice, so a failed save must leave it usable. No screen is
        // passed, as saving presents nothing.
        flow->publishWithFeedback(loggingFeedback(saved), nullptr);
        // Only the start is reported inside the call; the outcome needs a turn of the loop.
        EXPECT_EQ(saved->reports, (std::vector<std::string>{"start"}));
        foundation::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(saved->ended());
        if (readOnly) {
            ASSERT_EQ(saved->reports.back(), "error");
            EXPECT_EQ(saved->error->domain, services::PhotoAlbum::kErrorDomain);
            EXPECT_EQ(saved->error->code, -3311);
            EXPECT_TRUE(fs::is_empty(pictures.path()));
        } else {
            ASSERT_EQ(saved->reports.back(), "finish");
            const std::string url = std::any_cast<std::string>(saved->result);
            ASSERT_EQ(url.rfind("file://", 0), 0u);
            EXPECT_EQ(zbtest::readFile(url.substr(7)), zbtest::readFile(rec->videoRecordingPath()));
        }
    }
    ::unsetenv("XDG_PICTURES_DIR");
}

}  // namespace

namespace {

using sharingtest::VideoFlowTest;

// A mail without its video would be reported as a share: it is an error
// instead, and no composer appears.
TEST_F(VideoFlowTest, MailingAMissingExportIsAnError) {
    auto screen = presentingScreen();
    auto flow = std::make_shared<KxMailVideoSharingFlow>();
    // The path lies in the test's own folder but nothing is written there.
    flow->setShareFile((frames.path() / "gone.mp4").string());
    auto o = std::make_shared<sharingtest::Outcome>();
    flow->publishWithFeedback(sharingtest::loggingFeedback(o), screen);
    // The error comes during the call itself, before any loop turn and without a "start".
    EXPECT_EQ(o->reports, (std::vector<std::string>{"error"}));
    EXPECT_EQ(o->error->code, KxMailVideoSharingFlow::kNoVideoError);
    // Gives a composer the time it would need to appear, so that the check below means something.
    foundation::RunLoop::main().runFor(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

}  // namespace
