/*
 * Makes a media control without playing anything and waits until GStreamer reports a given plugin
 * as loaded, one plugin to a table row. The rows share one process, so a plugin loaded during one
 * row stays loaded for the next.
 */
#include "sound.h"

#include <QTest>
#include <gst/gst.h>

using namespace kalv::platform;

namespace {

bool plugin_loaded(const char* name)
{
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    const bool loaded = plugin != nullptr && gst_plugin_is_loaded(plugin);
    if (plugin != nullptr)
        gst_object_unref(plugin);
    return loaded;
}

} // namespace

// Its own process: any pipeline played before would have loaded the plugins already.
class MediaAheadTest : public QObject {
    Q_OBJECT
private slots:
    void pipeline_plugins_loaded_before_any_play_data();
    void pipeline_plugins_loaded_before_any_play();
};

void MediaAheadTest::pipeline_plugins_loaded_before_any_play_data()
{
    QTest::addColumn<QString>("plugin");
    for (const char* name : {"playback", "autodetect", "typefindfunctions", "audioparsers", "mpg123"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MediaAheadTest::pipeline_plugins_loaded_before_any_play()
{
    QFETCH(QString, plugin);
    const std::unique_ptr<MediaControl> media = make_media_control();
    // The registry can be read only once GStreamer is initialised; a repeated gst_init does
    // nothing.
    gst_init(nullptr, nullptr);
    QTRY_VERIFY2(plugin_loaded(qPrintable(plugin)), qPrintable(plugin));
}

QTEST_GUILESS_MAIN(MediaAheadTest)
#include "test_media_ahead.moc"
