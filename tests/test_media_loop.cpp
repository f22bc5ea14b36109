// A very short track restarted again and again, as the music poll does when it ends: every
// pipeline built for it must go away whole, or memory grows for as long as the music plays.

#include "sound.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gst/gst.h>
#include <optional>

using namespace kalv::platform;

namespace {

// Plays the track to its end and closes it, as one loop of the poll.
bool play_through(MediaControl& media, const QString& path)
{
    if (!media.play(path))
        return false;
    const QDeadlineTimer deadline(5000);
    while (media.mode(path) != TrackMode::stopped) {
        if (deadline.hasExpired())
            return false;
        media.position(path);
        QThread::msleep(10);
    }
    return media.close(path);
}

// How many elements and pads of each type are alive now, by the leaks tracer asked for in main();
// nothing when the tracer is not running. Streaming threads' tasks are left out: their pool
// releases them a moment after the pipeline is gone.
std::optional<QMap<QString, int>> live_objects()
{
    GList* tracers = gst_tracing_get_active_tracers();
    std::optional<QMap<QString, int>> types;
    for (GList* t = tracers; t != nullptr; t = t->next) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0)
            continue;
        GstStructure* live = nullptr;
        g_signal_emit_by_name(t->data, "get-live-objects", &live);
        const GValue* list = live ? gst_structure_get_value(live, "live-objects-list") : nullptr;
        if (list != nullptr) {
            types.emplace();
            for (guint i = 0; i < gst_value_list_get_size(list); ++i) {
                const GstStructure* object = gst_value_get_structure(gst_value_list_get_value(list, i));
                const GValue* value = gst_structure_get_value(object, "object");
                const GType type = value ? G_VALUE_TYPE(value) : G_TYPE_INVALID;
                if (g_type_is_a(type, GST_TYPE_ELEMENT) || g_type_is_a(type, GST_TYPE_PAD))
                    ++(*types)[QString::fromUtf8(g_type_name(type))];
            }
        }
        if (live)
            gst_structure_free(live);
    }
    g_list_free_full(tracers, gst_object_unref);
    return types;
}

// "type before -> now" for each type of which more objects are alive now than `before`.
QStringList grown_since(const QMap<QString, int>& before)
{
    QStringList grown;
    const QMap<QString, int> now = live_objects().value_or(QMap<QString, int>{});
    for (auto type = now.cbegin(); type != now.cend(); ++type) {
        if (type.value() > before.value(type.key()))
            grown << QStringLiteral("%1 %2 -> %3")
                         .arg(type.key())
                         .arg(before.value(type.key()))
                         .arg(type.value());
    }
    return grown;
}

} // namespace

class MediaLoopTest : public QObject {
    Q_OBJECT
private slots:
    void restarts_leave_nothing_behind();
};

void MediaLoopTest::restarts_leave_nothing_behind()
{
    QTemporaryDir dir;
    const QString track = dir.filePath("short.mp3");
    QProcess sox;
    sox.start("sox", {"-n", "-r", "44100", "-c", "2", track, "synth", "0.05", "sine", "440"});
    QVERIFY(sox.waitForFinished(30000) && sox.exitCode() == 0);

    // Each media control's end waits for its tear-downs, which run on its own thread: the
    // objects are counted only when none is going at that moment.
    const auto play_loops = [&](int loops) {
        const std::unique_ptr<MediaControl> media = make_media_control();
        for (int i = 0; i < loops; ++i) {
            if (!play_through(*media, track))
                return false;
        }
        return true;
    };
    // The first loops load plugins and fill caches for good.
    QVERIFY(play_loops(5));
    const std::optional<QMap<QString, int>> before = live_objects();
    QVERIFY2(before, "the leaks tracer is not running");
    constexpr int loops = 10;
    QVERIFY(play_loops(loops));
    const QStringList grown = grown_since(*before);
    QVERIFY2(grown.isEmpty(), qPrintable(QStringLiteral("after %1 loops: ").arg(loops) + grown.join(", ")));
}

int main(int argc, char** argv)
{
    // Read when the media control first initialises GStreamer.
    qputenv("GST_TRACERS", "leaks");
    QCoreApplication app(argc, argv);
    MediaLoopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_media_loop.moc"
