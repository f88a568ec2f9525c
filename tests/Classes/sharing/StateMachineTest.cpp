/*
 * Runs the sharing state machine against a fake screen and fake flows, with no real views or
 * uploads. Actions go in through the manager, and the stage that becomes current hands the flow a
 * feedback object, through which the test reports progress, a finish, a cancel or an error. The
 * full path is main, converting, edit, authorizing, publishing, result and back to main, with
 * stages left out according to the flow's flags. The screen and the flow each keep a log, and most
 * checks compare it whole, so the order of calls counts as much as the calls.
 */
#include <gtest/gtest.h>

#include "Classes/sharing/KxSharingExceptions.h"
#include "Classes/sharing/flows/KxTestSharingFlow.h"
#include "SharingFakes.h"
#include "platform/foundation/RunLoop.h"

namespace {

using namespace sharingtest;

// The domain and the message hold the same text, so the log entry reads the same whichever of them
// is shown.
const foundation::Error kFailure{"upload failed", 7, "upload failed"};

class StateMachineTest : public testing::Test {
protected:
    void SetUp() override { screen.start(); }
    // Names the state the action comes from and the flow it concerns, as selecting a flow
    // requires.
    void fire(long action, const KxUiStatePtr& state, const KxUiStateObject& flow = nullptr) {
        screen.manager.fireAction(action, state, flow);
    }
    // Leaves the caller out, and the manager then takes the current state as the caller, as the
    // texts of the unknown action exceptions show.
    void fire(long action) { screen.manager.fireAction(action); }
    // Hands over the log and empties it, so each check covers only what happened since the last
    // one. The clear is needed because a moved-from container may hold anything.
    Log take() {
        Log l = std::move(screen.log);
        screen.log.clear();
        return l;
    }

