/*
 * Lays out and drives one row of the video list. populateCellWithMedia ties the cell to a video:
 * it drops what was pending for the previous one, fills the texts, takes the thumbnail from the
 * disk cache or the network and may send the impression request. showButtons puts rating buttons
 * in place of the views and ratio texts, and a thumb vote goes to MyMediaList and removes them
 * again. A cell can change its video or be gone before an answer comes, so callbacks hold it
 * weakly and the thumbnail's compares video ids.
 */
#include "Classes/recording/gallery/MediaInfoTableViewCell.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Classes/recording/gallery/MediaButton.h"
#include "Classes/recording/gallery/MediaList.h"
#include "Classes/recording/gallery/MyMediaList.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/net/ExternalURL.h"
#include "platform/ui/Image.h"

namespace {

namespace fs = std::filesystem;

// The name the hold's timer is scheduled and cancelled under; both calls must use the same one.
constexpr const char* kReportPressName = "reportHeld";

// How a locale groups the digits of a whole number: the separator and the
// sizes of the groups from the right, the last size repeating ("\3": threes;
// empty: no groups).
struct NumberGrouping {
    std::string separator;
    // Raw byte values, not digit characters: "\3\2" means one group of three, then twos.
    std::string sizes;
};

// The grouping of the named locale, or threes with a comma when the system
// does not have that locale.
NumberGrouping numberGroupingOfLocale(const std::string& name) {
    // A locale object of its own leaves the process's locale as it is.
    const locale_t locale = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return {",", "\3"};
    // Both texts are copied into strings here because the returned pointers must not be used after
    // freelocale.
    NumberGrouping grouping{::nl_langinfo_l(THOUSEP, locale), ::nl_langinfo_l(GROUPING, locale)};
    ::freelocale(locale);
    // With no separator there is nothing to put between groups; empty sizes make groupedDigits
    // return the digits unchanged.
    if (grouping.separator.empty()) grouping.sizes.clear();
    return grouping;
}

// The digits with the separator between their groups; a size of 0 or below
// (CHAR_MAX in the locale's data) ends the grouping there.
std::string groupedDigits(const std::string& digits, const NumberGrouping& grouping) {
    // With "\3" and a comma, "1234567" moves `end` from 7 to 4 to 1 and collects ",234,567"; the
    // "1" left over goes in front. With "\3\2" the result is "12,34,567".
    std::string groups;  // the separated groups, from the right
    size_t end = digits.size();
    for (size_t i = 0; !grouping.sizes.empty();) {
        const int size = static_cast<signed char>(grouping.sizes[i]);
        // Stopping at size >= end avoids a leading separator: "123" stays "123". Where plain char
        // is unsigned, the cast turns CHAR_MAX into -1, so both tests for the end mark are needed.
        if (size <= 0 || size == CHAR_MAX || static_cast<size_t>(size) >= end) break;
        end -= static_cast<size_t>(size);
        groups.insert(0, grouping.separator + digits.substr(end, static_cast<size_t>(size)));
        if (i + 1 < grouping.sizes.size()) ++i;
    }
    return digits.substr(0, end) + groups;
}

std::string tabletName(const std::string& base, bool tablet) { return base + (tablet ? "Ipad.png" : ".png"); }

// Hears the report alerts' answers for a cell that may be gone by then.
class ReportAnswers : public ui::AlertViewDelegate {
public:
    explicit ReportAnswers(std::weak_ptr<MediaInfoTableViewCell> cell) : cell_(std::move(cell)) {}
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override {
        auto cell = cell_.lock();
        // YES is button 1 of the question reportHeld() puts up. Other answers, and a cell that is
        // gone or empty, change nothing.
        if (!cell || !cell->mediaInfo() || alert.numberOfButtons() < 2 || index != 1) return;
        const MediaInfoPtr media = cell->mediaInfo();
        KxAnalitics::event(MediaInfoTableViewCell::kFlagsEvent, {{"flags", "offensive"}});
        foundation::NotificationCenter::defaultCenter().post(MediaInfoTableViewCell::kFlaggedNotification, nullptr,
                                                             {{"videoId", media->videoId}});
        // The three flags are up, down and reported, as the calls in thumbUp() and thumbDown()
        // show.
        MyMediaList::sharedMyMediaList().updateMedia(media, false, false, true);
        MyMediaList::sharedMyMediaList().saveMyListWithDelay();
    }

private:
    std::weak_ptr<MediaInfoTableViewCell> cell_;
};

}  // namespace

