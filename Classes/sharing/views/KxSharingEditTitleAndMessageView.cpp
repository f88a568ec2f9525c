/*
 * Extends the comment editor with a title field and checks the texts while they are typed. A
 * delegate passes proposed edits to the view, which refuses them or lets them through, and after a
 * change the OK button is judged again on the complete texts. The rules depend on flow_, which
 * updateView stores: YouTube has length limits and a ban on angle brackets, other flows just need
 * a title. The base class's frames are rewritten for the new layout, so its keyboard handling goes
 * on working for the caption and box.
 */
#include "Classes/sharing/views/KxSharingEditTitleAndMessageView.h"

#include "Classes/sharing/flows/KxAbstractVideoSharingFlow.h"
#include "KxMarketing/Utils/KxStringUtils.h"
#include "platform/foundation/Text.h"

namespace flowId = KxSharingFlowId;

namespace {

// Accepts null because flow_ is empty until updateView has been given a flow.
bool isYouTube(const KxSharingFlow* flow) { return (flow ? flow->idOrEmpty() : std::string()) == flowId::kYouTube; }
ui::Rect shiftedDown(const ui::Rect& r, double dy) { return ui::Rect(r.minX(), r.minY() + dy, r.width(), r.height()); }

bool holdsAngleBracket(const std::string& s) { return s.find_first_of("<>") != std::string::npos; }

// Whether replacing [location, location + length) of `current` by
// `replacement` keeps the text within `limit` (0: none). An edit that does
// not lengthen the text always passes.
bool withinLimit(const std::string& current, size_t location, size_t length, const std::string& replacement,
                 size_t limit, size_t (*measure)(const std::string&, const KxSharingFlow*), const KxSharingFlow* flow) {
    if (limit == 0) return true;
    // std::string::replace throws for a start past the end, and the subtraction below would wrap.
    // With 10 bytes of text, location 12 and length 3 become 10 and 0, which appends.
    location = std::min(location, current.size());
    length = std::min(length, current.size() - location);
    std::string next = current;
    next.replace(location, length, replacement);
    size_t before = measure(current, flow), after = measure(next, flow);
    // The second test lets the user cut down a text that arrived too long: with a limit of 100,
    // going from 120 to 119 passes while 121 is refused.
    return after <= limit || after <= before;
}

}  // namespace

// Stands between the text widgets and the view. It holds the view weakly, since the view keeps it
// in delegate_ and a strong pointer back would form a cycle. Once the view is gone, edits and the
// return key are simply allowed.
class KxSharingEditTitleAndMessageView::Delegate : public ui::TextFieldDelegate, public ui::TextViewDelegate {
public:
    explicit Delegate(std::weak_ptr<ui::View> view) : view_(std::move(view)) {}
    bool textFieldShouldChangeCharacters(ui::TextField&, size_t location, size_t length,
                                         const std::string& replacement) override {
        auto v = self();
        return !v || v->textFieldShouldChange(location, length, replacement);
    }
    bool textFieldShouldReturn(ui::TextField&) override {
        auto v = self();
        return !v || v->textFieldShouldReturn();
    }
    bool textViewShouldChangeText(ui::TextView&, size_t location, size_t length,
                                  const std::string& replacement) override {
        auto v = self();
        return !v || v->textViewShouldChange(location, length, replacement);
    }
    void textViewDidChange(ui::TextView&) override {
        if (auto v = self()) v->updateOkButton();
    }

private:
    std::shared_ptr<KxSharingEditTitleAndMessageView> self() const {
        return std::dynamic_pointer_cast<KxSharingEditTitleAndMessageView>(view_.lock());
    }
    std::weak_ptr<ui::View> view_;
};