    FakeScreen screen;
};

// The whole forward chain of a flow that uses every stage, outcome by outcome.
TEST_F(StateMachineTest, ForwardChainThroughEveryStage) {
    // A fake flow has the id YT and goes through every stage unless a test switches some off.
    auto flow = std::make_shared<FakeFlow>();
    // Adds the saveFlowsData entry that follows OK.
    flow->savesData = true;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    EXPECT_EQ(take(), (Log{"observer select YT", "updateView YT", "progress 0", "show converting"}));
    EXPECT_EQ(flow->log, (Log{"convert"}));
    flow->convertFeedback->onProgressChange(0.5f);
    flow->convertFeedback->onFinish({});
    EXPECT_EQ(take(), (Log{"progress 0.5", "observer convertFinish", "updateView YT", "show edit"}));
    // The edit view has no feedback, so OK is what moves on from it. The flow is filled from the
    // fields before authorizing starts, so later stages see the edited text.
    fire(KxSharingActionOk);
    EXPECT_EQ(take(), (Log{"fillFlowWithData YT", "updateView YT", "show authorizing", "saveFlowsData"}));
    flow->authFeedback->onFinish({});
    EXPECT_EQ(take(), (Log{"observer authorizeFinish", "updateView YT", "progress 0", "show publishing"}));
    flow->pubFeedback->onFinish({});
    EXPECT_EQ(take(), (Log{"observer publishFinish", "main publishFinish YT", "updateView YT", "show afterPublish"}));
    EXPECT_EQ(screen.manager.currentState(), screen.afterPublish);
    // Stops just short of the 2.0 s delay. The next 0.01 s completes it and the main view returns
    // by itself.
    foundation::RunLoop::main().runFor(1.99);
    EXPECT_TRUE(take().empty()) << "the result stays 2.0 s";
    foundation::RunLoop::main().runFor(0.01);
    EXPECT_EQ(take(), (Log{"show main"}));
    EXPECT_EQ(screen.manager.currentState(), screen.main);
    EXPECT_EQ(flow->log, (Log{"convert", "authorize", "publish"}));
}

// A flow that neither converts, edits nor authorizes goes straight to
// publishing (its view hidden when the flow shows its own), and a finish
// without a publishing view returns to the main view without the result.
TEST_F(StateMachineTest, StagesAFlowSkipsAreNotShown) {
    struct Case {
        bool showsPublishing;
        Log afterSelect;
        Log afterFinish;
    } cases[] = {
        {true, {"observer select YT", "updateView YT", "progress 0", "show publishing"},
         {"observer publishFinish", "main publishFinish YT", "updateView YT", "show afterPublish"}},
        {false, {"observer select YT", "show publishing hidden"},
         {"observer publishFinish", "main publishFinish YT", "show main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showsPublishing);
        // Resets the state and the log. Without that, the entry written by the Close at the end of
        // the first case would still be there and spoil the second case's exact comparison.
        screen.start();
        auto flow = std::make_shared<FakeFlow>();
        flow->converts = flow->edits = flow->authorizes = false;
        flow->showsPublishing = c.showsPublishing;
        fire(KxSharingActionFlowSelected, screen.main, flow);
        EXPECT_EQ(take(), c.afterSelect);
        flow->pubFeedback->onFinish({});
        EXPECT_EQ(take(), c.afterFinish);
        fire(KxSharingActionClose);  // from the result, or closing the screen from the main view
    }
}

// Back, cancel and a dismissed error land on the edit view when the flow has
// one, else on the main view; a cancelled or failed conversion always on the
// main view.
TEST_F(StateMachineTest, BackChains) {
    enum Stage { Converting, Authorizing, Publishing };
    enum How { Cancel, ErrorDismissed, Close };
    struct Case {
        const char* name;
        Stage stage;
        How how;
        bool edits;
        const char* lands;
    } cases[] = {
        {"conversion cancelled, editing flow", Converting, Cancel, true, "main"},
        {"conversion failed, dismissed", Converting, ErrorDismissed, true, "main"},
        {"login cancelled, editing flow", Authorizing, Cancel, true, "edit"},
        {"login cancelled, no edit", Authorizing, Cancel, false, "main"},
        {"login error dismissed", Authorizing, ErrorDismissed, true, "edit"},
        {"publish cancelled, editing flow", Publishing, Cancel, true, "edit"},
        {"publish error dismissed, no edit", Publishing, ErrorDismissed, false, "main"},
        {"publish error dismissed, editing flow", Publishing, ErrorDismissed, true, "edit"},
    };
    // Brings the flow to the wanted stage, ends it there and checks where it lands. For the
    // publish error without an edit view, the conversion finishes, no OK is fired, the login
    // finishes, and the publish feedback reports the error, whose dismissal lands on main.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.start();
        auto flow = std::make_shared<FakeFlow>();
        flow->edits = c.edits;
        fire(KxSharingActionFlowSelected, screen.main, flow);
        // A feedback exists only once its stage has begun, so each one is fetched after the step
        // that starts the stage.
        KxTaskFeedbackPtr feedback = flow->convertFeedback;
        if (c.stage != Converting) {
            flow->convertFeedback->onFinish({});
            // Without an edit view the finished conversion leads straight to authorizing, where OK
            // has no place.
            if (c.edits) fire(KxSharingActionOk);
            feedback = flow->authFeedback;
            if (c.stage == Publishing) {
                flow->authFeedback->onFinish({});
                feedback = flow->pubFeedback;
            }
        }
        ASSERT_TRUE(feedback);
        if (c.how == Cancel) {
            feedback->onCancel();
        } else {
            feedback->onError(kFailure);
            // An error only shows the alert and the stage stays current. The step back happens
            // when the alert is dismissed.
            fire(KxSharingActionErrorDismissed);
        }
        EXPECT_EQ(screen.current, c.lands);
        // Both branches are cast to the base pointer because the main and edit states have
        // different types, which the conditional operator could not join.
        EXPECT_EQ(screen.manager.currentState(), std::string(c.lands) == "main" ? KxUiStatePtr(screen.main)
                                                                                : KxUiStatePtr(screen.edit));
    }
}

TEST_F(StateMachineTest, CloseAsksTheRunningStageToCancelAndCloseInTheEditViewGoesBack) {
    auto flow = std::make_shared<FakeFlow>();
    fire(KxSharingActionFlowSelected, screen.main, flow);
    // Close only asks the flow to cancel and does not leave the stage. The finish reported below
    // still counts and moves on to the edit view, so a flow that completes despite the request is
    // not lost.
    fire(KxSharingActionClose);
    EXPECT_EQ(flow->log.back(), "cancelConverting");
    flow->convertFeedback->onFinish({});
    take();
    fire(KxSharingActionClose);  // in the edit view
    EXPECT_EQ(take(), (Log{"show main"}));
    // Starts again from the main view, which gives the flow a new conversion feedback for the next
    // line.
    fire(KxSharingActionFlowSelected, screen.main, flow);
    flow->convertFeedback->onFinish({});
    fire(KxSharingActionOk);
    fire(KxSharingActionClose);
    EXPECT_EQ(flow->log.back(), "cancelAuthorizing");
    flow->authFeedback->onFinish({});
    fire(KxSharingActionClose);
    EXPECT_EQ(flow->log.back(), "cancelPublishing");
}

TEST_F(StateMachineTest, MainViewActions) {
    fire(KxSharingActionPlay);
    fire(KxSharingActionClose);
    // The observer hears of each action before it is carried out.
    EXPECT_EQ(take(), (Log{"observer playback 1", "playback", "observer close 1", "close"}));
}

TEST_F(StateMachineTest, UnknownActionsThrowWithBothStatesAndThePreviousOne) {
    try {
        // Nothing has been selected yet, so the main state is current and there is no previous
        // one, which prints as (null). The second half of the test selects a flow first and so
        // gets a previous state.
        fire(KxSharingActionErrorDismissed);
        ADD_FAILURE() << "no exception";
    } catch (const KxInternalInconsistencyException& e) {
        EXPECT_STREQ(e.what(),
                     "Unknown action = 6, state = KxSharingMainState, callerState = KxSharingMainState, "
                     "previous state = (null)");
    }
    auto flow = std::make_shared<FakeFlow>();
    fire(KxSharingActionFlowSelected, screen.main, flow);
    try {
        fire(KxSharingActionPlay);
        ADD_FAILURE() << "no exception";
    } catch (const KxInternalInconsistencyException& e) {
        EXPECT_STREQ(e.what(),
                     "Unknown action = 4, state = KxSharingConvertingState, callerState = KxSharingConvertingState, "
                     "previous state = KxSharingMainState");
    }
}

TEST_F(StateMachineTest, TheBaseStateAndTheFlowDefaultsThrowTheirNamedExceptions) {
    KxUiState base;
    EXPECT_THROW(base.onAction(1, nullptr, nullptr), KxInternalInconsistencyException);
    FakeFlow flow;
    EXPECT_THROW(flow.setShareFile("x"), KxSharingFlowUnsupportedOperationException);
    EXPECT_THROW(flow.shareLink(), KxSharingFlowUnsupportedOperationException);
    try {
        // The qualified name calls the base version directly, past the override in the fake flow.
        // The exception's text is just its own name.
        flow.KxAbstractSharingFlow::convertWithFeedback(nullptr);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "KxSharingFlowUnsupportedOperationException");
    }
}

// Close on the result returns at once; the pending 2.0 s call then does
// nothing, and neither does one that runs after the state was left.
TEST_F(StateMachineTest, CloseOnTheResultCancelsTheAutoClose) {
    auto flow = std::make_shared<FakeFlow>();
    // With these stages off, selecting the flow starts publishing at once.
    flow->converts = flow->edits = flow->authorizes = false;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    flow->pubFeedback->onFinish({});
    EXPECT_TRUE(screen.afterPublish->hasPendingAutoClose());
    // Goes halfway into the delay, so the auto-close is still pending when Close arrives.
    foundation::RunLoop::main().runFor(1.0);
    take();
    fire(KxSharingActionClose);
    EXPECT_EQ(take(), (Log{"show main"}));
    EXPECT_FALSE(screen.afterPublish->hasPendingAutoClose());
    // Runs well past the moment the auto-close was due, to show that it was really dropped. A
    // second return to main would be logged here.
    foundation::RunLoop::main().runFor(3.0);
    EXPECT_TRUE(take().empty());
    screen.afterPublish->afterAutoCloseDelay();  // late: the state was left
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(screen.manager.currentState(), screen.main);
}

TEST_F(StateMachineTest, AFlowWithALinkOpensLinkSharingAndReturnsToMainOnceItIsOn) {
    auto flow = std::make_shared<FakeFlow>();
    flow->converts = flow->edits = flow->authorizes = false;
    flow->opensLinkSharing = true;
    // Tells the fake screen to accept the request to open link sharing.
    screen.linkSharingOpens = true;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    take();
    flow->pubFeedback->onFinish({});
    EXPECT_EQ(take(), (Log{"observer publishFinish", "main publishFinish YT", "openLinkSharing"}));
    // The return to main waits for this callback. Until it is called nothing more is logged, and
    // the result view with its timer is not used.
    ASSERT_TRUE(screen.linkCompletion);
    screen.linkCompletion();
    EXPECT_EQ(take(), (Log{"show main"}));
    EXPECT_FALSE(screen.afterPublish->hasPendingAutoClose());
    // Declined: the result view shows instead.
    screen.linkSharingOpens = false;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    take();
    flow->pubFeedback->onFinish({});
    EXPECT_EQ(take(), (Log{"observer publishFinish", "main publishFinish YT", "openLinkSharing", "updateView YT",
                           "show afterPublish"}));
}

TEST_F(StateMachineTest, ACancellablePublishHidesCloseFromProgressOneOn) {
    auto flow = std::make_shared<FakeFlow>();
    flow->converts = flow->edits = flow->authorizes = false;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    struct Step {
        float progress;
        // Each report decides the button anew: it hides at 1.0, returns at 0.9 and hides again at
        // 1.0, so the hidden state is not kept from an earlier report.
        bool hidden;
    } steps[] = {{0.5f, false}, {1.0f, true}, {0.9f, false}, {1.0f, true}};
    for (const auto& s : steps) {
        flow->pubFeedback->onProgressChange(s.progress);
        EXPECT_EQ(screen.closeHidden, s.hidden) << s.progress;
    }
    // Cleared by hand after the last step left it true, so that only the second flow could set it
    // again.
    screen.closeHidden = false;
    auto fixed = std::make_shared<FakeFlow>();
    fixed->converts = fixed->edits = fixed->authorizes = false;
    fixed->cancelsPublishing = false;
    // Ends the first publish and returns to main, as this flow has no edit view, so that the next
    // flow can be selected.
    flow->pubFeedback->onError(kFailure);
    fire(KxSharingActionErrorDismissed);
    fire(KxSharingActionFlowSelected, screen.main, fixed);
    fixed->pubFeedback->onProgressChange(1.0f);
    EXPECT_FALSE(screen.closeHidden) << "a publish that cannot be cancelled leaves the button alone";
}

// A feedback acts once, only for its own run of the stage, and not at all
// once its state is gone.
TEST_F(StateMachineTest, LateSecondAndStaleOutcomesDoNothing) {
    auto flow = std::make_shared<FakeFlow>();
    // Makes authorizing the first stage, and cancelling it then returns to main, from where the
    // flow can be selected again.
    flow->converts = flow->edits = false;
    fire(KxSharingActionFlowSelected, screen.main, flow);
    KxTaskFeedbackPtr first = flow->authFeedback;
    first->onCancel();
    take();
    first->onFinish({});  // a second outcome
    first->onError(kFailure);
    EXPECT_TRUE(take().empty());
    fire(KxSharingActionFlowSelected, screen.main, flow);
    KxTaskFeedbackPtr second = flow->authFeedback;
    // The first feedback is still held here, so its address cannot be reused and different
    // pointers do mean different objects.
    ASSERT_NE(first, second);
    take();
    first->onFinish({});  // from the earlier run
    EXPECT_TRUE(take().empty());
    second->onError(kFailure);
    EXPECT_EQ(take(), (Log{"observer authorizeError", "showError upload failed YT"}));
    second->onFinish({});  // after the error
    EXPECT_TRUE(take().empty());

    // Declared outside the block so that the feedback outlives the screen. A feedback must not
    // hold a plain pointer to its state, or the calls after the block would reach freed memory.
    KxTaskFeedbackPtr orphan;
    {
        FakeScreen gone;
        gone.start();
        auto f = std::make_shared<FakeFlow>();
        gone.manager.fireAction(KxSharingActionFlowSelected, gone.main, f);
        orphan = f->convertFeedback;
    }
    orphan->onProgressChange(0.5f);
    orphan->onFinish({});  // the screen and its states are gone: nothing happens
}

TEST_F(StateMachineTest, ResumeAfterTheFacebookReturnPublishesAtOnce) {
    // Never started, so it stands for an app that has just been launched again. The resume action
    // names the authorizing state as its caller, and the log shows neither a login nor a view
    // before publishing.
    FakeScreen fresh;
    auto flow = std::make_shared<FakeFlow>("FB");
    flow->converts = false;
    fresh.manager.fireAction(KxSharingActionResumePublishing, fresh.authorizing, flow);
    EXPECT_EQ(fresh.log, (Log{"updateView FB", "progress 0", "show publishing"}));
    EXPECT_EQ(flow->log, (Log{"publish"}));
}

}  // namespace

namespace {

// The test flow waits in the authorizing and publishing views until closed;
// close finishes each stage.
TEST(TestSharingFlow, WaitsInBothStagesUntilClosed) {
    sharingtest::FakeScreen screen;
    screen.start();
    auto flow = std::make_shared<KxTestSharingFlow>();
    EXPECT_EQ(flow->id(), "TEST");
    EXPECT_EQ(flow->shareType(), 0u);
    // This flow has no conversion or edit stage, so it goes directly to authorizing.
    screen.manager.fireAction(KxSharingActionFlowSelected, screen.main, flow);
    EXPECT_EQ(screen.current, "authorizing");
    ASSERT_TRUE(flow->authTaskFeedback());
    // Close reaches the flow as a request to cancel, which it answers by finishing the stage. It
    // also lets go of the feedback, so a further close could not report through a spent one.
    screen.manager.fireAction(KxSharingActionClose);
    EXPECT_EQ(flow->authTaskFeedback(), nullptr);
    EXPECT_EQ(screen.current, "publishing");
    screen.manager.fireAction(KxSharingActionClose);
    EXPECT_EQ(flow->pubTaskFeedback(), nullptr);
    EXPECT_EQ(screen.current, "afterPublish");
}

}  // namespace
