/*
 * Lets the real state classes run without real views or services. FakeScreen owns one of each
 * state and the state manager, and is at the same time the screen, the view of each state and the
 * event observer. FakeFlow answers the states' questions from plain fields, and its stages stay
 * open until a test fires the feedback it kept. A test typically sets fields, calls start(), fires
 * actions or feedbacks, and compares the logs. The flow and the screen have separate logs, so the
 * order between an entry in one and an entry in the other is not recorded.
 */
#pragma once

// Stand-ins for the sharing tests: a screen that records what the states ask
// of it (view changes, view updates, observer calls) in one log, and a flow
// whose answers a test sets and whose stage feedbacks it keeps.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/sharing/flows/KxAbstractSharingFlow.h"
#include "Classes/sharing/screen/KxSharingAfterPublishState.h"
#include "Classes/sharing/screen/KxSharingAuthorizingState.h"
#include "Classes/sharing/screen/KxSharingConvertingState.h"
#include "Classes/sharing/screen/KxSharingEditMessageState.h"
#include "Classes/sharing/screen/KxSharingMainState.h"
#include "Classes/sharing/screen/KxSharingPublishingState.h"
#include "Classes/sharing/screen/KxSharingScreen.h"

namespace sharingtest {

using Log = std::vector<std::string>;

// No stage ends by itself here: convert, authorize and publish log the call, keep the feedback and
// return. The test decides when and how a stage ends, and can look at the state in between.
class FakeFlow : public KxAbstractSharingFlow {
public:
    explicit FakeFlow(std::string id = "YT") { setId(id); }
    const char* className() const override { return "FakeFlow"; }
    unsigned shareType() const override { return type; }
    bool shouldConvert() const override { return converts; }
    bool shouldEditMessage() const override { return edits; }
    bool shouldAuthorize() const override { return authorizes; }
    bool shouldShowAuthorizingView() const override { return showsAuthorizing; }
    bool shouldSaveData() const override { return savesData; }
    bool shouldShowPublishingView() const override { return showsPublishing; }
    bool canCancelPublishing() const override { return cancelsPublishing; }
    // Fixed, unlike the neighbours that read a field. A test that needs an authorization without
    // cancel has to override this.
    bool canCancelAuthorization() const override { return true; }
    bool shouldOpenLinkSharing() const override { return opensLinkSharing; }
    // Only the latest feedback is held, so a second convert replaces the pointer from the first.
    // Copy the pointer beforehand to fire an outdated feedback.
    void convertWithFeedback(KxTaskFeedbackPtr f) override { log.push_back("convert"); convertFeedback = f; }
    // Cancelling leaves the kept feedback set, here as in the two other cancel methods, so a test
    // can still fire it late and see how the states take an answer after a cancel.
    void cancelConverting() override { log.push_back("cancelConverting"); }
    // The presenting controller is ignored, so the null that FakeScreen gives out for it does no
    // harm.
    void authorizeWithFeedback(KxTaskFeedbackPtr f, std::shared_ptr<KxViewController>) override {
        log.push_back("authorize");
        authFeedback = f;
    }
    void cancelAuthorizing() override { log.push_back("cancelAuthorizing"); }
    void publishWithFeedback(KxTaskFeedbackPtr f, std::shared_ptr<KxViewController>) override {
        log.push_back("publish");
        pubFeedback = f;
    }
    void cancelPublishing() override { log.push_back("cancelPublishing"); }

