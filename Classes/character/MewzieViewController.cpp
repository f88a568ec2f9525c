/*
 * Turns taps, strokes, button presses and idle time into the character's animations, and the
 * frames of those animations into sounds, ads and toy cues. The layout builds the buttons and a
 * set of invisible zones read from a JSON file; a touch point is matched against the zones and
 * ends in playAnimation, while the character hooks swap or refuse the choice. Running animations
 * report back through delegate calls that look at the frame number. buttonSetIndex_ is shared by
 * the buttons, their pictures and their spoken names. The animation table must be loaded before
 * touches arrive, as the handlers use its members unchecked.
 */
#include "Classes/character/MewzieViewController.h"


#include <nlohmann/json.hpp>

#include "Classes/character/CymbalAnimation.h"
#include "Classes/character/DrinkAnimation.h"
#include "Classes/character/FartAnimation.h"
#include "Classes/character/Random32.h"
#include "Classes/character/RectCoord.h"
#include "Classes/character/ReplayAnimationMaker.h"
#include "Classes/character/ScratchAnimation.h"
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

namespace {

// The right and bottom edges are outside, so neighbouring zones never both claim a shared edge and
// a zone of zero size contains no point.
bool contains(const ui::Rect& r, ui::Point p) {
    return p.x >= r.x() && p.x < r.x() + r.width() && p.y >= r.y() && p.y < r.y() + r.height();
}

ui::Point centreOf(const ui::Rect& r) { return {r.x() + r.width() / 2, r.y() + r.height() / 2}; }

// The action buttons' places, as an interface file would give them: the
// first column at the left edge below the character's paw, the second at the
// right edge (points, before the layout's own moves).
struct ButtonFrames {
    ui::Rect movie, glass, dunmore, pie, cymbal;
};

// Only the second column depends on the width: on a phone 320 points wide it starts at x = 260.
// Its y values are provisional, as the layout later lines that column up with the first.
ButtonFrames buttonFramesForDevice(bool tablet, double width) {
    if (tablet)
        return {{0, 784, 120, 120}, {0, 904, 120, 120}, {width - 120, 664, 120, 120}, {width - 120, 784, 120, 120},
                {width - 120, 904, 120, 120}};
    return {{0, 360, 60, 60}, {0, 420, 60, 60}, {width - 60, 300, 60, 60}, {width - 60, 360, 60, 60},
            {width - 60, 420, 60, 60}};
}

}  // namespace

MewzieViewController::MewzieViewController() = default;

MewzieViewController::~MewzieViewController() {
    // The table may never have been loaded, so null entries are skipped. animHead_ is handled
    // apart because its pointer type differs from that of the others.
    for (auto* a : {&animBlink_, &animDrink_, &animLeftFoot_, &animRightFoot_, &animHappy2_, &animAngry_, &animPie_,
                    &animDunmore_, &animCymbal_, &animFart_, &animScratch_, &animStomach_, &animHappy_})
        if (*a) (*a)->setAnimationPaused(true);
    if (animHead_) animHead_->setAnimationPaused(true);
}

// --- touch zones ---------------------------------------------------------------------

foundation::ErrorOr<MewzieViewController::ZoneFrames> MewzieViewController::readTouchZones() {
    auto fail = [](const std::string& why) { return foundation::Error{kErrorDomain, kBadTouchZones, why}; };
    const auto path = foundation::AppHome::resources() / kTouchZonesFile;
    auto bytes = foundation::readFile(path);
    if (bytes.isError()) return fail(bytes.error().message);
    // Parsing runs without exceptions: bad JSON gives a discarded value, which is not an object
    // and so fails the check below.
    const auto doc = nlohmann::json::parse(*bytes, nullptr, false);
    const char* family = isTablet() ? "tablet" : "phone";
    if (!doc.is_object() || !doc.contains(family) || !doc[family].is_object())
        return fail(std::string("no \"") + family + "\" zones in " + path.string());
    const auto& zones = doc[family];
    // Accepts exactly four numbers in the order x, y, width, height: [10, 20, 30, 40] is a zone 30
    // wide and 40 high at (10, 20). A negative width or height is refused, zero is allowed.
    auto rect = [&](const char* key, ui::Rect& out) {
        if (!zones.contains(key)) return false;
        const auto& v = zones[key];
        if (!v.is_array() || v.size() != 4) return false;
        for (const auto& n : v)
            if (!n.is_number()) return false;
        out = {v[0].get<double>(), v[1].get<double>(), v[2].get<double>(), v[3].get<double>()};
        return out.width() >= 0 && out.height() >= 0;
    };
    ZoneFrames f;
    // One bad zone fails the whole read, so a caller gets either all five zones or an error, never
    // a partly filled set.
    if (!rect("head", f.head) || !rect("stomach", f.stomach) || !rect("leftLeg", f.leftLeg) ||
        !rect("rightLeg", f.rightLeg) || !rect("tail", f.tail))
        return fail("a zone is missing or malformed in " + path.string());
    return f;
}