MediaInfoTableViewCell::MediaInfoTableViewCell(const std::string& reuseIdentifier, bool tablet)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier), tablet_(tablet) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Phone measures are multiplied by k. The cell's own height is not: it is 120 on phones and
    // 320 on tablets.
    const double k = tablet ? 2 : 1;
    const double width = tablet ? 768 : 320;
    setFrame(ui::Rect(0, 0, width, tablet ? 320 : 120));
    // Added first, so that it lies behind everything else in the cell.
    selectedBackground_ = std::make_shared<ui::View>(bounds());
    selectedBackground_->setBackgroundColor(ui::Color::rgb(0.85, 0.9, 1.0));
    selectedBackground_->setHidden(true);
    contentView()->addSubview(selectedBackground_);

    thumb_ = std::make_shared<ui::ImageView>(ui::Rect(5 * k, 5 * k, 120 * k, 90 * k));
    thumb_->setBackgroundColor(ui::Color::rgb(0.2, 0.2, 0.2));
    contentView()->addSubview(thumb_);
    spinner_ = std::make_shared<ui::ActivityIndicatorView>();
    spinner_->setFrame(ui::Rect(thumb_->frame().midX() - 10, thumb_->frame().midY() - 10, 20, 20));
    spinner_->setHidesWhenStopped(true);
    contentView()->addSubview(spinner_);

    // The text column takes what the thumbnail leaves: on a phone it starts at 133 and is 182
    // wide.
    const double x = thumb_->frame().maxX() + 8 * k;
    const double w = width - x - 5 * k;
    // Adds a label to the text column and returns it with its own type. `y` and `h` must come
    // already scaled, while `size` is scaled here.
    auto label = [&](auto ptr, double y, double h, double size, bool bold) {
        ptr->setFrame(ui::Rect(x, y, w, h));
        ptr->setFont(bold ? ui::Font::boldSystemFont(size * k) : ui::Font::systemFont(size * k));
        ptr->setTextColor(ui::Color::black());
        contentView()->addSubview(ptr);
        return ptr;
    };
    title_ = label(std::make_shared<VerticallyAlignedLabel>(), 5 * k, 34 * k, 14, true);
    title_->setNumberOfLines(2);
    description_ = label(std::make_shared<VerticallyAlignedLabel>(), 39 * k, 30 * k, 11, false);
    description_->setNumberOfLines(2);
    description_->setTextColor(ui::Color::rgb(0.3, 0.3, 0.3));
    author_ = label(std::make_shared<ui::Label>(), 69 * k, 14 * k, 11, false);
    views_ = label(std::make_shared<ui::Label>(), 83 * k, 14 * k, 11, false);
    // Sits in the thumbnail's lower right corner, 2 points (4 on tablets) from both edges.
    duration_ = std::make_shared<ui::Label>(ui::Rect(thumb_->frame().maxX() - 58 * k, thumb_->frame().maxY() - 16 * k,
                                                     56 * k, 14 * k));
    duration_->setAdjustsFontSizeToFitWidth(true);
    duration_->setFont(ui::Font::boldSystemFont(11 * k));
    duration_->setTextColor(ui::Color::white());
    duration_->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.6));
    duration_->setTextAlignment(ui::TextAlignment::Center);
    contentView()->addSubview(duration_);
    ratioIcon_ = std::make_shared<ui::ImageView>(ui::Rect(x + w - 60 * k, 83 * k, 14 * k, 14 * k));
    ratioIcon_->setImage(ui::Image::named(tabletName("mini-thumb", tablet)));
    contentView()->addSubview(ratioIcon_);
    ratio_ = std::make_shared<ui::Label>(ui::Rect(x + w - 44 * k, 83 * k, 44 * k, 14 * k));
    ratio_->setFont(ui::Font::systemFont(11 * k));
    contentView()->addSubview(ratio_);
}

