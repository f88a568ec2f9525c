#pragma once

// The edit view of an upload: a title field above the description box.
// Edits are held to the flow's limits (YouTube: a title of 100 and a
// description of 5000 UTF-8 bytes, no "<" or ">"; other flows: none). An
// edit that does not lengthen the text always passes, so a text given
// longer than the limit can still be shortened. The OK button is enabled
// while the title has text and, for YouTube, both texts keep the limits
// and hold neither "<" nor ">". Main thread.

#include <memory>
#include <string>

#include "Classes/sharing/views/KxSharingEditMessageView.h"
#include "KxMarketing/UI/KxTextField.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class KxSharingEditTitleAndMessageView : public KxSharingEditMessageView {
public:
    void loadViewWithFrame(const ui::Rect& frame) override;
    void updateView(const KxSharingFlowPtr& flow) override;
    void fillFlowWithData(const KxSharingFlowPtr& flow) override;
    // The buttons enabled again, the OK button by the title's rules.
    void viewWillAppear() override;
    void moveViewForKeyboardBy(double height) override;
    void restoreViewPositionForKeyboard() override;

    std::string findMessageLabelStringForFlow(const KxSharingFlow& flow) const override;
    std::string findOkStringForFlow(const KxSharingFlow& flow) const override;

    // The field's and the box's edits: the bytes [location, location +
    // length) become `replacement`.
    bool textFieldShouldChange(size_t location, size_t length, const std::string& replacement);
    bool textViewShouldChange(size_t location, size_t length, const std::string& replacement);
    bool textFieldShouldReturn();
    void textFieldDidChangeEditing();

    static bool shouldBlockTitleReplacementText(const std::string& text, const KxSharingFlow* flow);
    static bool shouldBlockMessageReplacementText(const std::string& text, const KxSharingFlow* flow);
    static size_t calculateTitleLength(const std::string& text, const KxSharingFlow* flow);
    static size_t calculateMessageLength(const std::string& text, const KxSharingFlow* flow);
    // 0: no limit.
    static size_t getMaxTitleLengthForFlow(const KxSharingFlow* flow);
    static size_t getMaxMessageLengthForFlow(const KxSharingFlow* flow);
    // Whether the OK button stays disabled for these texts.
    bool shouldBlockOkButtonForTitleText(const std::string& title) const;

    KxTextField* titleField() const { return titleField_.get(); }
    KxSharingLabel* titleLabel() const { return titleLabel_.get(); }
    ui::ImageView* titleBackgroundView() const { return titleBackgroundView_.get(); }
    const KxSharingFlowPtr& flow() const { return flow_; }

private:
    class Delegate;
    void updateOkButton();

    KxSharingFlowPtr flow_;
    std::shared_ptr<KxSharingLabel> titleLabel_;
    std::shared_ptr<ui::ImageView> titleBackgroundView_;
    std::shared_ptr<KxTextField> titleField_;
    std::shared_ptr<Delegate> delegate_;
    ui::Rect originalTitleLabelFrame_, originalTitleFieldFrame_;
    ui::Rect movedTitleLabelFrame_, movedTitleFieldFrame_;
    ui::Rect originalMovedMessageLabelFrame_;
};
