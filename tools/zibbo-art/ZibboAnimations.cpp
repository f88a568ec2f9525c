/*
 * Builds the frame-by-frame poses of a cartoon cat's animations, along with the sounds and a text
 * note for each one. Some builders name a few key poses and let keyed fill the frames between them
 * through mix, while others compute or list their frames directly. The builders start from the
 * shared rest pose and copy it before changing it, and most return to it in the end so that clips
 * can follow one another. buildTable collects the results, zibboAnimations builds that table once
 * on first use, and the lookup and sound-name functions read from it. Frame numbers are positions
 * in the returned vectors, and the notes in the table quote them.
 */
#include "tools/zibbo-art/ZibboAnimations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <set>

namespace zibboart {
namespace {

// mix walks a Pose as a flat run of doubles, so each field of Pose has to be a double, including
// those that hold an enum value such as eyeStyle. A field of another type would shift or garble
// the ones after it.
constexpr size_t kFields = sizeof(Pose) / sizeof(double);

// Fields that switch instead of blending.
bool isDiscrete(size_t index) {
    // Indexes into that run of doubles, found by dividing the byte offset by the size of a double.
    // A new field that holds an enum or a choice has to be added here, or mix will produce
    // in-between values that match none of its choices.
    static const size_t discrete[] = {
        offsetof(Pose, eyeStyle) / sizeof(double), offsetof(Pose, mouthStyle) / sizeof(double),
        offsetof(Pose, prop) / sizeof(double), offsetof(Pose, endCard) / sizeof(double)};
    return std::find(std::begin(discrete), std::end(discrete), index) != std::end(discrete);
}

// Blends field by field: t = 0 gives a and t = 1 gives b. Continuous fields move in a straight
// line, so the easing has to be applied to t by the caller.
Pose mix(const Pose& a, const Pose& b, double t) {
    Pose r;
    const auto* pa = reinterpret_cast<const double*>(&a);
    const auto* pb = reinterpret_cast<const double*>(&b);
    auto* pr = reinterpret_cast<double*>(&r);
    for (size_t i = 0; i < kFields; ++i) {
        // Exactly 0.5 already takes b. A prop or a mouth style therefore appears or vanishes
        // halfway between two keys, not on the key itself.
        if (isDiscrete(i)) pr[i] = t < 0.5 ? pa[i] : pb[i];
        else pr[i] = pa[i] + (pb[i] - pa[i]) * t;
    }
    // Lying down is a different drawing: no blending into it.
    if (a.fall >= 1.999 || b.fall >= 1.999) r.fall = t < 0.5 ? a.fall : b.fall;
    return r;
}

// Eases in and out: 0, 0.5 and 1 map to themselves, while 0.25 gives 0.0625 * 2.5 = 0.156. There
// is no clamping and the curve turns back outside 0..1, so callers limit t first.
double smooth(double t) { return t * t * (3 - 2 * t); }

// A pose pinned to a frame number. Lists of keys must be in ascending frame order, since keyed
// searches them forwards.
struct Key {
    int frame;
    Pose pose;
};

// Frames 0..count-1 from key poses, eased between keys.
std::vector<Pose> keyed(int count, const std::vector<Key>& keys) {
    std::vector<Pose> out(count);
    for (int f = 0; f < count; ++f) {
        if (f <= keys.front().frame) {
            out[f] = keys.front().pose;
            continue;
        }
        if (f >= keys.back().frame) {
            out[f] = keys.back().pose;
            continue;
        }
        // Stops at the first later key that is at or after f. The early exit for the last key
        // guarantees there is one, so the search can't run off the end.
        size_t k = 0;
        while (keys[k + 1].frame < f) ++k;
        const Key& a = keys[k];
        const Key& b = keys[k + 1];
        // a lies strictly before f and b at or after it, so the divisor is above zero. On a key
        // frame t is 1 and the key's own pose comes out. Between keys at 4 and 8, frame 5 has t =
        // 0.25, which smooth turns into 0.156. Keys on neighbouring frames have nothing between
        // them and so make a hard cut.
        double t = double(f - a.frame) / double(b.frame - a.frame);
        out[f] = mix(a.pose, b.pose, smooth(t));
    }
    return out;
}

// Takes the base by value and edits the copy, so kRest and the named poses can be reused freely.
// Fields the edit doesn't touch carry over from the base, which is why it matters whether a pose
// is derived from kRest or from the pose before it.
template <typename F>
Pose with(Pose base, F f) {
    f(base);
    return base;
}
const Pose kRest{};

// ------------------------------------------------------------ animations

std::vector<Pose> talkFrames() {
    // The frame index is the mouth level, so the count of 16 has to match the range 0..15 that
    // talkPose clamps to.
    std::vector<Pose> out;
    for (int i = 0; i < 16; ++i) out.push_back(talkPose(i));
    return out;
}

std::vector<Pose> listenFrames() {
    // A single still frame. The paw goes up to y = 262 because y grows downwards in these poses;
    // hanging paws sit near 770.
    return {with(kRest, [](Pose& p) {
        p.headRot = -7;
        p.earRot = -12;
        p.lookX = 0.7;
        p.lookY = -0.6;
        p.browLift = 0.6;
        p.pawRX = 604;
        p.pawRY = 262;
        p.mouthStyle = MouthSmile;
    })};
}

std::vector<Pose> blinkFrames() {
    std::vector<Pose> out;
    // The lids are half closed, shut, half closed and open again. The clip starts on the closing
    // lid, not on a rest frame.
    for (double o : {0.45, 0.0, 0.45, 1.0}) out.push_back(with(kRest, [o](Pose& p) { p.eyeOpenL = p.eyeOpenR = o; }));
    return out;
}

// Chains stretch, wide and hold so that the raised arms carry through the yawn, then starts again
// from kRest for the arms coming down. Anything the later poses don't name, such as zzz or the
// head offset, thereby fades back by itself.
std::vector<Pose> yawnFrames() {
    Pose stretch = with(kRest, [](Pose& p) {
        p.pawLX = 150;
        p.pawLY = 380;
        p.pawRX = 618;
        p.pawRY = 380;
        p.eyeOpenL = p.eyeOpenR = 0.3;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 0.35;
        p.headY = -6;
    });
    Pose wide = with(stretch, [](Pose& p) {
        p.eyeOpenL = p.eyeOpenR = 0;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 1;
        p.headY = -12;
        p.earRot = 10;
        p.browLift = -0.3;
        p.zzz = 0.8;
    });
    Pose hold = with(wide, [](Pose& p) {
        p.mouthOpen = 0.9;
        p.zzz = 1;
        p.pawLX = 160;
        p.pawRX = 608;
    });
    // Derived from kRest, so the mouth style changes back at frame 16, halfway between the keys at
    // 14 and 18. At that point mouthOpen is midway between 0.9 and 0.15, about 0.53.
    Pose down = with(kRest, [](Pose& p) {
        p.eyeOpenL = p.eyeOpenR = 0.35;
        p.mouthOpen = 0.15;
        p.pawLX = 250;
        p.pawLY = 700;
        p.pawRX = 518;
        p.pawRY = 700;
    });
    // Used at 21 and 23 around a key with the mouth slightly open, which gives a one-frame smack
    // of the lips before the eyes open.
    Pose sleepy = with(kRest, [](Pose& p) { p.eyeOpenL = p.eyeOpenR = 0.4; });
    return keyed(26, {{0, kRest},
                      {4, stretch},
                      {8, wide},
                      {14, hold},
                      {18, down},
                      {21, sleepy},
                      {22, with(sleepy, [](Pose& p) { p.mouthOpen = 0.12; })},
                      {23, sleepy},
                      {25, kRest}});
}

// Builds up through ah1, ah2 and ah3, each adding to the one before, and releases in choo, which
// starts from kRest so that the raised brows and swollen nose are dropped at once.
std::vector<Pose> sneezeFrames() {
    Pose ah1 = with(kRest, [](Pose& p) {
        p.headY = -10;
        p.eyeOpenL = p.eyeOpenR = 0.6;
        p.browLift = 0.8;
        p.noseBig = 0.6;
        p.mouthOpen = 0.25;
        p.mouthWide = -0.3;
    });
    Pose ah2 = with(ah1, [](Pose& p) {
        p.headY = -20;
        p.eyeOpenL = p.eyeOpenR = 0.25;
        p.noseBig = 1;
        p.mouthOpen = 0.4;
    });
    // The top of the breath, with the head at -30. The key at frame 7 first lets it sink from -20
    // to -16, so the inhaling comes in two pulls.
    Pose ah3 = with(ah2, [](Pose& p) {
        p.headY = -30;
        p.eyeOpenL = p.eyeOpenR = 0.08;
        p.mouthOpen = 0.55;
        p.pawLX = 230;
        p.pawLY = 700;
        p.pawRX = 538;
        p.pawRY = 700;
    });
    // Sits on frame 10 right after ah3 on frame 9. With no frame between them the head jumps from
    // -30 to 24, which gives the sneeze its snap; moving the keys apart would soften it.
    Pose choo = with(kRest, [](Pose& p) {
        p.headY = 24;
        p.eyeStyle = EyeSqueeze;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 0.7;
        p.spray = 1;
        p.earRot = 15;
        p.shake = 1;
    });
    Pose after = with(kRest, [](Pose& p) {
        p.eyeOpenL = p.eyeOpenR = 0.5;
        p.noseBig = 0.3;
    });
    // rub1 and rub2 differ mainly in the paw's x, 440 against 350. The order rub1, rub2, rub1
    // makes one stroke across the nose and back, with frame 16 midway at 395.
    Pose rub1 = with(after, [](Pose& p) {
        p.pawRX = 440;
        p.pawRY = 400;
    });
    Pose rub2 = with(after, [](Pose& p) {
        p.pawRX = 350;
        p.pawRY = 390;
    });
    return keyed(22, {{0, kRest},
                      {3, ah1},
                      {6, ah2},
                      {7, with(ah2, [](Pose& p) { p.headY = -16; })},
                      {9, ah3},
                      {10, choo},
                      {11, with(choo, [](Pose& p) { p.spray = 0.7; p.headY = 16; })},
                      {12, with(choo, [](Pose& p) { p.spray = 0.4; p.headY = 8; p.shake = 0.4; })},
                      {13, with(after, [](Pose& p) { p.spray = 0.15; })},
                      {15, rub1},
                      {17, rub2},
                      {18, rub1},
                      {20, after},
                      {21, kRest}});
}

// Computes its frames directly instead of using keyed. The loops cover 1 to 75 without gaps, and
// the lookup arrays are indexed by distance from the start of their range, so a changed bound
// means changing the neighbouring range and the array too. A frame left out would stay a default
// Pose.
std::vector<Pose> knockoutFrames() {
    std::vector<Pose> out(76);
    out[0] = kRest;
    // 1-7: the slap from the left: the head snaps to the right.
    for (int f = 1; f <= 7; ++f) {
        // The head reaches its full turn at frame 5 and holds it to frame 7. Frame 1 has t =
        // smooth(0.2) = 0.104, so headX is about 6 of the final 58.
        double t = smooth(std::min(1.0, f / 5.0));
        out[f] = with(kRest, [&](Pose& p) {
            p.headX = 58 * t;
            p.headRot = 26 * t;
            p.lean = 6 * t;
            p.eyeStyle = EyeSqueeze;
            p.mouthStyle = MouthRound;
            p.mouthOpen = 0.25 + 0.15 * t;
            // The impact shows at 1.0 on frame 1 and 0.6 on frame 2, then is gone, and the cheek
            // mark takes over from frame 3.
            p.impact = f <= 2 ? 1.0 - 0.4 * (f - 1) : 0;
            p.cheekMark = f >= 3 ? 1 : 0;
            p.earRot = 20 * t;
            p.pawLX = 238 - 30 * t;
            p.pawLY = 770 - 120 * t;
            p.pawRX = 530 + 30 * t;
            p.pawRY = 770 - 100 * t;
        });
    }
    // 8-14: dazed, the head wobbles.
    const double wobX[] = {30, 0, -25, -10, 15, 20, 0};
    const double wobR[] = {10, -10, -18, -8, 10, 14, 0};
    for (int f = 8; f <= 14; ++f) {
        out[f] = with(kRest, [&](Pose& p) {
            p.headX = wobX[f - 8];
            p.headRot = wobR[f - 8];
            p.lean = wobR[f - 8] * 0.3;
            p.catRot = wobR[f - 8] * 0.15;
            p.eyeStyle = EyeDizzy;
            p.starPhase = f * 0.5;
            p.mouthStyle = MouthTongue;
            p.cheekMark = 1;
            p.earRot = 15;
        });
    }
    // 15-18: falling back; 19: flat on the floor.
    const double fall[] = {0.2, 0.45, 0.7, 0.9};
    for (int f = 15; f <= 18; ++f) {
        out[f] = with(kRest, [&](Pose& p) {
            p.fall = fall[f - 15];
            p.catRot = -3 * (f - 14);
            p.eyeStyle = EyeCross;
            p.mouthStyle = MouthRound;
            p.mouthOpen = 0.5;
            p.cheekMark = 1;
            p.pawLX = 160;
            p.pawLY = 520;
            p.pawRX = 608;
            p.pawRY = 520;
            p.earRot = 25;
            p.shake = 0.8;
        });
    }
    for (int f = 19; f <= 48; ++f) {
        out[f] = with(kRest, [&](Pose& p) {
            p.fall = 2;
            p.eyeStyle = f < 25 ? EyeCross : EyeDizzy;
            p.mouthStyle = MouthTongue;
            p.cheekMark = 1;
            p.stars = f >= 20 ? 1 : 0;
            // Counts from frame 20, where the stars first show. The getting-up and shaking loops
            // use the same formula, so the stars keep circling without a jump at 49 and 61.
            p.starPhase = (f - 20) * 0.42;
            p.earRot = 20;
        });
    }
    // 49-60: getting up, the stars fading.
    for (int f = 49; f <= 60; ++f) {
        double t = (f - 49) / 11.0;
        out[f] = with(kRest, [&](Pose& p) {
            // Frame 49 still lies flat. Frame 50 starts at 0.9, the last value of the fall, and
            // eases to 0 by frame 58. The test for 49 also keeps the negative (f - 50) / 8 away
            // from smooth.
            p.fall = f == 49 ? 2 : 0.9 * (1 - smooth(std::min(1.0, (f - 50) / 8.0)));
            p.eyeStyle = EyeDizzy;
            p.mouthStyle = MouthTongue;
            p.cheekMark = 1;
            // Ends at 0.5 on frame 60, which is where the fade in the next range takes over.
            p.stars = 1 - 0.5 * t;
            p.starPhase = (f - 20) * 0.42;
            p.pawLX = 200;
            p.pawLY = 640;
            p.pawRX = 568;
            p.pawRY = 640;
            p.earRot = 15 * (1 - t);
        });
    }
    // 61-75: shaking it off, back to rest.
    for (int f = 61; f <= 75; ++f) {
        double t = (f - 61) / 14.0;
        out[f] = with(kRest, [&](Pose& p) {
            if (f <= 66) {
                // Even frames tilt one way and odd frames the other, by a shrinking amount: -10 at
                // 61, about 8.3 at 62 and about 1.7 at 66.
                p.headRot = (f % 2 == 0 ? 10 : -10) * (1 - (f - 61) / 6.0);
                p.shake = 1;
                p.eyeStyle = EyeSqueeze;
                p.stars = 0.5 - 0.08 * (f - 61);
                p.starPhase = (f - 20) * 0.42;
                p.cheekMark = 1;
            } else {
                // Runs from just above 0 at frame 67 to 1 at frame 75. The paws travel from where
                // the getting-up left them, 200 and 568, to 238 and 530, the positions the slap
                // started from.
                double u = smooth((f - 66) / 9.0);
                p.eyeOpenL = p.eyeOpenR = 0.5 + 0.5 * u;
                p.cheekMark = 1 - u;
                p.pawLX = 200 + (238 - 200) * u;
                p.pawLY = 640 + (770 - 640) * u;
                p.pawRX = 568 + (530 - 568) * u;
                p.pawRY = 640 + (770 - 640) * u;
            }
            if (f <= 66) {
                p.pawLX = 200;
                p.pawLY = 640;
                p.pawRX = 568;
                p.pawRY = 640;
            }
            (void)t;
        });
    }
    // Pins the last frame to the exact rest pose, free of any rounding left by the sums above.
    out[75] = kRest;
    return out;
}

// The keys from 0 to 9 sit on consecutive frames, so the poke and the giggle play as drawn,
// without easing. Only the fade to the smile and back to rest is blended.
std::vector<Pose> stomachFrames() {
    Pose poke = with(kRest, [](Pose& p) {
        p.bellySquish = 1;
        p.catY = 6;
        p.headY = 12;
        p.eyeStyle = EyeSqueeze;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 0.4;
        p.pawLX = 300;
        p.pawLY = 680;
        p.pawRX = 468;
        p.pawRY = 680;
        p.earRot = 15;
        p.shake = 1;
    });
    Pose giggle = with(kRest, [](Pose& p) {
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.mouthStyle = MouthSmile;
        p.mouthOpen = 0.5;
        p.blush = 0.7;
        p.pawLX = 300;
        p.pawLY = 700;
        p.pawRX = 468;
        p.pawRY = 700;
    });
    // Makes giggle variants: dx swings the head between -7 and 7 while the mouth alternates
    // between 0.35 and 0.55, and frame 9 settles in the centre.
    auto g = [&](double dx, double o) {
        return with(giggle, [=](Pose& p) {
            p.headX = dx;
            p.mouthOpen = o;
        });
    };
    // Placed at both 11 and 13, which holds the smile still for that stretch before it fades out.
    Pose smile = with(kRest, [](Pose& p) {
        p.mouthStyle = MouthSmile;
        p.blush = 0.4;
    });
    return keyed(18, {{0, kRest},
                      {1, poke},
                      {2, with(poke, [](Pose& p) { p.headY = 16; })},
                      {3, with(poke, [](Pose& p) { p.bellySquish = 0.5; p.shake = 0.4; })},
                      {4, giggle},
                      {5, g(-7, 0.35)},
                      {6, g(7, 0.55)},
                      {7, g(-7, 0.35)},
                      {8, g(7, 0.55)},
                      {9, g(0, 0.3)},
                      {11, smile},
                      {13, smile},
                      {17, kRest}});
}

// The foot on the left of the picture (side -1) or on the right (+1).
std::vector<Pose> footFrames(int side) {
    // lift raises the foot and hop raises the whole cat. The side also picks which eye winces
    // shut, and both are the picture's left or right, not the cat's.
    auto lifted = [side](double lift, double hop) {
        return with(kRest, [=](Pose& p) {
            if (side < 0) {
                p.footLLift = lift;
                p.eyeOpenL = 0;
            } else {
                p.footRLift = lift;
                p.eyeOpenR = 0;
            }
            // Leans the body by 4 degrees either way: side -1 gives 4 and side 1 gives -4.
            p.catRot = -side * 4;
            p.catY = -hop;
            p.mouthStyle = MouthClench;
            p.browAngle = -14;
            p.browLift = 0.4;
            p.pawLX = 196;
            p.pawLY = 610;
            p.pawRX = 572;
            p.pawRY = 610;
            p.sweat = 1;
            p.earRot = 12;
        });
    };
    // From 3 to 8 the lift alternates between 85 and 90 and the hop between 0 and about 20, so the
    // cat bounces every other frame while the foot stays up.
    return keyed(16, {{0, kRest},
                      {1, lifted(70, 0)},
                      {2, lifted(95, 10)},
                      {3, lifted(85, 0)},
                      {4, lifted(90, 22)},
                      {5, lifted(85, 0)},
                      {6, lifted(90, 22)},
                      {7, lifted(85, 0)},
                      {8, lifted(90, 18)},
                      {9, lifted(80, 0)},
                      {11, with(lifted(30, 0), [](Pose& p) { p.sweat = 0.5; })},
                      {12, with(kRest, [](Pose& p) { p.mouthStyle = MouthFrown; p.browAngle = -10; })},
                      {15, kRest}});
}

// Builds most poses on the one before, so the prop, the milk level and the paws carry along. With
// this prop, propB is the milk level, propC shows or hides the carton, and propA and propD tilt
// the glass and the carton. The other builders give the same four fields different meanings for
// their own props.
std::vector<Pose> drinkFrames() {
    auto milk = [](Pose p) {
        p.prop = PropMilk;
        return p;
    };
    Pose hold = milk(with(kRest, [](Pose& p) {
        p.pawLX = 220;
        p.pawLY = 740;
        p.pawRX = 520;
        p.pawRY = 680;
        p.propC = 1;
        p.mouthStyle = MouthSmile;
        p.lookX = -0.3;
        p.lookY = 0.7;
    }));
    Pose lift = with(hold, [](Pose& p) {
        p.pawRX = 455;
        p.pawRY = 590;
        p.lookX = -0.6;
        p.lookY = 0.8;
        p.headRot = -4;
    });
    Pose tilt = with(lift, [](Pose& p) { p.propD = 60; });
    // Used at 14 and again at 16, which holds the tilted carton before the level starts to rise.
    // From 16 to 30 propB eases from 0.08 to 0.9, passing 0.49 at frame 23.
    Pose pour = with(lift, [](Pose& p) {
        p.propD = 110;
        p.propB = 0.08;
        p.mouthStyle = MouthTalk;
        p.mouthOpen = 0.12;
    });
    Pose full = with(pour, [](Pose& p) { p.propB = 0.9; });
    Pose stop = with(full, [](Pose& p) { p.propD = 30; });
    // Inherits the full glass from stop. sip, empty and lowered derive from it in turn, so they
    // have no carton either.
    Pose putAway = with(stop, [](Pose& p) {
        p.propC = 0;
        p.pawRX = 530;
        p.pawRY = 770;
        p.lookX = 0;
        p.lookY = 0;
        p.headRot = 0;
        p.mouthStyle = MouthSmile;
    });
    Pose raise = with(putAway, [](Pose& p) {
        p.pawLX = 290;
        p.pawLY = 560;
        p.propA = 15;
    });
    Pose sip = with(putAway, [](Pose& p) {
        p.pawLX = 290;
        p.pawLY = 500;
        p.propA = 35;
        p.headY = -8;
        p.headRot = -5;
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.mouthStyle = MouthTalk;
    });
    Pose empty = with(sip, [](Pose& p) {
        p.propA = 50;
        p.propB = 0.06;
        p.pawLX = 285;
        p.pawLY = 470;
        p.headY = -14;
    });
    Pose lowered = with(putAway, [](Pose& p) {
        p.pawLX = 220;
        p.pawLY = 740;
        p.propA = 0;
        p.propB = 0.05;
        p.milkMoustache = 1;
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.blush = 0.5;
    });
    std::vector<Key> keys = {{0, kRest}, {2, hold}, {6, lift}, {10, tilt}, {14, pour}, {16, pour}, {30, full},
                             {31, stop}, {33, putAway}, {35, raise}, {37, sip}};
    // Drinking, with a gulp every other frame.
    for (int f = 38; f <= 55; ++f) {
        // Goes from 1/18 at frame 38 to 1 at frame 55, so the gulps follow on from the sip key at
        // 37 and end exactly on empty.
        double t = (f - 37) / 18.0;
        Pose g = mix(sip, empty, t);
        // Equals what mix already gives for levels of 0.9 in sip and 0.06 in empty, so the three
        // places have to change together. Frame 46 has t = 0.5 and a level of 0.48.
        g.propB = 0.9 - 0.84 * t;
        // The nod of 3 up or down comes on top of the slow rise from -8 to -14. Each of these
        // frames is its own key, so no easing flattens it.
        g.headY += (f % 2 == 0) ? -3 : 3;
        keys.push_back({f, g});
    }
    // The remaining keys must be appended after the gulps to keep the list ascending. They fade
    // the moustache over 58 to 62, and the glass disappears at 63, halfway to a pose without a
    // prop.
    keys.push_back({57, lowered});
    keys.push_back({58, with(lowered, [](Pose& p) { p.tongue = 1; })});
    keys.push_back({60, with(lowered, [](Pose& p) { p.tongue = 0.7; p.milkMoustache = 0.5; })});
    keys.push_back({62, with(lowered, [](Pose& p) { p.tongue = 0; p.milkMoustache = 0; p.eyeOpenL = p.eyeOpenR = 1; p.eyeStyle = EyeNormal; })});
    keys.push_back({64, with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; p.blush = 0.3; })});
    keys.push_back({69, kRest});
    return keyed(70, keys);
}

