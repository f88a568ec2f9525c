#pragma once

// A block feedback that also answers progress, by running its progress
// block. Main thread.

#include <utility>

#include "Classes/sharing/feedback/KxBlockTaskFeedback.h"

// Adds a progress block and answers onProgressChange.
class KxBlockProgressTaskFeedback : public KxBlockTaskFeedback {
public:
    using ProgressBlock = std::function<void(float)>;

    KxBlockProgressTaskFeedback() = default;
    KxBlockProgressTaskFeedback(VoidBlock onStartBlock, ProgressBlock onProgressChangeBlock, VoidBlock onCancelBlock,
                                FinishBlock onFinishBlock, ErrorBlock onErrorBlock);

    // A feedback that passes start, progress, cancel and errors on to `to`
    // (which may be null) and hands a finish to `finish`; `release` runs
    // first on every end (cancel, finish, error).
    static std::shared_ptr<KxBlockProgressTaskFeedback> relay(std::shared_ptr<KxTaskFeedback> to, VoidBlock release,
                                                              FinishBlock finish);

    bool answersProgressChange() const override { return true; }
    void onProgressChange(float value) override;
    void setOnProgressChangeBlock(ProgressBlock b) { onProgressChangeBlock_ = std::move(b); }

private:
    ProgressBlock onProgressChangeBlock_;
};
