#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/ui/Touch.h"

namespace ui {

// The base of views and screen controllers: touch handling along the
// responder chain, the first-responder role, and optional operations that a
// caller sends only to objects that answer to them.
class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    // By default each passes the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    // --- optional operations ---
    // Whether the object answers to the named operation: one given with
    // setOperation(), or one a subclass answers in respondsTo()/perform().
    virtual bool respondsTo(std::string_view operation) const;
    // Performs it when answered; answers whether it was.
    virtual bool perform(std::string_view operation);
    void setOperation(const std::string& operation, std::function<void()> fn);

private:
    std::map<std::string, std::function<void()>, std::less<>> operations_;
};

}  // namespace ui
