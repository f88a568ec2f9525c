#pragma once

// A block feedback that also answers progress, by running its progress
// block. Main thread.

#include "Classes/sharing/KxBlockTaskFeedback.h"

// Adds a progress block and answers onProgressChange.
class KxBlockProgressTaskFeedback : public KxBlockTaskFeedback {
public:
    using ProgressBlock = std::function<void(float)>;

    KxBlockProgressTaskFeedback() = default;
    KxBlockProgressTaskFeedback(VoidBlock onStartBlock, ProgressBlock onProgressChangeBlock, VoidBlock onCancelBlock,
                                FinishBlock onFinishBlock, ErrorBlock onErrorBlock);

    bool answersProgressChange() const override { return true; }
    void onProgressChange(float value) override;
    void setOnProgressChangeBlock(ProgressBlock b) { onProgressChangeBlock_ = std::move(b); }

private:
    ProgressBlock onProgressChangeBlock_;
};