// Reads the frame from the live view, so the moves made during layout count. A view not yet made,
// or ZoneCount, gives an empty rectangle.
ui::Rect MewzieViewController::zoneFrame(Zone zone) const {
    const ui::View* v = nullptr;
    switch (zone) {
        case ZoneHead: v = btnHead_.get(); break;
        case ZoneStomach: v = btnStomach_.get(); break;
        case ZoneLeftLeg: v = btnLeftLeg_.get(); break;
        case ZoneRightLeg: v = btnRightLeg_.get(); break;
        case ZoneGlass: v = btnGlass_.get(); break;
        case ZoneTail: v = btnTail_.get(); break;
        case ZoneCount: break;
    }
    return v ? v->frame() : ui::Rect{};
}

std::shared_ptr<ui::Button> MewzieViewController::makeActionButton(const ui::Rect& frame) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setExclusiveTouch(true);
    // Stays hidden until initCharacterViews or toggleCharacterControls shows it; the shop button
    // follows its own visibility rule.
    b->setHidden(true);
    return b;
}

// The numbered steps depend on their order: the shop button is placed from the movie button's
// final frame, and the second column is then centred on the shop, movie and glass buttons. Moving
// the 88-point shift after them would leave the shop button behind.
void MewzieViewController::layOutButtonsAndZones() {
    const bool tablet = isTablet();
    const bool tall = isTallPhone();
    const ButtonFrames frames = buttonFramesForDevice(tablet, KxPurrvoUtils::realScreenWidth());
    btnMovie_ = makeActionButton(frames.movie);
    btnGlass_ = makeActionButton(frames.glass);
    // The glass is a zone: a touch on it reaches the character's view.
    btnGlass_->setUserInteractionEnabled(false);
    btnDunmore_ = makeActionButton(frames.dunmore);
    btnPie_ = makeActionButton(frames.pie);
    btnCymbal_ = makeActionButton(frames.cymbal);
    btnDunmore_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        const AnsweringTouch answering(*this);
        btnDunmore();
    });
    btnPie_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) {
        const AnsweringTouch answering(*this);
        btnPie();
    });
    btnCymbal_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { btnCymbal(); });

    // 1. On 568-point screens the buttons sit 88 points lower.
    if (tall)
        for (auto* b : {&btnMovie_, &btnGlass_, &btnCymbal_, &btnPie_, &btnDunmore_}) {
            ui::Rect f = (*b)->frame();
            f.origin.y += 88;
            (*b)->setFrame(f);
        }
    // 2. The first column at the left edge.
    for (auto* b : {&btnMovie_, &btnGlass_}) {
        ui::Rect f = (*b)->frame();
        f.origin.x = 0;
        (*b)->setFrame(f);
    }
    // 3. The shop button 5 points above the movie button (hidden until the
    // shop exists).
    auto shopImage = KxUtilsImages::universalImageNamed("store_ad_button.png");
    // Without the picture the shop button takes the movie button's size, so the dunmore button
    // still has a sensible frame to line up with.
    const ui::Size shopSize = shopImage ? shopImage->size() : btnMovie_->frame().size;
    const ui::Rect movie = btnMovie_->frame();
    // With the movie button at y = 360 and a picture 40 high, the shop button lands at 360 - 40 -
    // 5 = 315.
    btnStoreAd_ = makeActionButton({movie.x(), movie.y() - shopSize.height - 5, shopSize.width, shopSize.height});
    btnStoreAd_->setImage(shopImage);
    btnStoreAd_->addTarget(ui::ControlEvent::TouchDown, [this](ui::Control&) { touchStoreAd(); });
    btnMovie_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { btnMovie(); });
    // 4. The second column lines up with the first.
    auto centreY = [](ui::Button& b, const ui::Rect& like) {
        // Matches centres rather than tops, as the heights can differ: a shop button at y = 315
        // and 40 high has its middle at 335, so a 60-point dunmore button goes to y = 305.
        ui::Rect f = b.frame();
        f.origin.y = like.midY() - f.height() / 2;
        b.setFrame(f);
    };
    centreY(*btnDunmore_, btnStoreAd_->frame());
    centreY(*btnPie_, btnMovie_->frame());
    centreY(*btnCymbal_, btnGlass_->frame());
    // 5. The button sets alternate from one start to the next.
    if (!didToggleOnFirstRun_) {
        // Set before the stored value is touched, so running the layout again with the flag set
        // does not flip the value a second time.
        didToggleOnFirstRun_ = true;
        auto& defaults = foundation::UserDefaults::standard();
        // Read and written as one step, as another instance may start now
        // (the change is made again over the file's value when it is stored
        // later: it keeps nothing of this frame's).
        auto showing = std::make_shared<bool>(true);
        defaults.update(kLastShowedButtonsKey, [showing](const nlohmann::json& stored) {
            *showing = !foundation::UserDefaults::boolValue(stored);
            return nlohmann::json(*showing);
        });
        // Copied before synchronize, because the change may run again there and rewrite the shared
        // value.
        const bool shown = *showing;
        defaults.synchronize();
        // A stored true becomes false and switches the set here; a stored false becomes true and
        // leaves the set as it was.
        if (!shown) toggleButtonSet();
    }
    // 6. The zones, where the artwork draws the body parts.
    const auto zones = readTouchZones();
    if (!zones) foundation::Log::write("Character screen: no touch zones: " + zones.error().message);
    // These views only carry a frame. They are hidden and take no touches, and
    // processCharacterTouchWithPoint compares points with their frames itself.
    auto zoneView = [](const ui::Rect& r) {
        auto v = std::make_shared<ui::View>(r);
        v->setHidden(true);
        v->setUserInteractionEnabled(false);
        return v;
    };
    // After a failed read the five views are still made, with empty frames, because the code below
    // uses them without a null check.
    const ZoneFrames z = zones.valueOr(ZoneFrames{});
    btnLeftLeg_ = zoneView(z.leftLeg);
    btnRightLeg_ = zoneView(z.rightLeg);
    btnTail_ = zoneView(z.tail);
    btnHead_ = zoneView(z.head);
    btnStomach_ = zoneView(z.stomach);
    // The glass is left out although it is a zone too: it is a button and has already had its
    // 88-point shift.
    if (tall)
        for (auto* v : {&btnLeftLeg_, &btnRightLeg_, &btnTail_, &btnHead_, &btnStomach_})
            (*v)->setFrame(RectCoord::getUpscaledRect((*v)->frame()));
    for (auto* v : {&btnHead_, &btnStomach_, &btnLeftLeg_, &btnRightLeg_, &btnTail_}) view()->addSubview(*v);
    // Added after the zones, so the buttons lie above them.
    for (auto* b : {&btnGlass_, &btnMovie_, &btnStoreAd_, &btnDunmore_, &btnPie_, &btnCymbal_}) view()->addSubview(*b);
}

