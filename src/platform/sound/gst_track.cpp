#include "regular_file.h"
#include "track_device.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <algorithm>
#include <gst/gst.h>
#include <map>
#include <memory>
#include <mpg123.h>
#include <optional>
#include <unistd.h>

namespace kalv::platform {

namespace {

Q_LOGGING_CATEGORY(media_log, "kalv.media", QtWarningMsg)

// GstPlayFlags lives in the playback plugin, not in a header. Audio only, and no soft volume:
// the volume is never changed, and the volume element the flag adds outlived its pipeline, so a
// short track restarted ten times a second grew memory by some 2 MB a minute.
constexpr guint play_flag_audio = 0x2;

// A start waits this long at most for the pipeline to run, so that the first position asked of
// it is sane; a file that cannot play fails far sooner.
constexpr gint64 start_wait_us = G_USEC_PER_SEC;

bool init_libraries()
{
    static const bool ok = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            qCWarning(media_log, "GStreamer: %s", error ? error->message : "cannot initialise");
            g_clear_error(&error);
            return false;
        }
        // A failure here shows up as mpg123_new failing, which only costs exact MP3 lengths.
        mpg123_init();
        return true;
    }();
    return ok;
}

// The exact-length scan runs at each start of a track, once it plays, so it reads at most this
// much of a file (about 17 minutes at 128 kbit/s), which keeps the start short. A longer
// file, or one that reads on past its size, falls back to the stream's own length.
constexpr qint64 scan_budget_bytes = 16LL * 1024 * 1024;

// What mpg123 reads: the checked descriptor, up to the budget, past which it sees an end.
struct ScanSource {
    int fd = -1;
    qint64 left = scan_budget_bytes;
};

mpg123_ssize_t scan_read(void* handle, void* buffer, size_t bytes)
{
    auto* source = static_cast<ScanSource*>(handle);
    const auto wanted = size_t(std::min<qint64>(qint64(bytes), source->left));
    const ssize_t got = wanted == 0 ? 0 : ::read(source->fd, buffer, wanted);
    if (got > 0)
        source->left -= got;
    return got;
}

off_t scan_seek(void* handle, off_t offset, int whence)
{
    return ::lseek(static_cast<ScanSource*>(handle)->fd, offset, whence);
}

// mpg123 walks the frame headers, which gives the exact length of an MP3 without a Xing header
// long before GStreamer has played enough of it to know. Gapless, as GStreamer plays it.
std::optional<qint64> mp3_length_ms(const QString& path)
{
    ScanSource source;
    source.fd = open_regular_fd(path);
    if (source.fd < 0)
        return std::nullopt;
    const auto close_fd = qScopeGuard([&] { ::close(source.fd); });
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(
        mpg123_new(nullptr, &error), &mpg123_delete);
    if (!handle)
        return std::nullopt;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    if (mpg123_replace_reader_handle(handle.get(), scan_read, scan_seek, nullptr) != MPG123_OK
        || mpg123_open_handle(handle.get(), &source) != MPG123_OK)
        return std::nullopt;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const bool scanned = mpg123_getformat(handle.get(), &rate, &channels, &encoding) == MPG123_OK
        && mpg123_scan(handle.get()) == MPG123_OK;
    const off_t samples = mpg123_length(handle.get());
    mpg123_close(handle.get());
    if (!scanned || source.left <= 0 || samples <= 0 || rate <= 0)
        return std::nullopt;
    return qint64(samples) * 1000 / rate;
}

struct GstUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

std::optional<qint64> query_ms(GstElement* element, gboolean (*query)(GstElement*, GstFormat, gint64*))
{
    gint64 ns = -1;
    if (!query(element, GST_FORMAT_TIME, &ns) || ns < 0)
        return std::nullopt;
    return ns / GST_MSECOND;
}

// Desktop mixers (PulseAudio, PipeWire) list the stream under the program's name and icon and
// file it as music; their sinks read this property when they open the stream.
void name_stream(GstBin*, GstBin*, GstElement* element, gpointer)
{
    const GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "stream-properties");
    if (spec == nullptr || spec->value_type != GST_TYPE_STRUCTURE)
        return;
    GstStructure* properties
        = gst_structure_new("stream-properties", "media.role", G_TYPE_STRING, "music", "application.name",
            G_TYPE_STRING, KALV_APP_NAME, "application.icon_name", G_TYPE_STRING, KALV_APP_ID, nullptr);
    g_object_set(element, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
}

// One playbin per file. Its bus is only read when the device is asked, so nothing runs behind
// the asking thread's back.
class Device final : public TrackDevice {
public:
    Device(int fd, const QString& path)
        : path_(path)
        , fd_(fd)
    {
    }
    ~Device() override
    {
        if (playbin_)
            gst_element_set_state(playbin(), GST_STATE_NULL);
        ::close(fd_);
    }

