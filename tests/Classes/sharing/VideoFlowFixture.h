#pragma once

// Video flows over a real export: the shared recorder made for MPEG-4 or AVI
// with a one-second recording of small generated frames, a feedback that
// logs its reports, and a window with a screen to present from.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/sharing/feedback/KxBlockProgressTaskFeedback.h"
#include "KxMarketing/UI/KxViewController.h"
#include "support/ExportFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace sharingtest {

struct Outcome {
    std::vector<std::string> reports;  // "start", "progress 0.5", "cancel", "finish", "error"
    std::any result;
    foundation::OptError error;
    double outcomeTime = -1;  // loop time of the outcome
    bool ended() const { return outcomeTime >= 0; }
    bool saw(const std::string& r) const {
        for (const auto& x : reports)
            if (x == r) return true;
        return false;
    }
};

inline KxTaskFeedbackPtr loggingFeedback(const std::shared_ptr<Outcome>& o) {
    auto end = [o](const std::string& what) {
        o->reports.push_back(what);
        o->outcomeTime = foundation::RunLoop::main().now();
    };
    return std::make_shared<KxBlockProgressTaskFeedback>(
        [o] { o->reports.push_back("start"); },
        [o](float x) {
            char b[32];
            std::snprintf(b, sizeof b, "progress %g", x);
            o->reports.push_back(b);
        },
        [end] { end("cancel"); },
        [o, end](const std::any& r) {
            o->result = r;
            end("finish");
        },
        [o, end](const foundation::Error& e) {
            o->error = e;
            end("error");
        });
}

class VideoFlowTest : public exporttest::ExportTest {
protected:
    // The shared recorder for the format, holding a stopped one-second
    // recording (a frame path may be left unwritten to fail the export).
    std::shared_ptr<AnimRecording> recorder(bool mpeg4, bool missingFrame = false) {
        makeRecorder(mpeg4);  // installs the format and the frame loader
        AnimRecording::releaseSharedRecording();
        auto rec = AnimRecording::sharedRecording();
        std::vector<std::string> bases;
        for (int i = 0; i < 10; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f/%04d.jpg", i);
            bases.push_back(frame(name, exporttest::solidJpeg(160, 256, ui::Color::rgb(0.1 * i, 0.2, 0.5))));
        }
        if (missingFrame)
            for (int i = 3; i < 7; ++i) bases[static_cast<std::size_t>(i)] = (frames.path() / "f" / "0013.jpg").string();
        rec->setVideoEndingFrame(bases[0]);
        record(*rec, bases, 1.0);
        return rec;
    }

    // Serves the loop (its clock still) until `done`.
    static bool waitFor(const std::function<bool()>& done) {
        return foundation::RunLoop::main().runUntil(done, 20.0);
    }

    // A key window with a screen to present from.
    std::shared_ptr<KxViewController> presentingScreen() {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        auto root = std::make_shared<KxViewController>();
        window->setRootViewController(root);
        return root;
    }

    std::shared_ptr<ui::Window> window;
};

}  // namespace sharingtest
