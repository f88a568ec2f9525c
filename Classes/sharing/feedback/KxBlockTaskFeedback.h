#pragma once

// Task feedbacks made of blocks: each report runs its block with its
// argument. Every block is required; a caller that wants no reaction passes
// an empty one (an unset block does nothing). Main thread.

#include <functional>
#include <utility>

#include "Classes/sharing/feedback/KxTaskFeedback.h"

class KxBlockTaskFeedback : public KxTaskFeedback {
public:
    using VoidBlock = std::function<void()>;
    using FinishBlock = std::function<void(const std::any&)>;
    using ErrorBlock = std::function<void(const foundation::Error&)>;

    KxBlockTaskFeedback() = default;
    KxBlockTaskFeedback(VoidBlock onStartBlock, VoidBlock onCancelBlock, FinishBlock onFinishBlock,
                        ErrorBlock onErrorBlock);

    void onStart() override;
    void onCancel() override;
    void onFinish(const std::any& result) override;
    void onError(const foundation::Error& error) override;

    void setOnStartBlock(VoidBlock b) { onStartBlock_ = std::move(b); }
    void setOnCancelBlock(VoidBlock b) { onCancelBlock_ = std::move(b); }
    void setOnFinishBlock(FinishBlock b) { onFinishBlock_ = std::move(b); }
    void setOnErrorBlock(ErrorBlock b) { onErrorBlock_ = std::move(b); }

private:
    VoidBlock onStartBlock_;
    VoidBlock onCancelBlock_;
    FinishBlock onFinishBlock_;
    ErrorBlock onErrorBlock_;
};