// Sways the head or, when head is false, the body with the paws on the belly. Each frame is a full
// purring pose blended with rest by a weight that rises at the start and falls at the end.
std::vector<Pose> purrFrames(bool head) {
    std::vector<Pose> out(20);
    for (int f = 0; f < 20; ++f) {
        // The product of a fade-in over the first three frames and a fade-out over the last three:
        // 0 at frame 0, 0.26 at 1, 0.74 at 2, 1 from 3 to 16, then the same values mirrored down
        // to 0 at 19.
        double in = smooth(std::min(1.0, f / 3.0)) * smooth(std::min(1.0, (19 - f) / 3.0));
        // One sway takes 8 frames, so the 20 frames hold two and a half of them.
        double ph = f * 2 * std::numbers::pi / 8;
        Pose p;
        Pose full = with(kRest, [&](Pose& q) {
            q.eyeOpenL = q.eyeOpenR = 0;
            q.eyeStyle = EyeHappy;
            q.mouthStyle = MouthSmile;
            q.blush = 0.8;
            q.purr = 1;
            q.earRot = 10;
            q.heartPhase = f / 12.0;
            q.tailPhase = ph * 0.5;
            if (head) {
                q.headRot = 8 * std::sin(ph);
                q.headX = 6 * std::sin(ph);
                q.hearts = 1;
            } else {
                q.lean = 3 * std::sin(ph);
                q.pawLX = 300;
                q.pawLY = 720;
                q.pawRX = 468;
                q.pawRY = 720;
                q.hearts = 0.8;
            }
        });
        p = mix(kRest, full, in);
        // True for frames 2 to 17. It shuts the eyes fully there, since the blend alone would
        // leave them partly open at 2 and 17.
        if (in > 0.3) {
            p.eyeOpenL = p.eyeOpenR = 0;
            p.eyeStyle = EyeHappy;
        }
        out[f] = p;
    }
    out[0] = kRest;
    out[19] = kRest;
    return out;
}

