#pragma once

#include <cstdint>
#include <memory>

#include "KxMarketing/UI/KxVeilpane.h"
#include "platform/ui/View.h"

class KxPopupDialog;

// Told which button of a popup dialog was pressed: 0 for the first, 1 for
// the second. The default does nothing.
class KxPopupDialogDelegate {
public:
    virtual ~KxPopupDialogDelegate() = default;
    virtual void dialog(KxPopupDialog& dialog, int32_t buttonWithIndexSelected) {}
};

// The base of the popup dialogs: shown centred on a new overlay of the key
// window with a slide-up over a darkening background; a button press tells
// the delegate the button's index and closes the dialog at once.
//
// The dialog keeps itself alive from showDialog() until it closes (or its
// overlay leaves the window by other means), so the caller may let go of it
// after showing it; it holds its delegate while it is shown. Create dialogs
// with std::make_shared. Main thread only.
class KxPopupDialog : public ui::View {
public:
    explicit KxPopupDialog(const ui::Rect& frame = {}) : ui::View(frame) {}
    ~KxPopupDialog() override;

    // Shows the dialog on a new overlay of the key window. Without a key
    // window nothing is shown and the dialog does not keep itself.
    virtual void showDialog();
    // Ends the dialog at once, without an animation: it lets go of itself,
    // of its delegate and of its overlay, which leaves the window with the
    // dialog on it.
    void closeDialog();
    // Tells the delegate, then closes.
    void buttonWithIndexSelected(int32_t index);

    std::shared_ptr<KxPopupDialogDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KxPopupDialogDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KxVeilpane> popup() const { return popup_; }
    void setPopup(std::shared_ptr<KxVeilpane> popup) { popup_ = std::move(popup); }
    bool isShown() const { return self_ != nullptr; }

private:
    void letGo();

    std::shared_ptr<KxPopupDialogDelegate> delegate_;
    std::shared_ptr<KxVeilpane> popup_;
    std::shared_ptr<KxPopupDialog> self_;
};

using KxPopupDialogPtr = std::shared_ptr<KxPopupDialog>;