void MewzieViewController::viewDidLoad() {
    layOutButtonsAndZones();
    showCorrectVideoButton();
    PurrvoViewController::viewDidLoad();
}

// --- the animation table ---------------------------------------------------------------

void MewzieViewController::loadCharacterAnimations() {
    // playCharacterRandomAnimation starts with the first entry and later picks index 0 or 1, so
    // this list needs at least two entries, and one added behind them would not be picked there.
    animations_.push_back(SoundAnimation::animationWithFolder("yawn", {"p_yawn2_11a", "p_yawn3_11a"}));
    animations_.push_back(SoundAnimation::animationWithFolder("sneeze", "p_sneeze"));
    auto self = selfAs<SoundAnimationDelegate>();
    for (auto& a : animations_) a->setDelegate(self);
    animBlink_ = SoundAnimation::animationWithFolder("blink", nullptr);
    animBlink_->setDelegate(self);
    talkAnimation_ = std::make_shared<TalkAnimation>();
    // The maker is optional. Without it recAnimation_ is not set here, which is why touch handling
    // checks it for null.
    if (auto maker = foundation::Context::current().find<ReplayAnimationMaker>()) {
        recAnimation_ = maker->makeReplayAnimation();
        if (recAnimation_) recAnimation_->setDelegate(self);
    }
    listeningAnim_ = SoundAnimation::animationWithFolder("listen", nullptr);
    listeningAnim_->setRepeatCount(0);
    animHead_ = PunchAnimation::animationWithFolder("knockout", {"slap1", "slap2", "slap3", "slap4", "slap5", "slap6"});
    // When the knockout reaches this frame, animationWillPlayFrame asks for the knockdown ad.
    animHead_->setAnimationWillPlayFrameNumber(kHeadFrameMarker);
    animStomach_ = SoundAnimation::animationWithFolder("stomach", {"p_belly1", "p_belly2"});
    animLeftFoot_ = SoundAnimation::animationWithFolder("foot-right", {"p_foot3", "p_foot4"});
    animRightFoot_ = SoundAnimation::animationWithFolder("foot-left", {"p_foot3", "p_foot4"});
    animDrink_ = DrinkAnimation::animationWithFolder("drink", "p_drink_milk");
    animDrink_->setSoundFrameStart(37);
    animHappy_ = SoundAnimation::animationWithFolder("happy-simple", "purr");
    animAngry_ = SoundAnimation::animationWithFolder("angry-tail", {"p_noo", "p_meuu"});
    animAngry_->setSoundFrameStart(8);
    animHappy2_ = SoundAnimation::animationWithFolder("happy", "purr");
    animPie_ = SoundAnimation::animationWithFolder("pie", {"splat_01", "splat_05"});
    animPie_->setSoundFrameStart(13);
    animDunmore_ = SoundAnimation::animationWithFolder("eat", "p_eat");
    animDunmore_->setSoundFrameStart(11);
    animCymbal_ = CymbalAnimation::animationWithFolder("cymbal", "cymbal");
    animCymbal_->setSoundFrameStart(-1);
    animFart_ = FartAnimation::animationWithFolder("fart", {"fart001_11025", "fart002_11025", "fart003_11025"});
    animFart_->setSoundFrameStart(-1);
    animScratch_ = ScratchAnimation::animationWithFolder("scratch", "scratch_kratzen");
    animScratch_->setSoundFrameStart(-1);
    // The element type is spelled out because animHead_ has a pointer type of its own and the list
    // could not be deduced. The delegate is what brings frame callbacks, and with them the toy
    // cues, back to this class; blink and the idle pair were given theirs above.
    for (const SoundAnimationPtr& a : {SoundAnimationPtr(animHead_), animStomach_, animLeftFoot_, animRightFoot_,
                                       animDrink_, animHappy_, animHappy2_, animAngry_, animPie_, animDunmore_,
                                       animCymbal_, animFart_, animScratch_})
        a->setDelegate(self);
}