void KxSharingEditTitleAndMessageView::loadViewWithFrame(const ui::Rect& frame) {
    // Must run first: the title copies its font and colours from the base's views, and the base's
    // frames are adjusted further down.
    KxSharingEditMessageView::loadViewWithFrame(frame);
    bool tablet = isTablet(), tall = isTallPhone(), other = !tablet && !tall;
    double width = frame.width();
    ui::Rect panel = panelFrame();
    delegate_ = std::make_shared<Delegate>(weak_from_this());
    messageView_->setDelegate(delegate_);

    ui::ImagePtr field =
        ui::Image::named(tablet ? "share_textfield_background_ipad.png" : "share_textfield_background.png");
    ui::Size fs = field ? field->size() : ui::Size{};
    originalTitleLabelFrame_ = ui::Rect(whole((width - fs.width) / 2),
                                        whole(panel.minY() + (tablet ? 200 : tall ? 174 : 130)), fs.width, tablet ? 30 : 20);
    movedTitleLabelFrame_ = shiftedDown(originalTitleLabelFrame_, other ? 22 : 0);
    titleLabel_ = std::make_shared<KxSharingLabel>(originalTitleLabelFrame_);
    titleLabel_->setFont(messageLabel_->font());
    titleLabel_->setTextAlignment(messageLabel_->textAlignment());
    titleLabel_->setText("Title:");
    addSubview(titleLabel_);

    originalTitleFieldFrame_ =
        ui::Rect(whole((width - fs.width) / 2), whole(originalTitleLabelFrame_.maxY() + 4), fs.width, fs.height);
    movedTitleFieldFrame_ = shiftedDown(originalTitleFieldFrame_, other ? 22 : 0);
    titleBackgroundView_ = std::make_shared<ui::ImageView>(field);
    titleBackgroundView_->setFrame(originalTitleFieldFrame_);
    addSubview(titleBackgroundView_);
    titleField_ = std::make_shared<KxTextField>(originalTitleFieldFrame_);
    titleField_->setDelegate(delegate_);
    titleField_->setFont(messageView_->font());
    titleField_->setTextColor(messageView_->textColor());
    titleField_->setBackgroundColor(messageView_->backgroundColor());
    std::weak_ptr<ui::View> weak = weak_from_this();
    titleField_->addTarget(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
        if (auto s = std::dynamic_pointer_cast<KxSharingEditTitleAndMessageView>(weak.lock()))
            s->textFieldDidChangeEditing();
    });
    addSubview(titleField_);

    ui::Rect lf = originalMessageLabelFrame_;
    // Moves the base's caption below the title field. On a small phone with the panel at 0 and a
    // field 30 high, the field spans 154 to 184, the caption starts at 200 and the box at 224.
    // With the keyboard up the title moves 22 and these 14, so the gap shrinks from 16 to 8.
    originalMessageLabelFrame_ = ui::Rect(lf.minX(), originalTitleFieldFrame_.maxY() + 16, lf.width(), lf.height());
    movedMessageLabelFrame_ = shiftedDown(originalMessageLabelFrame_, other ? 14 : 0);
    // Kept apart because moveViewForKeyboardBy overwrites movedMessageLabelFrame_ and needs the
    // full-size frame back later.
    originalMovedMessageLabelFrame_ = movedMessageLabelFrame_;
    messageLabel_->setFrame(originalMessageLabelFrame_);

    ui::Rect bf = originalMessageViewFrame_;
    originalMessageViewFrame_ = ui::Rect(bf.minX(), originalMessageLabelFrame_.maxY() + 4, bf.width(), bf.height());
    movedMessageViewFrame_ = shiftedDown(originalMessageViewFrame_, other ? 14 : 0);
    messageBackgroundView_->setFrame(originalMessageViewFrame_);
    messageView_->setFrame(originalMessageViewFrame_);
    // Needed again, as the title views were added after the base had raised the close button.
    bringSubviewToFront(closeButton_.get());
}

