#pragma once
// One track file's GStreamer pipeline, between the media control and its sound thread. The sound
// thread builds and starts it, then hands it over: from then on only the thread it was handed to
// asks it, until that thread hands it back to be torn down on the sound thread.

#include <QString>
#include <QtGlobal>

namespace kalv::platform {

class TrackDevice {
public:
    TrackDevice() = default;
    TrackDevice(const TrackDevice&) = delete;
    TrackDevice& operator=(const TrackDevice&) = delete;
    virtual ~TrackDevice() = default;

    // The pipeline's news since it was last asked.
    virtual void read_bus() = 0;
    // Playback has ended, or the file turned out unplayable.
    virtual bool stopped() const = 0;
    virtual bool playable() const = 0;
    virtual qint64 length_ms() = 0;
    virtual qint64 position_ms() = 0;
};

// Plays the file open on `fd` (a regular file's descriptor, which the device then owns) and waits
// until it plays; nothing when it cannot, or the sound module cannot be loaded. Runs on the sound
// thread.
TrackDevice* start_track(int fd, const QString& path);

} // namespace kalv::platform