bool MewzieViewController::isIdleAnimation(const SoundAnimationPtr& a) const {
    // The null test keeps a null argument from matching an animBlink_ that is not loaded yet.
    if (a && a == animBlink_) return true;
    for (const auto& idle : animations_)
        if (idle == a) return true;
    return false;
}

// Returns the animation that is really to run and updates the state that depends on it. Everything
// after the swap looks at the result, so a stomach tap with violence off counts as a purr and not
// as a punch.
SoundAnimationPtr MewzieViewController::playCharacterAnimation(const SoundAnimationPtr& a) {
    SoundAnimationPtr r = a;
    if (!violenceEnabled_) {
        // Both tests look at the requested animation, not at the replacement, so one swap cannot
        // lead to another.
        if (a == animLeftFoot_ || a == animRightFoot_ || a == animAngry_ || a == animStomach_) r = animHappy_;
        if (a == animHead_) r = animHappy2_;
    }
    // A blink leaves the idle timer running; otherwise blinking would keep putting off the yawn
    // and the sneeze.
    if (r != animBlink_) resetIdleAnimationTimer(false);
    // The cymbal and scratch animations keep their frame only while they are current. Once another
    // animation has taken over, they are rewound and begin at frame 0 next time.
    if (currAnimation_ != animCymbal_) animCymbal_->setCurrentFrame(0);
    if (currAnimation_ != animScratch_) animScratch_->setCurrentFrame(0);
    // Stomach hits add to the head's punch count and other animations take from it, while a blink
    // and the head itself leave it alone. Two stomach taps and a foot tap send +1, +1 and -1.
    if (r == animStomach_)
        animHead_->addToPunchCount(1);
    else if (r != animBlink_ && r != animHead_)
        animHead_->addToPunchCount(-1);
    return r;
}

