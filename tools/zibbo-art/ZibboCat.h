#pragma once

// Zibbo, the cartoon cat, drawn with cairo.
//
// Everything is drawn in one scene of kSceneWidth x kSceneHeight pixels: the
// tablet frame is the whole scene, the phone frame the middle 640 columns
// (see FrameGeometry). A Pose says where every part of the cat is and what
// it shows; drawScene() paints the room and the cat in that pose.

#include <cairo.h>

#include <cstddef>
#include <string>

namespace zibboart {

constexpr int kSceneWidth = 768;
constexpr int kSceneHeight = 1024;
// The phone frame: 640 x 1024 pixels (320 x 512 points at scale 2) cut from
// the middle of the scene.
constexpr int kPhoneFrameLeft = 64;
constexpr int kPhoneFrameWidth = 640;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

enum EyeStyle { EyeNormal = 0, EyeHappy = 1, EyeSqueeze = 2, EyeDizzy = 3, EyeCross = 4, EyeSleepy = 5 };
enum MouthStyle {
    MouthTalk = 0,    // closed cat mouth, opening with mouthOpen
    MouthSmile = 1,   // closed smile, opening into a laugh with mouthOpen
    MouthFrown = 2,
    MouthHiss = 3,    // open with fangs
    MouthRound = 4,   // "O"
    MouthClench = 5,  // teeth clenched
    MouthTongue = 6,  // dazed, tongue hanging out
    MouthChew = 7,    // closed, cheeks full; mouthOpen moves the jaw
};
enum Prop { PropNone = 0, PropMilk = 1, PropCymbals = 2, PropPie = 3, PropFish = 4 };

// Every field is a double so that a pose can be keyed by its bytes (frames
// with equal poses are drawn once).
struct Pose {
    // Whole cat: offset, turn about the point between the feet, scale about it.
    double catX = 0, catY = 0, catRot = 0, catScale = 1;
    // Falling back: 0 upright, 1 flat on the floor (foreshortened), 2 lying.
    double fall = 0;
    // Upper body lean (degrees) about the hips.
    double lean = 0;
    // Head offset and turn about the neck.
    double headX = 0, headY = 0, headRot = 0;
    // Eyes: openness per eye (0 closed .. 1 open), style, where they look.
    double eyeOpenL = 1, eyeOpenR = 1, eyeStyle = EyeNormal, lookX = 0, lookY = 0;
    double eyeWide = 0;  // 0..1 bigger pupils (surprise)
    // Brows: angle (+ angry, - worried) and lift.
    double browAngle = 0, browLift = 0;
    // Mouth.
    double mouthOpen = 0, mouthWide = 0, mouthStyle = MouthTalk;
    double tongue = 0;  // tongue out (licking lips) 0..1
    // Ears turned back (+) and pricked forward (-), in degrees.
    double earRot = 0;
    double blush = 0;          // 0..1
    double cheekMark = 0;      // red slap mark on the left cheek, 0..1
    double noseBig = 0;        // 0..1 nostrils flaring
    // Paws, absolute scene positions (before the cat's own transform).
    double pawLX = 238, pawLY = 770, pawRX = 530, pawRY = 770;
    // Feet lifted (pixels), shaking.
    double footLLift = 0, footRLift = 0;
    // Tail: sway phase (radians), raise 0..1, puff 0..1.
    double tailPhase = 0, tailRaise = 0, tailPuff = 0;
    double bellySquish = 0;    // 0..1
    double furBristle = 0;     // 0..1
    double shake = 0;          // small vibration lines around the cat, 0..1
    // Props and effects.
    double prop = PropNone, propA = 0, propB = 0, propC = 0, propD = 0;
    double stars = 0, starPhase = 0;     // stars circling the head (alpha, phase)
    double splat = 0;                    // cream on the face, 0..1
    double fartCloud = 0, fartPhase = 0; // 0..1 size
    double spray = 0;                    // sneeze droplets 0..1
    double purr = 0;                     // purr lines 0..1
    double hearts = 0, heartPhase = 0;   // hearts rising
    double impact = 0;                   // slap burst 0..1
    double scratchMarks = 0;             // scratch marks on the screen, 0..1 alpha
    double zzz = 0;                      // yawn: sleepy "z" 0..1
    double endCard = 0;                  // the video's end card
    double milkMoustache = 0;            // 0..1
    double sweat = 0;                    // a worried drop 0..1
    double claws = 0;                    // claws out on the right paw 0..1

    std::string key() const;
};

// Draws the room and the cat in the pose onto cr, in scene coordinates.
void drawScene(cairo_t* cr, const Pose& pose);
// Draws only the cat (and its props and effects), no background.
void drawCat(cairo_t* cr, const Pose& pose);
// The room behind the cat.
void drawBackground(cairo_t* cr);

// The props of the animations, drawn alone for icons: centred on (cx, cy)
// at the given scale of their size in the animations.
enum class PropIcon { Glass, Carton, Fish, Pie, Cymbal, Paw };
void drawPropIcon(cairo_t* cr, PropIcon icon, double cx, double cy, double scale);

// Where the parts of the resting cat are, in scene pixels: the touch zones
// of the character screen are laid on these.
struct BodyZones {
    Rect head, stomach, leftLeg, rightLeg, tail, mouth;
};
const BodyZones& restingBodyZones();

}  // namespace zibboart