    unsigned type = 1;
    // The defaults ask for all four stages, with the authorizing and publishing views shown. A
    // test switches off what it wants skipped; saving data is the one stage option that has to be
    // switched on.
    bool converts = true, edits = true, authorizes = true, showsAuthorizing = true, savesData = false;
    bool showsPublishing = true, cancelsPublishing = true, opensLinkSharing = false;
    KxTaskFeedbackPtr convertFeedback, authFeedback, pubFeedback;
    Log log;
};

// Records everything in `log`, e.g. "show edit", "converting progress 0.5",
// "observer publishFinish YT". View completions run at once unless
// `holdCompletions` is set (then they wait in `completions`).
class FakeScreen : public KxSharingScreen,
                   public KxSharingMainStateView,
                   public KxSharingConvertingStateView,
                   public KxSharingEditMessageStateView,
                   public KxSharingAuthorizingStateView,
                   public KxSharingPublishingStateView,
                   public KxSharingAfterPublishStateView,
                   public KxSharingEventObserver {
public:
    // Each state is given the address of this screen. A copy of the screen would share the same
    // state objects, still tied to the first one, so pass it by reference.
    FakeScreen() {
        main = std::make_shared<KxSharingMainState>();
        converting = std::make_shared<KxSharingConvertingState>();
        edit = std::make_shared<KxSharingEditMessageState>();
        authorizing = std::make_shared<KxSharingAuthorizingState>();
        publishing = std::make_shared<KxSharingPublishingState>();
        afterPublish = std::make_shared<KxSharingAfterPublishState>();
        // The states have six unrelated pointer types, and the explicit list of base pointers lets
        // one loop wire them all. These pointers are only borrowed; the members keep ownership.
        for (KxSharingCommonState* s : std::initializer_list<KxSharingCommonState*>{
                 main.get(), converting.get(), edit.get(), authorizing.get(), publishing.get(), afterPublish.get()})
            s->setViewController(this);
    }

    KxUiStateManager& stateManager() override { return manager; }
    KxUiStatePtr mainState() override { return main; }
    KxUiStatePtr convertingState() override { return converting; }
    KxUiStatePtr editMessageState() override { return edit; }
    KxUiStatePtr authorizingState() override { return authorizing; }
    KxUiStatePtr publishingState() override { return publishing; }
    KxUiStatePtr afterPublishState() override { return afterPublish; }
    std::shared_ptr<KxSharingEventObserver> eventObserver() override {
        // Aliasing an empty shared_ptr gives a pointer that is not null but owns nothing, so
        // releasing it never deletes the screen and the screen may live on the stack. The result
        // must not outlive the screen, and a weak_ptr made from it counts as expired at once.
        return std::shared_ptr<KxSharingEventObserver>(std::shared_ptr<void>(), this);
    }
    unsigned shareType() const override { return type; }
    // The six view accessors return this same object, so calls meant for different views land in
    // one log in the order they were made.
    KxSharingMainStateView& mainStateView() override { return *this; }
    KxSharingConvertingStateView& convertingStateView() override { return *this; }
    KxSharingEditMessageStateView& editMessageStateView() override { return *this; }
    KxSharingAuthorizingStateView& authorizingStateView() override { return *this; }
    KxSharingPublishingStateView& publishingStateView() override { return *this; }
    KxSharingAfterPublishStateView& afterPublishStateView() override { return *this; }

    // The log entry and `current` are written before the completion runs, because a completion may
    // fire the next action and come back in here. The inner call then logs after this one, and
    // `current` ends as the inner view; set afterwards, it would fall back to the outer one.
    void show(const std::string& what, Completion c) {
        log.push_back("show " + what);
        current = what;
        if (!c) return;
        // Holding lets a test act while a view change is still under way. Nothing here runs or
        // removes the stored completions, so the test must call them itself.
        if (holdCompletions)
            completions.push_back(std::move(c));
        else
            c();
    }
    void showMainView(Completion c) override { show("main", std::move(c)); }
    void showConvertingView(Completion c) override { show("converting", std::move(c)); }
    void showEditMessageView(Completion c) override { show("edit", std::move(c)); }
    // The flag becomes part of the text, so a stage entered without a visible view still leaves an
    // entry, and `current` carries the same suffix.
    void showAuthorizingView(bool hidden, Completion c) override {
        show(hidden ? "authorizing hidden" : "authorizing", std::move(c));
    }
    void showPublishingView(bool hidden, Completion c) override {
        show(hidden ? "publishing hidden" : "publishing", std::move(c));
    }
    // This view change has no completion; the null passed on is caught by the check in show().
    void showAfterPublishView(bool hidden) override { show(hidden ? "afterPublish hidden" : "afterPublish", nullptr); }
    // The completion is dropped, so whatever waits for the end of playback does not run in these
    // tests.
    void showPlaybackViewWithCcompletion(Completion) override { log.push_back("playback"); }
    void close() override { log.push_back("close"); }
    void saveFlowsData() override { log.push_back("saveFlowsData"); }
    bool openLinkSharingForFlow(const KxSharingFlowPtr&, Completion c) override {
        log.push_back("openLinkSharing");
        // Kept only when the opening is reported as a success. A refused call destroys its
        // completion on return and leaves an earlier linkCompletion as it was.
        if (linkSharingOpens) linkCompletion = std::move(c);
        return linkSharingOpens;
    }
    std::shared_ptr<KxViewController> flowPresentingViewController() override { return nullptr; }

    // Views.
    static std::string idOf(const KxSharingFlowPtr& f) { return f && f->id() ? *f->id() : "-"; }
    // Drops trailing zeros and rounds to six significant digits, so 0.5f reads "0.5", 1.0f reads
    // "1" and 0.7f reads "0.7". std::to_string would give "0.500000" and make expected entries
    // clumsy.
    static std::string num(float x) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", x);
        return b;
    }
    void onPublishFinishForFlow(const KxSharingFlowPtr& f) override { log.push_back("main publishFinish " + idOf(f)); }
    // The observer has a method of the same name that takes a flow reference where this one takes
    // a pointer. The "main" prefix tells the two apart in the log.
    void onPublishError(const foundation::Error& e, const KxSharingFlowPtr& f) override {
        log.push_back("main publishError " + idOf(f));
    }
    void updateView(const KxSharingFlowPtr& f) override { log.push_back("updateView " + idOf(f)); }
    void updateProgress(float x) override { log.push_back("progress " + num(x)); }
    void showError() override { log.push_back("converting showError"); }
    void fillFlowWithData(const KxSharingFlowPtr& f) override { log.push_back("fillFlowWithData " + idOf(f)); }
    void showError(const foundation::Error& e, const KxSharingFlowPtr& f) override {
        log.push_back("showError " + e.domain + " " + idOf(f));
    }
    // Held in a field and not logged, so toggling the button does not disturb comparisons of the
    // whole log.
    void setCloseButtonHidden(bool hidden) override { closeHidden = hidden; }
    bool isCloseButtonHidden() const override { return closeHidden; }

