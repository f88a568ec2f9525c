// The character's end of a recording: after the screen has stopped it, a stop
// by the record button or by the time limit opens the sharing screen; a stop
// because something else takes over the screen just ends.
#include "Classes/character/MewzieViewController.h"

void MewzieViewController::stopAnimationRecording(bool openSharing, bool stopAudio) {
    PurrvoViewController::stopAnimationRecording(openSharing, stopAudio);
    if (openSharing) this->openSharing();
}