MediaInfoTableViewCell::~MediaInfoTableViewCell() {
    // A picture still on its way has no cell left to show it.
    if (thumbRequest_) thumbRequest_->cancelRequest();
}

// --- texts ---

std::string MediaInfoTableViewCell::durationText(int seconds) {
    // 75 gives "01:15" and 3725 gives "01:02:05". Zero would give "00:00", but refresh() hides the
    // label below 1.
    char buf[64];
    if (seconds < 60)
        std::snprintf(buf, sizeof buf, "00:%02d", seconds);
    else if (seconds < 3600)
        std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    return buf;
}

std::string MediaInfoTableViewCell::viewsText(int views) {
    // The number in the decimal style of the user's locale; groups of three
    // with a comma where the locale is not installed.
    const std::string digits = std::to_string(std::llabs(static_cast<long long>(views)));
    const NumberGrouping grouping = numberGroupingOfLocale(KxLocalizationLib::getUserLocale() + ".UTF-8");
    std::string number = groupedDigits(digits, grouping);
    if (views < 0) number = "-" + number;
    std::string format = foundation::localizedString("%@ views");
    const auto at = format.find("%@");
    // A translation without the placeholder still shows the number, put in front of it.
    if (at == std::string::npos) return number + " " + format;
    return format.replace(at, 2, number);
}

std::optional<std::string> MediaInfoTableViewCell::likeRatioText(int up, int down) {
    // Added as long long, since two large counts could overflow an int. A total below 1 has no
    // ratio, which also keeps the division from dividing by zero.
    const long long total = static_cast<long long>(up) + down;
    if (total < 1) return std::nullopt;
    // The fraction is cut off, not rounded: 2 up and 1 down give "66%".
    return std::to_string(static_cast<int>(std::trunc(static_cast<double>(up) / static_cast<double>(total) * 100.0))) +
           "%";
}

std::string MediaInfoTableViewCell::thumbnailPath(const std::string& thumbnailUrl) {
    // The hash gives a valid file name whatever characters the URL holds, and the same URL always
    // leads to the same cached file.
    return (fs::path(KxUtils::cachesPath(kThumbFolder)) / KxURLUtils::sha1StringWithString(thumbnailUrl)).string();
}

// --- filling ---

void MediaInfoTableViewCell::populateCellWithMedia(const MediaInfoPtr& media) {
    if (promo_) promo_->setHidden(true);
    // A hold begun on the previous video must not end in a report question about the next one.
    cancelSelectors();
    mediaInfo_ = media;
    // Dropped before the null check, so that an emptied cell no longer follows its old video.
    thumbedObserver_.reset();
    if (!media) return;
    std::weak_ptr<MediaInfoTableViewCell> weak = self();
    // Registered for this very MediaInfo object, so votes on other videos do not refresh the cell.
    thumbedObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MyMediaList::kThumbedNotification, media.get(),
        foundation::bindWeak(weak, [](auto& c, const foundation::Notification&) { c.refresh(); }));
    refresh();
    showThumbnail();
    // A video can be shown many times as cells are filled again, so MediaList, which keeps the
    // URLs sent, decides whether this one goes out.
    if (!media->impressUrl.empty() && MediaList::sharedMediaList().addSentVideoImpressUrl(media->impressUrl))
        sendAsyncImpressionRequest(*media);
}

void MediaInfoTableViewCell::refresh() {
    if (!mediaInfo_) return;
    const MediaInfo& m = *mediaInfo_;
    title_->setText(m.title);
    description_->setText(m.description);
    author_->setText(m.author);
    views_->setText(viewsText(m.viewCount));
    duration_->setText(durationText(m.duration));
    duration_->setHidden(m.duration < 1);
    showRatio();
}