bool MewzieViewController::canPlayCharacterAnimation(const SoundAnimationPtr& a) {
    // While the knockout runs through its fall frames, both ends included, every request is
    // refused. A paused knockout does not block, even if it stopped within that range.
    if (animHead_ && !animHead_->animationPaused() && animHead_->currentFrame() >= kHeadFallFirstFrame &&
        animHead_->currentFrame() <= kHeadFallLastFrame)
        return false;
    // During a scratch only the feet and the tail are refused; the head, the stomach and the
    // buttons can still interrupt it.
    if (currAnimation_ && currAnimation_ == animScratch_ &&
        (a == animLeftFoot_ || a == animRightFoot_ || a == animAngry_))
        return false;
    return true;
}

bool MewzieViewController::characterAnimationDidFinish(const SoundAnimationPtr& a) {
    // The order of the tests matters: the newsletter or news alert is tried only after a knockout
    // that ended in a fall. False is returned only when one was shown.
    if (a == animHead_ && animHead_->didFall() && showNewsletterOrNewsAlert()) return false;
    return true;
}

// With nothing played yet it starts the first idle animation. After that, idleDue gives an even
// choice between yawn and sneeze, and other calls give a blink. The floater ad is asked for on
// each call, whichever animation follows.
void MewzieViewController::playCharacterRandomAnimation(bool idleDue) {
    showFloaterAd("kx_ad_pos_idle_anims");
    if (!currAnimation_) {
        playAnimation(animations_.front());
    } else if (idleDue) {
        playAnimation(animations_[random32() % 2]);
    } else {
        playAnimation(animBlink_);
    }
}

void MewzieViewController::animationWillPlayFrame(SoundAnimation& a) {
    if (&a == animHead_.get()) showPremiumAd("kx_ad_pos_knockdown");
}

void MewzieViewController::handleRichMediaAdOnResumeAnimations() {
    if (isRichMediaAdDisplayed_) {
        // Cleared first, so the controls are restored once per ad even if this is called again.
        isRichMediaAdDisplayed_ = false;
        toggleAllControls(true);
        setAdParentViewVisible(true);
        if (lastRichMediaAdPos_ == "kx_ad_pos_knockdown") {
            // The ad interrupted the knockout, so it goes on from the get-up frame. The start
            // frame is put back to 0 straight after the start, or the next head tap would skip the
            // fall.
            animHead_->setAnimationStartFrame(kHeadGetUpFrame);
            playAnimation(animHead_);
            animHead_->setAnimationStartFrame(0);
        }
    }
    PurrvoViewController::handleRichMediaAdOnResumeAnimations();
}

std::vector<std::string> MewzieViewController::getRichMediaAdHtmlSearchQueries() const {
    // The same four positions are passed to showPremiumAd and showFloaterAd in this class.
    return {"kx_ad_pos_knockdown", "kx_ad_pos_drink", "kx_ad_pos_scratch", "kx_ad_pos_idle_anims"};
}

bool MewzieViewController::isRichMediaFloaterAdPos(const std::optional<std::string>& pos) {
    // A missing position counts as not a floater.
    return pos && *pos == "kx_ad_pos_idle_anims";
}

