#pragma once

// Opens the sharing screen for a finished recording over the character
// screen. The sharing screen lives in a library above the character, so the
// character is handed an opener through the app context; without one the
// character has nowhere to share and carries on at once. Main thread only.

class MewzieViewController;

class MewzieSharingScreens {
public:
    virtual ~MewzieSharingScreens() = default;
    // Presents the video sharing screen over `screen`, with its replay of
    // the recording (except in a start that came back from a social login)
    // and `screen.onSharingViewClose()` as its close block. False when
    // nothing was presented.
    virtual bool openVideoSharing(MewzieViewController& screen) = 0;
};