// Each mood adds to the one before: puffed keeps the glare of cross, and hiss keeps the puffed
// tail. Calming down goes back to variants of cross with less and less puff.
std::vector<Pose> angryFrames() {
    Pose cross = with(kRest, [](Pose& p) {
        p.tailPuff = 0.6;
        p.tailRaise = 0.6;
        p.earRot = 30;
        p.eyeOpenL = p.eyeOpenR = 0.55;
        p.browAngle = 18;
        p.mouthStyle = MouthFrown;
        p.lookX = 0.8;
        p.headRot = 6;
    });
    Pose puffed = with(cross, [](Pose& p) {
        p.tailPuff = 1;
        p.tailRaise = 1;
        p.headX = 10;
        p.furBristle = 1;
        p.earRot = 40;
    });
    Pose grumble = with(puffed, [](Pose& p) {
        p.mouthStyle = MouthClench;
        p.eyeOpenL = p.eyeOpenR = 0.45;
    });
    Pose hiss = with(puffed, [](Pose& p) {
        p.mouthStyle = MouthHiss;
        p.mouthOpen = 0.6;
        p.headX = 22;
        p.headRot = 8;
        p.lean = 4;
        p.eyeOpenL = p.eyeOpenR = 0.5;
        p.browAngle = 24;
        p.shake = 0.6;
        p.pawRX = 600;
        p.pawRY = 640;
        p.claws = 1;
    });
    std::vector<Key> keys = {{0, kRest}, {2, cross}, {4, puffed}, {6, grumble}, {8, hiss}};
    for (int f = 9; f <= 14; ++f) {
        keys.push_back({f, with(hiss, [f](Pose& p) {
                            // The jaw quivers between 0.8 on even frames and 1.0 on odd ones while
                            // the tail phase advances by 1.3 a frame.
                            p.mouthOpen = 0.8 + 0.2 * (f % 2);
                            p.tailPhase = f * 1.3;
                        })});
    }
    keys.push_back({16, with(cross, [](Pose& p) { p.tailPuff = 0.8; })});
    keys.push_back({18, with(cross, [](Pose& p) { p.tailPuff = 0.4; p.tailRaise = 0.3; p.eyeOpenL = p.eyeOpenR = 0.8; })});
    keys.push_back({21, kRest});
    return keyed(22, keys);
}