    // Observer.
    void onSharingClose(unsigned t) override { log.push_back("observer close " + std::to_string(t)); }
    void onSharingPlayback(unsigned t) override { log.push_back("observer playback " + std::to_string(t)); }
    void onFlowSelect(const KxSharingFlow& f) override { log.push_back("observer select " + *f.id()); }
    void onConvertFinishForFlow(const KxSharingFlow& f) override { log.push_back("observer convertFinish"); }
    void onConvertCancelForFlow(const KxSharingFlow& f) override { log.push_back("observer convertCancel"); }
    void onConvertErrorForFlor(const KxSharingFlow& f) override { log.push_back("observer convertError"); }
    void onAuthorizeFinishForFlow(const KxSharingFlow& f) override { log.push_back("observer authorizeFinish"); }
    void onAuthorizeCancelForFlow(const KxSharingFlow& f) override { log.push_back("observer authorizeCancel"); }
    void onAuthorizeError(const foundation::Error&, const KxSharingFlow&) override {
        log.push_back("observer authorizeError");
    }
    void onPublishFinishForFlow(const KxSharingFlow& f) override { log.push_back("observer publishFinish"); }
    void onPublishCancelForFlow(const KxSharingFlow& f) override { log.push_back("observer publishCancel"); }
    void onPublishError(const foundation::Error&, const KxSharingFlow&) override {
        log.push_back("observer publishError");
    }

    // Fires the start action (1 in Main) and forgets the log.
    void start() {
        // Whatever entering the main state logs is wiped afterwards, so a test compares only what
        // its own actions cause. `current` and any held completions are left as they are.
        manager.fireAction(KxSharingActionEnter, main, nullptr);
        log.clear();
    }

    KxUiStateManager manager;
    std::shared_ptr<KxSharingMainState> main;
    std::shared_ptr<KxSharingConvertingState> converting;
    std::shared_ptr<KxSharingEditMessageState> edit;
    std::shared_ptr<KxSharingAuthorizingState> authorizing;
    std::shared_ptr<KxSharingPublishingState> publishing;
    std::shared_ptr<KxSharingAfterPublishState> afterPublish;
    unsigned type = 1;
    bool holdCompletions = false;
    std::vector<Completion> completions;
    bool linkSharingOpens = false;
    Completion linkCompletion;
    bool closeHidden = false;
    std::string current;
    Log log;
};

}  // namespace sharingtest