void MediaInfoTableViewCell::showRatio() {
    const auto ratio = mediaInfo_ ? likeRatioText(mediaInfo_->thumbsUp, mediaInfo_->thumbsDown) : std::nullopt;
    ratio_->setText(ratio.value_or(""));
    // like_ stands for all three buttons, which are made and removed together. The callers change
    // it before calling here, or the ratio would follow the old state.
    const bool buttonsShown = like_ != nullptr;
    ratio_->setHidden(!ratio || buttonsShown);
    ratioIcon_->setHidden(!ratio || buttonsShown);
}

void MediaInfoTableViewCell::showThumbnail() {
    // Cleared first, so that a reused cell does not show the previous video's picture while the
    // new one loads.
    thumb_->setImage(nullptr);
    if (thumbRequest_) {
        thumbRequest_->cancelRequest();
        thumbRequest_.reset();
    }
    spinner_->stopAnimating();
    const std::string url = mediaInfo_->thumbnailUrl;
    const std::string path = thumbnailPath(url);
    std::error_code ec;
    // With the error code a failed check does not throw; the picture then counts as not cached and
    // is downloaded.
    if (fs::is_regular_file(path, ec)) {
        thumb_->setImage(ui::Image::withContentsOfFile(path));
        return;
    }
    // A folder that cannot be made is logged and the download still goes on; if the write fails
    // too, the thumbnail stays blank.
    if (auto made = foundation::createFolders(fs::path(path).parent_path()); made.isError())
        foundation::Log::write(made.error().message);
    auto request = KxAsyncHttpRequest::initWithStringURL(url);
    if (!request) return;
    // The id travels with the request, so the callback can tell which video it answers without
    // asking the cell.
    request->setRequestIdStr(mediaInfo_->videoId);
    std::weak_ptr<MediaInfoTableViewCell> weak = self();
    // Holds the path by value and the cell weakly: a 404 can be reported and a picture cached
    // without the cell, and just the display needs it.
    request->setCallbackSelector([weak, path](KxAsyncHttpRequest& r) {
        auto c = weak.lock();
        if (r.httpStatus() == 404) {
            foundation::NotificationCenter::defaultCenter().post(kUnaccessibleNotification, nullptr,
                                                                 {{"videoId", r.requestIdStr()}});
        } else if (r.isHTTPSuccess() && r.receivedData()) {
            // Written whole or not at all, so a torn file never counts as cached.
            if (foundation::writeFileAtomically(path, *r.receivedData()).hasValue()) {
                // The cell may have moved on to another video while this one loaded; the picture
                // is then cached but not shown here.
                if (c && c->mediaInfo_ && c->mediaInfo_->videoId == r.requestIdStr())
                    c->thumb_->setImage(ui::Image::withContentsOfFile(path));
            }
        }
        if (c) {
            c->spinner_->stopAnimating();
            c->thumbRequest_.reset();
        }
    });
    thumbRequest_ = request;
    spinner_->startAnimating();
    // The local `request` keeps the object alive through this call even if the callback clears the
    // member. A request that could not be sent is dropped here and the spinner stopped.
    if (!request->sendRequest()) {
        thumbRequest_.reset();
        spinner_->stopAnimating();
    }
}

// Sent without a callback, so neither the answer nor a failure has any effect here.
void MediaInfoTableViewCell::fetch(const std::string& url) {
    if (url.empty()) return;
    if (auto request = KxAsyncHttpRequest::initWithStringURL(url)) request->sendRequest();
}

void MediaInfoTableViewCell::sendAsyncImpressionRequest(const MediaInfo& media) { fetch(media.impressUrl); }

void MediaInfoTableViewCell::sendAsyncClickRequest(const MediaInfo& media) { fetch(media.clickUrl); }