// --- animation sounds ---------------------------------------------------------------------

void MewzieViewController::animationPlaySound(const std::string& path) {
    animationPlayAQPlayerFile(AQPlayerFile::initWithPath(path));
}

void MewzieViewController::animationPlayAQPlayerFile(const std::shared_ptr<AQPlayerFile>& file) {
    // Talking stops even when there is no player to carry the new sound.
    if (talkAnimation_) talkAnimation_->setAnimationPaused(true);
    if (!audioController_ || !audioController_->player()) return;
    // Must come before rootSoundFile_ is set: stopping removes whatever that member holds, which
    // would otherwise be the new file. The file itself must not be null.
    stopPlayingAudio();
    rootSoundFile_ = file;
    file->setIsRootSound(true);
    file->setDivAmplitudeFactor(1);
    audioController_->player()->addExtraSource(file);
    doAnimationSoundSyncIfAudioPlayerRunning();
}

// Takes out only the character's own sound. The base class stops the rest only when there is no
// player or no other extra source is left, so an unrelated sound keeps playing.
void MewzieViewController::stopPlayingAudio() {
    AQPlayer* player = audioController_ ? audioController_->player() : nullptr;
    if (rootSoundFile_) {
        if (player) player->removeExtraSource(rootSoundFile_);
        rootSoundFile_.reset();
    }
    if (!player || !player->hasExtraSources()) PurrvoViewController::stopPlayingAudio();
}

// --- taps, strokes and buttons ----------------------------------------------------------------

void MewzieViewController::processCharacterTouchWithPoint(ui::Point p) {
    // Touches on the character are ignored while a replay runs.
    if (recAnimation_ && !recAnimation_->animationPaused()) return;
    // The order settles overlaps, as the first zone containing the point wins: a point in both
    // head and stomach counts as the head.
    static constexpr Zone order[] = {ZoneHead, ZoneStomach, ZoneLeftLeg, ZoneRightLeg, ZoneGlass, ZoneTail};
    for (Zone zone : order) {
        if (!contains(zoneFrame(zone), p)) continue;
        switch (zone) {
            case ZoneHead: touchHead(); break;
            case ZoneStomach: touchStomach(); break;
            case ZoneLeftLeg: touchLeftLeg(); break;
            case ZoneRightLeg: touchRightLeg(); break;
            case ZoneGlass: touchGlass(); break;
            case ZoneTail: touchTail(); break;
            case ZoneCount: break;
        }
        return;
    }
}

void MewzieViewController::touchHead() {
    KxPurrvoAnalitics::logUITouch("head");
    playAnimation(animHead_);
}

void MewzieViewController::touchStomach() {
    KxPurrvoAnalitics::logUITouch("stomach");
    playAnimation(animStomach_);
}

void MewzieViewController::touchLeftLeg() {
    KxPurrvoAnalitics::logUITouch("left_leg");
    playAnimation(animLeftFoot_);
}

void MewzieViewController::touchRightLeg() {
    KxPurrvoAnalitics::logUITouch("right_leg");
    playAnimation(animRightFoot_);
}

void MewzieViewController::touchTail() {
    // A tap while the tail animation is running is dropped before it is logged, so repeated taps
    // neither restart it nor count.
    if (!animAngry_->animationPaused()) return;
    KxPurrvoAnalitics::logUITouch("tail");
    playAnimation(animAngry_);
}

// One spot serves both button sets: scratch in set 1, milk otherwise.
void MewzieViewController::touchGlass() {
    const bool scratch = buttonSetIndex_ == 1;
    KxPurrvoAnalitics::logUITouch(scratch ? "button_scratch" : "button_milk");
    const SoundAnimationPtr& a = scratch ? animScratch_ : animDrink_;
    // Asked before the ad, so a tap that would be refused does not bring one up. When an ad is
    // shown, the animation is not started here.
    if (!canPlayAnimation(a)) return;
    if (!showPremiumAd(scratch ? "kx_ad_pos_scratch" : "kx_ad_pos_drink")) playAnimation(a);
}

