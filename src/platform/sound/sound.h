#pragma once
// The music's sound, played by the system's media layer: GStreamer, or the media control
// interface of Windows.

#include <QString>
#include <memory>

namespace kalv::platform {

// What a track's device is doing.
enum class TrackMode {
    none, // no device is open for the file, or it is neither playing nor stopped
    playing,
    stopped, // playback has reached the end of the track
};
// The music's sound: one device for each track file, named by the file's path, that plays on its
// own; every call returns at once.
class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Plays the file from its device's position, opening a device for it first (at its
    // beginning). False when it cannot be played, as far as can be told at once: no device is left
    // open then. A device may still be starting when play returns: it then reads as playing, at
    // position and length 0, and a file that turns out unplayable leaves no device (mode none).
    virtual bool play(const QString& path) = 0;
    // Stops the file and releases its device, so the next play starts from the beginning. False
    // when it had none.
    virtual bool close(const QString& path) = 0;
    virtual TrackMode mode(const QString& path) = 0;
    // Where playback is, and the track's length, in milliseconds; 0 when the file has no device
    // or it cannot tell.
    virtual double position(const QString& path) = 0;
    virtual double length(const QString& path) = 0;
};
std::unique_ptr<MediaControl> make_media_control();

} // namespace kalv::platform