std::string KxSharingEditTitleAndMessageView::findMessageLabelStringForFlow(const KxSharingFlow& flow) const {
    std::string id = flow.idOrEmpty();
    if (flow.shareType() == KxShareTypeVideo &&
        (id == flowId::kFacebook || id == flowId::kYouTube || id == flowId::kRenren))
        return "Description:";
    // The base knows Facebook links and throws for the rest, so a video flow outside the list
    // above ends in its exception.
    return KxSharingEditMessageView::findMessageLabelStringForFlow(flow);
}

std::string KxSharingEditTitleAndMessageView::findOkStringForFlow(const KxSharingFlow& flow) const {
    std::string id = flow.idOrEmpty();
    if (flow.shareType() == KxShareTypeVideo) {
        if (id == flowId::kFacebook) return "Upload to Facebook";
        if (id == flowId::kYouTube) return "Upload to YouTube";
        if (id == flowId::kRenren) return "Upload to Renren";
    }
    return KxSharingEditMessageView::findOkStringForFlow(flow);
}

void KxSharingEditTitleAndMessageView::updateView(const KxSharingFlowPtr& flow) {
    // Stored before anything else, because updateOkButton picks its rules from flow_.
    flow_ = flow;
    KxSharingEditMessageView::updateView(flow);
    // The cast gives null both for a null flow and for one that is not a video flow; either way
    // the title is emptied.
    auto video = std::dynamic_pointer_cast<KxAbstractVideoSharingFlow>(flow);
    titleField_->setText(video ? video->videoTitle().value_or("") : "");
    updateOkButton();
}

void KxSharingEditTitleAndMessageView::viewWillAppear() {
    KxSharingEditMessageView::viewWillAppear();
    // The base has just enabled OK unconditionally; this switches it off again if the texts do not
    // qualify.
    updateOkButton();
}

void KxSharingEditTitleAndMessageView::fillFlowWithData(const KxSharingFlowPtr& flow) {
    KxSharingEditMessageView::fillFlowWithData(flow);
    // Flows of other kinds have no title to fill, so for them just the message is written back.
    if (auto video = std::dynamic_pointer_cast<KxAbstractVideoSharingFlow>(flow)) video->setVideoTitle(titleField_->text());
}

bool KxSharingEditTitleAndMessageView::shouldBlockTitleReplacementText(const std::string& text,
                                                                       const KxSharingFlow* flow) {
    // Looks at the inserted piece, not at the whole text, so deleting still works in a text that
    // already holds a bracket.
    return isYouTube(flow) && holdsAngleBracket(text);
}

bool KxSharingEditTitleAndMessageView::shouldBlockMessageReplacementText(const std::string& text,
                                                                         const KxSharingFlow* flow) {
    return isYouTube(flow) && holdsAngleBracket(text);
}

size_t KxSharingEditTitleAndMessageView::calculateTitleLength(const std::string& text, const KxSharingFlow* flow) {
    // YouTube's limit is counted in bytes: "é" takes two in UTF-8, so 50 of them fill the 100
    // allowed for a title.
    return isYouTube(flow) ? text.size() : foundation::utf8Length(text);
}

size_t KxSharingEditTitleAndMessageView::calculateMessageLength(const std::string& text, const KxSharingFlow* flow) {
    return isYouTube(flow) ? text.size() : foundation::utf8Length(text);
}

size_t KxSharingEditTitleAndMessageView::getMaxTitleLengthForFlow(const KxSharingFlow* flow) {
    return isYouTube(flow) ? 100 : 0;
}

size_t KxSharingEditTitleAndMessageView::getMaxMessageLengthForFlow(const KxSharingFlow* flow) {
    return isYouTube(flow) ? 5000 : 0;
}

bool KxSharingEditTitleAndMessageView::textFieldShouldChange(size_t location, size_t length,
                                                             const std::string& replacement) {
    const KxSharingFlow* flow = flow_.get();
    if (shouldBlockTitleReplacementText(replacement, flow)) return false;
    return withinLimit(titleField_->text(), location, length, replacement, getMaxTitleLengthForFlow(flow),
                       &calculateTitleLength, flow);
}