void MewzieViewController::btnPie() {
    if (buttonSetIndex_ == 1) {
        KxPurrvoAnalitics::logUITouch("button_pie");
        playAnimation(animPie_);
    } else {
        KxPurrvoAnalitics::logUITouch("button_cymbal");
        playAnimation(animCymbal_);
    }
}

// Only switches the button set; the cymbal animation is played by btnPie while the other set is
// showing.
void MewzieViewController::btnCymbal() { toggleButtonSet(); }

void MewzieViewController::btnDunmore() {
    if (buttonSetIndex_ == 1) {
        KxPurrvoAnalitics::logUITouch("button_dunmore");
        playAnimation(animDunmore_);
    } else {
        KxPurrvoAnalitics::logUITouch("button_fart");
        playAnimation(animFart_);
    }
}

void MewzieViewController::touchesInCharacterMoved(const ui::Touch& touch, const TouchSPtr& ts, ui::Point p) {
    SoundAnimationPtr purr;
    // The stomach is tested first, so it wins where it overlaps the head.
    if (isTouchInView(btnStomach_.get(), touch))
        purr = animHappy_;
    else if (isTouchInView(btnHead_.get(), touch))
        purr = animHappy2_;
    else
        return;
    // A stroke sends many moves. The first starts the purr and the later ones return here while it
    // runs, unless listening or talking has become the current animation, in which case the purr
    // may start again.
    const bool purring = !animHappy_->animationPaused() || !animHappy2_->animationPaused();
    if (purring && currAnimation_ != listeningAnim_ && currAnimation_ != talkAnimation_) return;
    KxPurrvoAnalitics::logUITouch("purr");
    playAnimtionWithTouchS(purr, ts, p);
}

void MewzieViewController::toggleButtonSet() {
    // Goes 0, 1, 0: (1 + 1) % 2 is 0 again.
    buttonSetIndex_ = (buttonSetIndex_ + 1) % 2;
    animateButtonSetSwitch();
}

// Brings the pictures in line with buttonSetIndex_ without changing it, so it can be called again
// at will. The null checks let it run before the buttons exist. The switch button has one picture
// for both sets and is set without a flip.
void MewzieViewController::animateButtonSetSwitch() {
    const bool tablet = isTablet();
    auto name = [tablet](const char* base) { return std::string(base) + (tablet ? "_iPad.png" : ".png"); };
    if (btnCymbal_) btnCymbal_->setImage(ui::Image::named(name("switch")));
    const bool one = buttonSetIndex_ == 1;
    if (btnGlass_) animatedButtonFlipFromFile(name(one ? "pawn" : "milk"), *btnGlass_, "animGlass");
    if (btnDunmore_) animatedButtonFlipFromFile(name(one ? "dunmore" : "fart"), *btnDunmore_, "animDunmore");
    if (btnPie_) animatedButtonFlipFromFile(name(one ? "pie" : "cynbals"), *btnPie_, "animPie");
}

void MewzieViewController::initCharacterViews() {
    // The buttons are used unchecked, so layOutButtonsAndZones must have run.
    for (auto* b : {&btnPie_, &btnCymbal_, &btnDunmore_, &btnGlass_, &btnMovie_}) (*b)->setHidden(false);
    animateButtonSetSwitch();
}

void MewzieViewController::toggleCharacterControls(bool show) {
    for (auto* b : {&btnGlass_, &btnDunmore_, &btnPie_, &btnCymbal_, &btnMovie_})
        if (*b) (*b)->setHidden(!show);
    // The shop button is not simply shown with the rest; its visibility is worked out separately.
    updateBtnStoreAdVisibility();
}

