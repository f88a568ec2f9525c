#pragma once

// How a long operation of a sharing flow reports: onStart when the work has
// visibly begun (optional for some operations), progress any number of
// times, then exactly one of onCancel, onFinish or onError. Main thread.

#include <any>
#include <memory>

#include "platform/foundation/Error.h"

class KxTaskFeedback {
public:
    virtual ~KxTaskFeedback() = default;
    virtual void onStart() = 0;
    virtual void onCancel() = 0;
    // The result; empty for none.
    virtual void onFinish(const std::any& result) = 0;
    virtual void onError(const foundation::Error& error) = 0;
    // Optional: whether onProgressChange is answered.
    virtual bool answersProgressChange() const { return false; }
    // value: 0 to 1.
    virtual void onProgressChange(float value) {}
};

using KxTaskFeedbackPtr = std::shared_ptr<KxTaskFeedback>;