bool KxSharingEditTitleAndMessageView::textViewShouldChange(size_t location, size_t length,
                                                            const std::string& replacement) {
    const KxSharingFlow* flow = flow_.get();
    if (shouldBlockMessageReplacementText(replacement, flow)) return false;
    return withinLimit(messageView_->text(), location, length, replacement, getMaxMessageLengthForFlow(flow),
                       &calculateMessageLength, flow);
}

// Return moves on to the description instead of ending the edit.
bool KxSharingEditTitleAndMessageView::textFieldShouldReturn() {
    messageView_->becomeFirstResponder();
    return false;
}

void KxSharingEditTitleAndMessageView::textFieldDidChangeEditing() { updateOkButton(); }

bool KxSharingEditTitleAndMessageView::shouldBlockOkButtonForTitleText(const std::string& title) const {
    // Applies to every flow: a title without text blocks OK whatever the service.
    if (!KxStringUtils::hasText(title)) return true;
    const KxSharingFlow* flow = flow_.get();
    // Has to return before the length tests: the maximum is 0 for other flows, meaning no limit,
    // and comparing with it would block every title.
    if (!isYouTube(flow)) return false;
    const std::string& message = messageView_->text();
    size_t maxTitle = getMaxTitleLengthForFlow(flow), maxMessage = getMaxMessageLengthForFlow(flow);
    // Repeats the typing rules on the complete texts, because those loaded by updateView never
    // passed the per-edit checks. A description of 5001 bytes from the flow keeps OK disabled
    // until it is shortened.
    return holdsAngleBracket(title) || holdsAngleBracket(message) || calculateTitleLength(title, flow) > maxTitle ||
           calculateMessageLength(message, flow) > maxMessage;
}

void KxSharingEditTitleAndMessageView::updateOkButton() {
    okButton_->setEnabled(!shouldBlockOkButtonForTitleText(titleField_->text()));
}

void KxSharingEditTitleAndMessageView::moveViewForKeyboardBy(double height) {
    // Above 220 points a small phone has no room for the captions, so both shrink to zero size and
    // the title field drops another 22. With a field 30 high and the panel at 0, it then spans 198
    // to 228, just above the box at 238.
    bool tallKeyboardOnSmallPhone = !isTablet() && !isTallPhone() && height > 220;
    if (tallKeyboardOnSmallPhone)
        movedMessageLabelFrame_ = ui::Rect(originalMovedMessageLabelFrame_.minX(), originalMovedMessageLabelFrame_.minY(), 0, 0);
    else
        movedMessageLabelFrame_ = originalMovedMessageLabelFrame_;
    // Must follow the choice above, since the base applies movedMessageLabelFrame_ to the caption.
    KxSharingEditMessageView::moveViewForKeyboardBy(height);
    if (tallKeyboardOnSmallPhone) {
        titleLabel_->setFrame(ui::Rect(movedTitleLabelFrame_.minX(), movedTitleLabelFrame_.minY(), 0, 0));
        titleField_->setFrame(shiftedDown(movedTitleFieldFrame_, 22));
        titleBackgroundView_->setFrame(shiftedDown(movedTitleFieldFrame_, 22));
    } else {
        titleLabel_->setFrame(movedTitleLabelFrame_);
        titleField_->setFrame(movedTitleFieldFrame_);
        titleBackgroundView_->setFrame(movedTitleFieldFrame_);
    }
}

// Called by the base inside its animation, so the title views slide back together with the rest.
// The resting frames carry their full size, which also brings back a collapsed caption.
void KxSharingEditTitleAndMessageView::restoreViewPositionForKeyboard() {
    KxSharingEditMessageView::restoreViewPositionForKeyboard();
    titleLabel_->setFrame(originalTitleLabelFrame_);
    titleField_->setFrame(originalTitleFieldFrame_);
    titleBackgroundView_->setFrame(originalTitleFieldFrame_);
}
