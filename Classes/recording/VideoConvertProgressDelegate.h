#pragma once

// What follows a video export's progress (the sharing flow). Called on the
// main thread, posted there by the export's thread, which never waits for it.

class VideoConvertProgressDelegate {
public:
    virtual ~VideoConvertProgressDelegate() = default;
    // value: 0 to 1.
    virtual void updateConvertProgress(float value) = 0;
};
