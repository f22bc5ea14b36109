#include "modules.h"
#include "track_device.h"

#include <unistd.h>

// The sound module: GStreamer, mpg123 and what they load.
KALV_EMBED_MODULE(kalv_gst_module, KALV_GST_MODULE);

namespace kalv::platform {

TrackDevice* start_track(int fd, const QString& path)
{
    using Start = TrackDevice* (*)(int, const QString&);
    // Loaded at the first start, on the thread that starts tracks; without it nothing plays.
    static const auto start = reinterpret_cast<Start>(
        load_module_entry("sound module", kalv_gst_module_begin, kalv_gst_module_end, "kalv_start_track"));
    if (start == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return start(fd, path);
}

} // namespace kalv::platform
