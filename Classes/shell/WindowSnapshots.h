#pragma once

// PNG snapshots of a window for the main command (`--snapshots DIR`): the
// window is looked at on every frame the main run loop would render (60 a
// second of loop time, as the desktop window draws) and written when what it
// shows changed, at most 10 a second of loop time; a change that came too
// soon is written once the tenth of a second has passed, so the last picture
// of a run is never lost. Main thread.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"

namespace ui {
class Window;
}

class WindowSnapshots : public foundation::RunLoopTarget {
public:
    static constexpr double kFrameInterval = 1.0 / 60;
    static constexpr double kMinInterval = 0.1;

    // `window` names the window of the moment (it may change or be none).
    WindowSnapshots(std::filesystem::path dir, std::function<ui::Window*()> window);
    ~WindowSnapshots() override;

    // Starts looking at every frame from now (loop time 0 for the names).
    void start();
    // Looks once more and writes a pending change, whatever its timing.
    void finish();

    int count() const { return count_; }
    // Why a file could not be written (the first failure), else none.
    const foundation::OptError& error() const { return error_; }

private:
    void frame(bool force);

    std::filesystem::path dir_;
    std::function<ui::Window*()> window_;
    foundation::RunLoop::TimerId timer_ = 0;
    double start_ = 0;
    double lastWritten_ = -1e9;
    std::uint64_t lastGeneration_ = 0;
    bool pending_ = false;
    std::string last_;
    int count_ = 0;
    foundation::OptError error_;
};
