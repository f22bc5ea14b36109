#include "background.h"
#include "regular_file.h"
#include "sound.h"
#include "track_device.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kalv::platform {

namespace {

using DevicePtr = std::unique_ptr<TrackDevice>;

// A track being started on the sound thread, then, once its start has ended, its device on the
// caller's thread.
struct Track {
    std::optional<QFuture<DevicePtr>> starting;
    DevicePtr device;
    // Set when the track is closed before its start has begun, which it then skips.
    std::shared_ptr<std::atomic_bool> dropped = std::make_shared<std::atomic_bool>(false);
};

// Every GStreamer call of a start or a tear-down runs on the sound thread, one at a time in the
// order asked, so the caller never waits for a pipeline to build, load its plugins, preroll or
// stop. A device's questions (its bus, position and length) are asked on the caller's thread
// once the start has handed it over. The thread ends with the media control, so glib's data of
// that thread goes with it, not at the program's exit.
class GstMediaControl final : public MediaControl {
public:
    GstMediaControl() = default;
    GstMediaControl(const GstMediaControl&) = delete;
    GstMediaControl& operator=(const GstMediaControl&) = delete;
    ~GstMediaControl() override
    {
        while (!tracks_.empty()) {
            const QString path = tracks_.begin()->first;
            close(path);
        }
    }

    bool play(const QString& path) override
    {
        if (Track* open = track(path))
            return open->device == nullptr || open->device->playable();
        // A pipe or a device in the file's place cannot be played: opening it could block for
        // good. As with the system's media control, a file that cannot be opened leaves no device
        // behind: its mode is none, so a poll never mistakes it for a track that ended and reloads
        // it ten times a second.
        const int fd = open_regular_fd(path);
        if (fd < 0)
            return false;
        Track started;
        started.starting = sound_.run([fd, path, dropped = started.dropped]() -> DevicePtr {
            if (*dropped) {
                ::close(fd);
                return nullptr;
            }
            return DevicePtr(start_track(fd, path));
        });
        tracks_.insert_or_assign(path, std::move(started));
        return true;
    }
    bool close(const QString& path) override
    {
        // A start that has failed meanwhile left no device to close.
        Track* closed = track(path);
        if (closed == nullptr)
            return false;
        closed->dropped->store(true);
        // Behind its start, if that has not ended: the device is torn down on the sound thread.
        sound_.run([starting = std::move(closed->starting), device = std::move(closed->device)]() mutable {
            if (starting)
                device = starting->takeResult();
        });
        tracks_.erase(path);
        return true;
    }
    TrackMode mode(const QString& path) override
    {
        const Track* open = track(path);
        if (open == nullptr)
            return TrackMode::none;
        // One still starting plays as far as the poll can tell: it must not restart it.
        return open->device && open->device->stopped() ? TrackMode::stopped : TrackMode::playing;
    }
    double position(const QString& path) override
    {
        const Track* open = track(path);
        return open != nullptr && open->device ? double(open->device->position_ms()) : 0;
    }
    double length(const QString& path) override
    {
        const Track* open = track(path);
        return open != nullptr && open->device ? double(open->device->length_ms()) : 0;
    }

private:
    // Every device's news first, so each call sees where its track is now.
    void read_buses()
    {
        for (const auto& [path, track] : tracks_) {
            if (track.device)
                track.device->read_bus();
        }
    }
    // The track of `path`, its device taken over once its start has ended; nothing when there is
    // none, or its file turned out unplayable.
    Track* track(const QString& path)
    {
        const auto found = tracks_.find(path);
        if (found == tracks_.end())
            return nullptr;
        Track& open = found->second;
        if (open.starting && open.starting->isFinished()) {
            open.device = open.starting->takeResult();
            open.starting.reset();
            if (!open.device) {
                tracks_.erase(found);
                return nullptr;
            }
        }
        read_buses();
        return &open;
    }

    // Declared first, so it ends last: the tear-downs that the destructor hands it run before.
    BackgroundLane sound_{1};
    std::map<QString, Track> tracks_;
};

} // namespace

std::unique_ptr<MediaControl> make_media_control()
{
    return std::make_unique<GstMediaControl>();
}

} // namespace kalv::platform