// Zone names are tried first, then button names that can depend on the current set, and what is
// left goes to the base class.
std::optional<ui::Point> MewzieViewController::touchTargetPoint(const std::string& name) const {
    static const std::pair<const char*, Zone> zones[] = {{"head", ZoneHead},         {"stomach", ZoneStomach},
                                                         {"left leg", ZoneLeftLeg},  {"right leg", ZoneRightLeg},
                                                         {"glass", ZoneGlass},       {"tail", ZoneTail}};
    for (const auto& [zoneName, zone] : zones)
        if (name == zoneName) {
            const ui::Rect f = zoneFrame(zone);
            // An empty zone gives no point, rather than a corner that would hit something else.
            if (f.width() <= 0 || f.height() <= 0) return std::nullopt;
            return centreOf(f);
        }
    const bool one = buttonSetIndex_ == 1;
    // "pie" names this button in both sets, but "cymbals" only while set 1 is not showing; in set
    // 1 it falls through to the base class. "dunmore", "eat" and "fart" work the same way below.
    if (name == "pie" || name == (one ? "pie" : "cymbals")) return centreIfShown(btnPie_.get());
    if (name == "dunmore" || name == (one ? "eat" : "fart")) return centreIfShown(btnDunmore_.get());
    // "cymbal" is the switch button, unlike "cymbals" above.
    if (name == "cymbal" || name == "switch") return centreIfShown(btnCymbal_.get());
    if (name == "movie") return centreIfShown(btnMovie_.get());
    if (name == "shop") return centreIfShown(btnStoreAd_.get());
    if (name == (one ? "scratch" : "milk")) return centreIfShown(btnGlass_.get());
    return PurrvoViewController::touchTargetPoint(name);
}

// --- toy cues ---------------------------------------------------------------------------------

void MewzieViewController::sendToyCode(int code) {
    // Keeps the last 64 codes: the oldest goes before the 65th is added.
    if (sentToyCodes_.size() >= 64) sentToyCodes_.erase(sentToyCodes_.begin());
    sentToyCodes_.push_back(code);
    playWubbleSoundWithNumber(code);
}

// Sends toy cues by frame number. Testing for one exact frame keeps a cue to once per pass, and
// cues that belong to a later moment wait for it, such as frame 9 of the knockout.
void MewzieViewController::animationWillPlayNextFrame(SoundAnimation& a) {
    const int f = a.currentFrame();
    // An animation that is not loaded matches nothing.
    auto is = [&a](const SoundAnimationPtr& b) { return b && &a == b.get(); };
    auto bit = [] { return (random32() & 1u) != 0; };
    if (is(animStomach_)) {
        if (f == 0) sendToyCode(1);
    } else if (&a == animHead_.get()) {
        if (f == 9) sendToyCode(bit() ? 75 : 71);
    } else if (is(animRightFoot_) || is(animLeftFoot_)) {
        if (f == 0) sendToyCode(bit() ? 8 : 20);
    } else if (is(animAngry_)) {
        if (f == 0) sendToyCode(81);
    } else if (is(animHappy_) || is(animHappy2_)) {
        if (f == 0) sendToyCode(11);
    } else if (is(animDrink_)) {
        if (f == 0) {
            // A coin toss decides when the drink cue comes. On one side 79 goes out at frame 0 and
            // the flag keeps frame 50 silent; on the other, frame 50 sends 21 if the flag is
            // clear. Frames from 51 on clear the flag for the next drink.
            if (bit()) {
                didPlayStartDrink_ = true;
                sendToyCode(79);
            }
        } else if (f == 50) {
            if (!didPlayStartDrink_) sendToyCode(21);
        } else if (f >= 51) {
            didPlayStartDrink_ = false;
        }
    } else if (is(animScratch_)) {
        if (f == 15) sendToyCode(125);
    } else if (is(animFart_)) {
        if (f == 0) sendToyCode(bit() ? 12 : 13);
    } else if (is(animPie_)) {
        if (f == 0) sendToyCode(bit() ? 24 : 2);
    } else if (is(animCymbal_)) {
        if (f == 0) sendToyCode(1);
    } else if (is(animDunmore_)) {
        if (f == 15) sendToyCode(bit() ? 7 : 119);
    } else if (is(animBlink_) || isIdleAnimation(a.shared_from_this())) {
        if (f == 0) sendToyCode(218);
    } else {
        // There is no frame test here, so an animation not named above sends -1 on each of its
        // frames.
        sendToyCode(-1);
    }
    // Runs on every frame callback, whether or not a cue was sent.
    checkWubbleBeepDidEnd();
}

// Plays directly instead of through sendToyCode, so this code is not added to sentToyCodes_ here.
void MewzieViewController::wubbleAppStart() { playWubbleWithAVPlayer(218); }