ui::Button* MediaInfoTableViewCell::findButtonInView(ui::View& view) {
    // typeid matches the exact class: a subclass of ui::Button is not returned, though its
    // subviews are still searched, depth first.
    if (typeid(view) == typeid(ui::Button)) return static_cast<ui::Button*>(&view);
    for (const auto& sub : view.subviews())
        if (auto* found = findButtonInView(*sub)) return found;
    return nullptr;
}

// --- selection and buttons ---

void MediaInfoTableViewCell::setSelected(bool on, bool animated) {
    ui::TableViewCell::setSelected(on, animated);
    // The constructor turns the standard selection style off, so this view is what shows the
    // selection.
    selectedBackground_->setHidden(!on);
}

std::shared_ptr<ui::Button> MediaInfoTableViewCell::ratingButton(const std::string& name, int tag, double x) {
    auto image = ui::Image::named(tabletName(name, tablet_));
    const double k = tablet_ ? 2 : 1;
    // Without an image the button is 32 x 24 on a phone and shows a sign for its tag; in a cell
    // 120 high its top is then at 92, 4 points clear of the bottom.
    const ui::Size size = image ? image->size() : ui::Size{32 * k, 24 * k};
    auto b =
        std::make_shared<ui::Button>(ui::Rect(x, bounds().height() - size.height - 4 * k, size.width, size.height));
    if (image) b->setImage(image);
    else b->setTitle(tag == kTagUp ? "+" : tag == kTagDown ? "-" : "!");
    b->setTitleColor(ui::Color::black());
    b->setTag(tag);
    contentView()->addSubview(b);
    return b;
}

void MediaInfoTableViewCell::showButtons() {
    // Clears an earlier set first, so that a second call does not stack buttons; a cell without a
    // video ends up with none.
    removeButtons();
    if (!mediaInfo_) return;
    const double k = tablet_ ? 2 : 1;
    const double x0 = title_->frame().x();
    like_ = ratingButton("thumbs-up-button", kTagUp, x0);
    // Each button starts where the one before it ends: at the phone's fallback size they stand at
    // 133, 171 and 209.
    unlike_ = ratingButton("thumbs-down-button", kTagDown, like_->frame().maxX() + 6 * k);
    flag_ = ratingButton("report-button", kTagReport, unlike_->frame().maxX() + 6 * k);
    std::weak_ptr<MediaInfoTableViewCell> weak = self();
    like_->addTarget(ui::ControlEvent::TouchUpInside,
                     foundation::bindWeak(weak, [](auto& c, ui::Control&) { c.thumbUp(); }));
    unlike_->addTarget(ui::ControlEvent::TouchUpInside,
                       foundation::bindWeak(weak, [](auto& c, ui::Control&) { c.thumbDown(); }));
    // Reporting takes a hold: the touch starts the timer, and a release inside or outside the
    // button ends it.
    flag_->addTarget(ui::ControlEvent::TouchDown,
                     foundation::bindWeak(weak, [](auto& c, ui::Control&) { c.reportPressed(); }));
    flag_->addTarget(ui::ControlEvent::TouchUpInside | ui::ControlEvent::TouchUpOutside,
                     foundation::bindWeak(weak, [](auto& c, ui::Control&) { c.reportReleased(); }));
    views_->setHidden(true);
    showRatio();
    // The promo strip needs both a text and a link to open.
    if (!mediaInfo_->promoUrl.empty() && !mediaInfo_->promoText.empty()) {
        const double w = bounds().width();
        promo_ = std::make_shared<ui::View>(ui::Rect(0, 0, w, 30 * k));
        promo_->setBackgroundColor(ui::Color::rgb(1, 1, 0.85, 0.95));
        auto text = std::make_shared<ui::Label>(ui::Rect(5 * k, 0, w - 140 * k, 30 * k));
        text->setText(mediaInfo_->promoText);
        text->setFont(ui::Font::systemFont(11 * k));
        text->setAdjustsFontSizeToFitWidth(true);
        promo_->addSubview(text);
        // On a 320 point cell with 60 point buttons the text ends at 185, YES runs from 190 to 250
        // and NO from 254 to 314.
        auto yes = MediaButton::customMediaButtonAtPosition({w - 130 * k, 2 * k});
        yes->setTitle(foundation::localizedString("YES"));
        auto no = MediaButton::customMediaButtonAtPosition({yes->frame().maxX() + 4 * k, 2 * k});
        no->setTitle(foundation::localizedString("NO"));
        // Copied, so that YES opens the link this strip was made for whatever video the cell holds
        // by then.
        const std::string url = mediaInfo_->promoUrl;
        yes->addTarget(ui::ControlEvent::TouchUpInside, [weak, url](ui::Control&) {
            net::ExternalURL::open(url);
            if (auto c = weak.lock(); c && c->promo_) c->promo_->setHidden(true);
        });
        no->addTarget(ui::ControlEvent::TouchUpInside, foundation::bindWeak(weak, [](auto& c, ui::Control&) {
                          if (c.promo_) c.promo_->setHidden(true);
                      }));
        promo_->addSubview(yes);
        promo_->addSubview(no);
        contentView()->addSubview(promo_);
        promoShown_ = true;
    }
}