std::vector<Pose> pieFrames() {
    std::vector<Pose> out(36);
    // Starts with rest everywhere; the loops and single assignments below then replace frames 1 to
    // 34.
    for (int f = 0; f < 36; ++f) out[f] = kRest;
    // 1-12: the pie flies in from the upper left.
    for (int f = 1; f <= 12; ++f) {
        double t = (f - 1) / 11.0;
        out[f] = with(kRest, [&](Pose& p) {
            p.prop = PropPie;
            p.propA = 130 + (384 - 130) * t;
            // A straight path from 110 to 320 with an arc on top: the sine is 0 at both ends and
            // lifts the pie by up to 50 in the middle. With this prop, propA and propB are its
            // position, propC its size and propD its turn.
            p.propB = 110 + (320 - 110) * t - std::sin(std::numbers::pi * t) * 50;
            p.propC = 0.45 + 0.65 * t * t;
            p.propD = -30 + 30 * t;
            // The eyes run ahead of the pie. The product reaches 1 at frame 10, so the gaze is
            // centred while the pie still has two frames to fly.
            double follow = std::min(1.0, t * 1.3);
            p.lookX = -0.8 * (1 - follow);
            p.lookY = -0.8 * (1 - follow);
            if (f >= 7) {
                p.eyeWide = 1;
                p.mouthStyle = MouthRound;
                p.mouthOpen = 0.2 + 0.06 * (f - 7);
                p.browLift = 1;
                p.pawLX = 238 + 20 * (f - 7);
                p.pawLY = 770 - 40 * (f - 7);
            }
        });
    }
    // 13: splat. 14-17: the tin slides down and drops.
    for (int f = 13; f <= 20; ++f) {
        out[f] = with(kRest, [&](Pose& p) {
            p.splat = 1;
            p.eyeOpenL = p.eyeOpenR = (f == 16 || f == 19) ? 0.0 : 1.0;
            p.eyeWide = 0.6;
            p.shake = f <= 14 ? 1 : 0;
            p.headY = f == 13 ? 14 : 0;
            if (f <= 17) {
                p.prop = PropPie;
                // Five entries for frames 13 to 17, indexed by f - 13. The check on f above keeps
                // the later splat frames from reading past them.
                const double ty[] = {330, 390, 520, 700, 900};
                const double tr[] = {0, 12, 35, 70, 110};
                p.propA = 384 + (f - 13) * 14;
                p.propB = ty[f - 13];
                p.propC = 1.15;
                p.propD = tr[f - 13];
            }
        });
    }
    // 21-28: wiping the cream off.
    for (int f = 21; f <= 28; ++f) {
        double t = (f - 21) / 7.0;
        out[f] = with(kRest, [&](Pose& p) {
            p.splat = 1 - 0.75 * t;
            // Even frames put the paw at 320 and odd ones at 460, wiping to and fro, while its
            // height steps through 360, 380 and 400.
            p.pawRX = (f % 2 == 0) ? 320 : 460;
            p.pawRY = 360 + 20 * (f % 3);
            p.eyeOpenL = p.eyeOpenR = 0.6;
        });
    }
    out[29] = with(kRest, [](Pose& p) { p.splat = 0.12; p.tongue = 1; p.eyeOpenL = p.eyeOpenR = 0.7; });
    out[30] = with(kRest, [](Pose& p) { p.splat = 0.06; p.tongue = 0.6; });
    out[31] = with(kRest, [](Pose& p) { p.tongue = 1; p.eyeOpenL = p.eyeOpenR = 0; p.eyeStyle = EyeHappy; p.mouthStyle = MouthSmile; });
    out[32] = with(kRest, [](Pose& p) { p.tongue = 0.4; p.eyeOpenL = p.eyeOpenR = 0; p.eyeStyle = EyeHappy; p.mouthStyle = MouthSmile; });
    out[33] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; p.blush = 0.4; });
    out[34] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; p.blush = 0.2; });
    out[35] = kRest;
    return out;
}

