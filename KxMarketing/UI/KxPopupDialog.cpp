#include "KxMarketing/UI/KxPopupDialog.h"

#include "platform/foundation/BindWeak.h"

KxPopupDialog::~KxPopupDialog() = default;

void KxPopupDialog::showDialog() {
    popup_ = KxVeilpane::initAndAddToKeyWindow();
    // A dialog that cannot be shown is not kept: nothing could close it.
    if (!popup_->window()) return;
    self_ = std::static_pointer_cast<KxPopupDialog>(shared_from_this());
    // Should the overlay leave the window by other means, nothing could
    // press a button any more: the dialog lets go of itself then too.
    std::weak_ptr<KxPopupDialog> weak = self_;
    popup_->setOnDidMoveOutOfWindow(foundation::bindWeak(weak, [](auto& d) { d.letGo(); }));
    popup_->addSubviewAndCenterIt(self_, [] {});
}

void KxPopupDialog::letGo() {
    self_.reset();
    popup_.reset();
    delegate_.reset();
}

void KxPopupDialog::closeDialog() {
    // Alive to the end of this call; the overlay, kept to the end of the
    // run loop's pass once it left the window, holds the dialog until then.
    auto keep = std::static_pointer_cast<KxPopupDialog>(shared_from_this());
    auto popup = popup_;
    letGo();
    if (popup) popup->removeFromSuperview();
}

void KxPopupDialog::buttonWithIndexSelected(int32_t index) {
    auto keep = std::static_pointer_cast<KxPopupDialog>(shared_from_this());
    if (auto d = delegate_) d->dialog(*this, index);
    closeDialog();
}
