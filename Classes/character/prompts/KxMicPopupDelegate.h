#pragma once

// What the microphone popups tell the screen that shows them. A popup sends
// an operation only when the delegate answers it (the answers... probes);
// otherwise the popup stays as it is.
class KxMicPopupDelegate {
public:
    virtual ~KxMicPopupDelegate() = default;
    // The warning popup's button ("OK" or "FIX IT").
    virtual void micPopupButtonPressed() {}
    // The warning popup closes itself.
    virtual void closeMicPopup() {}
    // The fix-it picture closes.
    virtual void closeMicFixView() {}
    virtual bool answersMicPopupButtonPressed() const { return false; }
    virtual bool answersCloseMicPopup() const { return false; }
    virtual bool answersCloseMicFixView() const { return false; }
};