// propA is the eaten share of the fish: 0.5 from frame 11, 0.8 from 17 and 1 at 22, when only
// bones are left. Those keys directly follow the open mouth, so each bite happens in one cut.
std::vector<Pose> eatFrames() {
    auto fish = [](Pose p) {
        p.prop = PropFish;
        return p;
    };
    Pose show = fish(with(kRest, [](Pose& p) {
        p.pawRX = 540;
        p.pawRY = 700;
        p.eyeWide = 1;
        p.lookX = 0.6;
        p.lookY = 0.2;
        p.mouthStyle = MouthSmile;
    }));
    Pose near = fish(with(kRest, [](Pose& p) {
        p.pawRX = 470;
        p.pawRY = 620;
        p.propB = -18;
        p.eyeWide = 1;
        p.lookX = 0.3;
        p.lookY = 0.4;
        p.mouthOpen = 0.3;
    }));
    Pose open = with(near, [](Pose& p) {
        p.pawRX = 440;
        p.pawRY = 610;
        p.mouthOpen = 0.75;
        p.eyeOpenL = p.eyeOpenR = 0.8;
    });
    // eaten sets how much is gone and jaw opens or closes the chewing mouth. Alternating 0 and 1
    // on neighbouring frames makes the chewing.
    auto chew = [&](double eaten, double jaw) {
        return fish(with(kRest, [=](Pose& p) {
            p.pawRX = 500;
            p.pawRY = 680;
            p.propA = eaten;
            p.mouthStyle = MouthChew;
            p.mouthOpen = jaw;
            p.eyeOpenL = p.eyeOpenR = 0;
            p.eyeStyle = EyeHappy;
            p.blush = 0.4;
        }));
    };
    Pose bones = with(chew(1, 0), [](Pose& p) { p.mouthStyle = MouthSmile; });
    // Starts from kRest and so has no prop, which makes the bones vanish between 22 and 23.
    Pose rub = with(kRest, [](Pose& p) {
        p.pawLX = 300;
        p.pawLY = 720;
        p.pawRX = 468;
        p.pawRY = 720;
        p.tongue = 1;
        p.blush = 0.6;
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.mouthStyle = MouthSmile;
    });
    return keyed(32, {{0, kRest},
                      {2, show},
                      {6, near},
                      {10, open},
                      {11, chew(0.5, 0)},
                      {12, chew(0.5, 1)},
                      {13, chew(0.5, 0)},
                      {14, chew(0.5, 1)},
                      {15, with(near, [](Pose& p) { p.propA = 0.5; p.mouthOpen = 0.6; })},
                      {16, with(open, [](Pose& p) { p.propA = 0.5; })},
                      {17, chew(0.8, 0)},
                      {18, chew(0.8, 1)},
                      {19, chew(0.8, 0)},
                      {20, chew(0.8, 1)},
                      {21, chew(0.8, 0)},
                      {22, bones},
                      {23, rub},
                      {25, with(rub, [](Pose& p) { p.tongue = 0.3; p.pawLY = 740; p.pawRY = 700; })},
                      {27, with(rub, [](Pose& p) { p.tongue = 0; })},
                      {31, kRest}});
}