    // Builds the pipeline, starts it and scans its length; false when the file cannot play.
    bool open();
    bool playable() const override { return !failed_; }
    void read_bus() override;
    bool stopped() const override { return ended_ || failed_; }
    qint64 length_ms() override;
    qint64 position_ms() override;

private:
    GstElement* playbin() const { return playbin_.get(); }
    void fail();
    void handle(GstMessage* message);
    void halt();

    QString path_;
    // The pipeline reads the descriptor checked to be a regular file, never the path again.
    int fd_;
    std::optional<qint64> mp3_length_;
    std::optional<qint64> stream_length_;
    std::unique_ptr<GstElement, GstUnref> playbin_;
    std::unique_ptr<GstBus, GstUnref> bus_;
    qint64 halted_position_ = 0;
    bool running_ = false;
    bool prerolled_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

bool Device::open()
{
    gchar* uri = g_strdup_printf("fd://%d", fd_);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!playbin || !sink) {
        g_free(uri);
        if (playbin)
            gst_object_unref(gst_object_ref_sink(playbin));
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        fail();
        return false;
    }
    playbin_.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    // Audio only: no video or subtitle branch, so no window can ever appear.
    g_object_set(playbin, "uri", uri, "audio-sink", sink, "flags", play_flag_audio, nullptr);
    g_free(uri);
    // The real sink is picked inside autoaudiosink, while the pipeline starts.
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(name_stream), nullptr);
    bus_.reset(gst_element_get_bus(playbin));

    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        read_bus();
        fail();
        return false;
    }
    const gint64 deadline = g_get_monotonic_time() + start_wait_us;
    while (!running_ && !stopped()) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            break;
        const MessagePtr message(gst_bus_timed_pop(bus_.get(), GstClockTime(left) * GST_USECOND));
        if (!message)
            break;
        handle(message.get());
    }
    // Scanned once it plays, so the track's first sound never waits for it.
    if (playable())
        mp3_length_ = mp3_length_ms(path_);
    return playable();
}

void Device::fail()
{
    if (!failed_) {
        failed_ = true;
        if (playbin_)
            halt();
    }
}

void Device::read_bus()
{
    if (!bus_)
        return;
    while (const MessagePtr message{gst_bus_pop(bus_.get())})
        handle(message.get());
}

void Device::handle(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        if (!stopped()) {
            ended_ = true;
            halt();
        }
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (!stopped())
            qCWarning(media_log, "%s: %s", qUtf8Printable(path_), error->message);
        fail();
        g_clear_error(&error);
        break;
    }
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin())) {
            GstState state = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            // The pipeline reports PAUSED only once it has prerolled, so the stream is readable.
            prerolled_ = prerolled_ || state >= GST_STATE_PAUSED;
            running_ = running_ || state == GST_STATE_PLAYING;
        }
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        if (!stopped())
            stream_length_.reset();
        break;
    case GST_MESSAGE_LATENCY:
        gst_bin_recalculate_latency(GST_BIN(playbin()));
        break;
    case GST_MESSAGE_CLOCK_LOST:
        // Pausing and playing again makes the pipeline pick a new clock.
        if (!stopped()) {
            gst_element_set_state(playbin(), GST_STATE_PAUSED);
            gst_element_set_state(playbin(), GST_STATE_PLAYING);
        }
        break;
    default:
        break;
    }
}

void Device::halt()
{
    // Taken while the pipeline still answers; a stopped device keeps reporting them.
    halted_position_ = query_ms(playbin(), gst_element_query_position).value_or(0);
    if (!stream_length_)
        stream_length_ = query_ms(playbin(), gst_element_query_duration);
    if (ended_ && !stream_length_)
        stream_length_ = halted_position_;
    gst_element_set_state(playbin(), GST_STATE_READY);
}

qint64 Device::length_ms()
{
    if (failed_ && !prerolled_)
        return 0;
    if (mp3_length_)
        return *mp3_length_;
    if (!stream_length_ && !stopped())
        stream_length_ = query_ms(playbin(), gst_element_query_duration);
    return stream_length_.value_or(0);
}

qint64 Device::position_ms()
{
    if (ended_)
        return length_ms();
    const qint64 position
        = failed_ ? halted_position_ : query_ms(playbin(), gst_element_query_position).value_or(0);
    const qint64 length = length_ms();
    return length > 0 ? std::min(position, length) : position;
}

} // namespace

// The module's one entry; the media control loads it at its first play (gst_module.cpp).
extern "C" Q_DECL_EXPORT TrackDevice* kalv_start_track(int fd, const QString& path)
{
    if (!init_libraries()) {
        ::close(fd);
        return nullptr;
    }
    auto device = std::make_unique<Device>(fd, path);
    return device->open() ? device.release() : nullptr;
}

} // namespace kalv::platform