void MediaInfoTableViewCell::removeButtons() {
    // The report button is about to go, so a hold still running on it ends too.
    cancelSelectors();
    for (auto* b : {&like_, &unlike_, &flag_}) {
        if (*b) (*b)->removeFromSuperview();
        b->reset();
    }
    if (promo_) promo_->removeFromSuperview();
    promo_.reset();
    views_->setHidden(false);
    showRatio();
}

void MediaInfoTableViewCell::cancelSelectors() {
    cancelPrevious(kReportPressName);
    // A set press time means the press is still undecided, so it goes together with the timer.
    reportPressTime_.reset();
}

void MediaInfoTableViewCell::thumbUp() {
    if (!mediaInfo_) return;
    KxAnalitics::event(kFlagsEvent, {{"flags", "up"}});
    MyMediaList::sharedMyMediaList().updateMedia(mediaInfo_, true, false, false);
    MyMediaList::sharedMyMediaList().saveMyListWithDelay();
    removeButtons();
}

void MediaInfoTableViewCell::thumbDown() {
    if (!mediaInfo_) return;
    // Kept locally, so that the vote goes to the same video even if a listener of the notification
    // refills the cell.
    const MediaInfoPtr media = mediaInfo_;
    KxAnalitics::event(kFlagsEvent, {{"flags", "down"}});
    foundation::NotificationCenter::defaultCenter().post(kThumbedDownNotification, nullptr,
                                                         {{"videoId", media->videoId}});
    MyMediaList::sharedMyMediaList().updateMedia(media, false, true, false);
    MyMediaList::sharedMyMediaList().saveMyListWithDelay();
    removeButtons();
}

void MediaInfoTableViewCell::reportPressed() {
    cancelSelectors();
    reportPressTime_ = foundation::RunLoop::main().now();
    // If the finger stays down for kReportHold, reportHeld() asks the question; an earlier release
    // cancels this and shows the hint to hold.
    performAfter(kReportPressName, kReportHold, [this] { reportHeld(); });
}

void MediaInfoTableViewCell::reportReleased() {
    if (!reportPressTime_) return;  // held long enough: the question is up
    cancelSelectors();
    auto alert = std::make_shared<ui::AlertView>("", foundation::localizedString(kHoldText),
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 foundation::localizedString("OK"));
    alert->show();
}

void MediaInfoTableViewCell::reportHeld() {
    // Cleared first, so that the release that follows is ignored and does not add the hint on top
    // of the question.
    reportPressTime_.reset();
    // The alert takes its delegate as a weak pointer, so the cell keeps the object alive, and one
    // serves all its questions.
    if (!alertAnswers_)
        alertAnswers_ = std::make_shared<ReportAnswers>(self());
    auto alert = std::make_shared<ui::AlertView>(
        "", foundation::localizedString(kReportQuestion), alertAnswers_, foundation::localizedString("NO"),
        std::vector<std::string>{foundation::localizedString("YES")});
    alert->show();
}