std::vector<Pose> cymbalFrames() {
    // Both paws share one height and carry the cymbals. glow goes into propA, which is 1 at the
    // clash on frame 2.
    auto cym = [](double lx, double rx, double y, double glow) {
        return with(kRest, [=](Pose& p) {
            p.prop = PropCymbals;
            p.pawLX = lx;
            p.pawLY = y;
            p.pawRX = rx;
            p.pawRY = y;
            p.propA = glow;
        });
    };
    std::vector<Pose> out(16);
    out[0] = with(cym(150, 618, 600, 0), [](Pose& p) { p.browAngle = 10; p.mouthStyle = MouthSmile; });
    out[1] = with(cym(250, 518, 610, 0), [](Pose& p) { p.eyeOpenL = p.eyeOpenR = 0.5; p.mouthStyle = MouthClench; });
    out[2] = with(cym(344, 424, 620, 1), [](Pose& p) {
        p.eyeStyle = EyeSqueeze;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 0.6;
        p.shake = 1;
        p.earRot = 25;
    });
    out[3] = with(cym(300, 468, 615, 0.8), [](Pose& p) {
        p.eyeStyle = EyeSqueeze;
        p.mouthStyle = MouthSmile;
        p.mouthOpen = 0.5;
        p.shake = 1;
        p.earRot = 20;
    });
    for (int f = 4; f <= 8; ++f) {
        // Added to the left paw and taken from the right, so the cymbals tremble towards and away
        // from each other: 246 and 522 on even frames, 234 and 534 on odd ones.
        double d = (f % 2 == 0) ? 6 : -6;
        // Falls from 1 at frame 4 to 0.2 at frame 8 and scales the glow, the open mouth and the
        // shaking together.
        double fade = (9 - f) / 5.0;
        out[f] = with(cym(240 + d, 528 - d, 605, 0.6 * fade), [&](Pose& p) {
            p.mouthStyle = MouthSmile;
            p.mouthOpen = 0.3 * fade;
            p.shake = fade;
            p.eyeWide = 0.5;
            p.headRot = d * 0.3;
        });
    }
    // A copy of frame 0, so a change to the opening pose shows here too. It must come after that
    // frame is set.
    out[9] = out[0];
    out[10] = with(cym(180, 588, 650, 0), [](Pose& p) { p.mouthStyle = MouthSmile; });
    out[11] = with(cym(200, 568, 700, 0), [](Pose& p) { p.mouthStyle = MouthSmile; });
    out[12] = with(cym(220, 548, 740, 0), [](Pose& p) { p.mouthStyle = MouthSmile; });
    out[13] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; });
    out[14] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; p.blush = 0.2; });
    out[15] = kRest;
    return out;
}

std::vector<Pose> fartFrames() {
    Pose sly = with(kRest, [](Pose& p) {
        p.lookX = 0.9;
        p.mouthStyle = MouthSmile;
        p.lean = -3;
        p.browAngle = -8;
    });
    Pose squat = with(sly, [](Pose& p) {
        p.catY = 8;
        p.eyeOpenL = p.eyeOpenR = 0.6;
        p.blush = 0.3;
    });
    Pose toot = with(kRest, [](Pose& p) {
        p.catY = -12;
        p.fartCloud = 0.35;
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.mouthStyle = MouthRound;
        p.mouthOpen = 0.1;
        p.blush = 0.5;
        p.shake = 0.8;
    });
    // loopA and loopB are frames 4 and 5, which the long version repeats. They lean to opposite
    // sides by 5, so going round between them reads as shaking.
    Pose loopA = with(toot, [](Pose& p) {
        p.catY = -4;
        p.catX = -5;
        p.fartCloud = 0.55;
        p.fartPhase = 0;
    });
    Pose loopB = with(toot, [](Pose& p) {
        p.catY = -6;
        p.catX = 5;
        p.fartCloud = 0.62;
        p.fartPhase = 0.8;
    });
    auto fan = [](double cloud, double px, double py) {
        return with(kRest, [=](Pose& p) {
            p.fartCloud = cloud;
            // The phase is tied to twice the cloud's size. The proud frames write their phases out
            // by the same rule, for example 0.75 with 1.5, so the cloud changes evenly as it
            // shrinks.
            p.fartPhase = cloud * 2;
            p.lookX = 0.9;
            p.blush = 0.6;
            p.mouthStyle = MouthClench;
            p.pawRX = px;
            p.pawRY = py;
            p.sweat = 1;
        });
    };
    Pose proud = with(kRest, [](Pose& p) {
        p.eyeOpenL = p.eyeOpenR = 0;
        p.eyeStyle = EyeHappy;
        p.mouthStyle = MouthSmile;
        p.blush = 0.4;
    });
    std::vector<Pose> out(20);
    out[0] = kRest;
    out[1] = sly;
    out[2] = squat;
    out[3] = toot;
    out[4] = loopA;
    out[5] = loopB;
    out[6] = fan(0.75, 560, 640);
    out[7] = fan(0.85, 610, 600);
    out[8] = fan(0.9, 560, 650);
    out[9] = fan(0.95, 610, 600);
    out[10] = fan(1.0, 570, 640);
    out[11] = fan(0.9, 600, 610);
    out[12] = with(proud, [](Pose& p) { p.fartCloud = 0.75; p.fartPhase = 1.5; });
    out[13] = with(proud, [](Pose& p) { p.fartCloud = 0.6; p.fartPhase = 1.2; });
    out[14] = with(proud, [](Pose& p) { p.fartCloud = 0.45; p.fartPhase = 0.9; });
    out[15] = with(proud, [](Pose& p) { p.fartCloud = 0.3; p.fartPhase = 0.6; });
    out[16] = with(proud, [](Pose& p) { p.fartCloud = 0.15; p.fartPhase = 0.3; });
    out[17] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; p.blush = 0.2; });
    out[18] = with(kRest, [](Pose& p) { p.mouthStyle = MouthSmile; });
    out[19] = kRest;
    return out;
}

std::vector<Pose> scratchFrames() {
    // The poses up to smirk derive from this one and keep the cat enlarged and shifted down. The
    // key at 30 starts from kRest instead, which makes the cat step back.
    Pose close = with(kRest, [](Pose& p) {
        p.catScale = 1.25;
        p.catY = 130;
        p.eyeOpenL = p.eyeOpenR = 0.7;
        p.browAngle = 12;
        p.mouthStyle = MouthSmile;
    });
    Pose raise = with(close, [](Pose& p) {
        p.pawRX = 560;
        p.pawRY = 330;
        p.claws = 0.5;
    });
    Pose ready = with(close, [](Pose& p) {
        p.pawRX = 600;
        p.pawRY = 250;
        p.claws = 1;
        p.eyeOpenL = p.eyeOpenR = 0.55;
        p.browAngle = 18;
    });
    Pose swipe = with(close, [](Pose& p) {
        p.pawRX = 470;
        p.pawRY = 700;
        p.claws = 1;
        p.scratchMarks = 1;
        p.mouthStyle = MouthHiss;
        p.mouthOpen = 0.2;
        p.eyeOpenL = p.eyeOpenR = 0.6;
        p.browAngle = 18;
        p.shake = 0.8;
    });
    Pose smirk = with(close, [](Pose& p) {
        p.scratchMarks = 1;
        p.mouthStyle = MouthSmile;
        p.blush = 0.3;
    });
    std::vector<Key> keys = {{0, kRest}, {8, close}, {12, raise}, {14, ready}};
    // Trembles around the ready pose: even frames add 10 to x and take 8 from y, odd frames do the
    // reverse. Frame 20 follows directly, so the swipe comes as a jump.
    for (int f = 15; f <= 19; ++f) {
        keys.push_back({f, with(ready, [f](Pose& p) {
                            p.pawRX += (f % 2 == 0) ? 10 : -10;
                            p.pawRY += (f % 2 == 0) ? -8 : 8;
                            p.tailPhase = f * 1.1;
                        })});
    }
    keys.push_back({20, swipe});
    keys.push_back({21, with(swipe, [](Pose& p) { p.pawRX = 500; p.pawRY = 650; p.shake = 0.3; })});
    keys.push_back({23, with(smirk, [](Pose& p) { p.pawRX = 530; p.pawRY = 740; })});
    keys.push_back({25, smirk});
    keys.push_back({30, with(kRest, [](Pose& p) { p.scratchMarks = 1; p.mouthStyle = MouthSmile; p.blush = 0.3; })});
    keys.push_back({35, kRest});
    auto out = keyed(36, keys);
    // Scratches stay sharp until they fade at the end.
    for (int f = 20; f <= 30; ++f) out[f].scratchMarks = 1;
    // Replaces the eased blend with a straight fade of 0.8, 0.6, 0.4, 0.2 and 0. It has to run
    // after keyed, which would overwrite it otherwise.
    for (int f = 31; f <= 35; ++f) out[f].scratchMarks = (35 - f) / 5.0;
    // The approach is silent and the swipe a clean cut: no blending of
    // the claws or marks into frames before it.
    return out;
}

std::vector<Pose> videoEndingFrames() {
    return {with(kRest, [](Pose& p) {
        p.endCard = 1;
        p.pawRX = 610;
        p.pawRY = 420;
        p.mouthStyle = MouthSmile;
        p.mouthOpen = 0.4;
        p.blush = 0.5;
        p.headRot = -4;
    })};
}

// Each entry holds the folder name, the frames, the names of its sounds and a note. The frame
// numbers in the notes are plain text, so retiming an animation means editing its note as well.
std::vector<AnimationSpec> buildTable() {
    std::vector<AnimationSpec> t;
    t.push_back({"talk", talkFrames(), {}, "mouth shapes from closed (0) to widest (15); frame 0 is the rest frame"});
    t.push_back({"listen", listenFrames(), {}, "a paw cupped at the ear, head tilted, looking up: listening"});
    t.push_back({"blink", blinkFrames(), {}, "the eyes close and open again"});
    t.push_back({"yawn", yawnFrames(), {"p_yawn2_11a", "p_yawn3_11a"},
                 "stretches the arms out, eyes shut, the mouth opens wide in a yawn, sleepy blink"});
    t.push_back({"sneeze", sneezeFrames(), {"p_sneeze"},
                 "ah... ah...: head back, nose flaring, then CHOO with droplets, then rubs the nose"});
    t.push_back({"knockout", knockoutFrames(), {"slap1", "slap2", "slap3", "slap4", "slap5", "slap6"},
                 "1-7 the slap snaps the head aside (the short slap plays these and back), 8-14 dazed wobble, "
                 "15-18 falls back, 19-48 lies on his back with stars circling, 49-60 gets up, 61-75 shakes it off"});
    t.push_back({"stomach", stomachFrames(), {"p_belly1", "p_belly2"},
                 "the belly squashes in with an 'oof', then a giggle with paws on the tummy"});
    // The folder names the cat's own foot, while footFrames takes the side of the picture. The cat
    // faces the viewer, so its right foot is on the left, side -1.
    t.push_back({"foot-right", footFrames(-1), {"p_foot3", "p_foot4"},
                 "the foot on the left of the screen jerks up, the cat hops wincing"});
    t.push_back({"foot-left", footFrames(1), {"p_foot3", "p_foot4"},
                 "the foot on the right of the screen jerks up, the cat hops wincing"});
    t.push_back({"drink", drinkFrames(), {"p_drink_milk"},
                 "pours milk from a carton into a glass (17), drinks it with gulps (37-55), milk moustache, licks"});
    t.push_back({"happy-simple", purrFrames(false), {"purr"},
                 "purring with paws on the belly, eyes closed, swaying, hearts"});
    t.push_back({"angry-tail", angryFrames(), {"p_noo", "p_meuu"},
                 "tail puffs up, ears flatten, glares at the tail and hisses with claws out (8)"});
    t.push_back({"happy", purrFrames(true), {"purr"},
                 "purring with the head swaying, eyes closed, blushing, hearts rising"});
    t.push_back({"pie", pieFrames(), {"splat_01", "splat_05"},
                 "a cream pie flies in (1-12), splat in the face (13), the tin drops, wipes and licks the cream"});
    t.push_back({"eat", eatFrames(), {"p_eat"},
                 "brings up a fish, bites (11, 17), chews with full cheeks, bones left, rubs the belly"});
    t.push_back({"cymbal", cymbalFrames(), {"cymbal"},
                 "cymbals apart (0, 9), clash at 2 with a flash, ringing 3-8, arms down 10-15"});
    t.push_back({"fart", fartFrames(), {"fart001_11025", "fart002_11025", "fart003_11025"},
                 "a sly look, a green cloud (3), shaking 4-5 (the long one loops them), fanning the air, proud"});
    t.push_back({"scratch", scratchFrames(), {"scratch_kratzen"},
                 "comes close, raises the claws (0-19), swipes at 20 leaving claw marks on the screen, steps back"});
    t.push_back({"video_ending", videoEndingFrames(), {}, "end card: waving under a ZIBBO banner"});
    return t;
}

}  // namespace

// Turns a loudness-like level into a mouth shape on an otherwise resting face. Out-of-range levels
// are clamped, so -3 acts as 0 and 20 as 15.
Pose talkPose(int level) {
    Pose p;
    struct M {
        double open, wide;
    };
    // Levels 0 to 4 vary the width as well as the opening, and the opening doesn't rise steadily:
    // level 3 is at 0.17, below level 2 at 0.22.
    static const M small[] = {{0, 0}, {0.14, 0.0}, {0.22, -0.45}, {0.17, 0.35}, {0.28, -0.15}};
    level = std::clamp(level, 0, 15);
    if (level <= 4) {
        p.mouthOpen = small[level].open;
        p.mouthWide = small[level].wide;
    } else if (level <= 9) {
        // Steps from 0.34 at level 5 to 0.58 at level 9, just under the 0.64 where the last range
        // begins.
        p.mouthOpen = 0.34 + (level - 5) * 0.06;
    } else {
        // Reaches 0.64 + 5 * 0.072 = 1 at level 15. The brows rise along with it, from 0.1 to 0.6.
        p.mouthOpen = 0.64 + (level - 10) * 0.072;
        p.browLift = (level - 9) * 0.1;
    }
    return p;
}

const std::vector<AnimationSpec>& zibboAnimations() {
    // Built on the first call and kept until the program ends, so the reference and pointers into
    // the table stay valid.
    static const std::vector<AnimationSpec> table = buildTable();
    return table;
}

// Compares the whole folder name, with case, and returns null when nothing matches, so callers
// have to check before using the result.
const AnimationSpec* findAnimation(const std::string& folder) {
    for (const auto& a : zibboAnimations())
        if (a.folder == folder) return &a;
    return nullptr;
}

std::vector<std::string> zibboSoundNames() {
    // The set drops repeats, such as "purr", which two animations share, and leaves the names in
    // sorted order.
    std::set<std::string> names;
    for (const auto& a : zibboAnimations()) names.insert(a.sounds.begin(), a.sounds.end());
    // Started by the special animations themselves.
    names.insert({"fall", "p_stars2s", "pour_milk"});
    return {names.begin(), names.end()};
}

std::string frameFileName(int index) {
    char buf[32];
    // Pads to four digits: 7 gives "0007.jpg", and 12345 keeps all its digits. 32 bytes are enough
    // for any int plus the ending.
    std::snprintf(buf, sizeof buf, "%04d.jpg", index);
    return buf;
}

}  // namespace zibboart
