// CPU of the music player with its poll against the same track played by gst-launch-1.0 alone,
// both measured over the same stretch of one run. Usage: bench_music_poll [seconds]

#include "music.h"
#include "sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace {

// User and system time of a whole process, all its threads, in seconds.
double cpu_seconds(qint64 pid)
{
    // A pid of 0 selects this process through /proc/self.
    QFile stat(pid == 0 ? QStringLiteral("/proc/self/stat") : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The highest index read below is 12, so a shorter line counts as unreadable and gives -1.
    if (fields.size() < 13)
        return -1;
    // Index 0 is the state, field 3 of the stat line, so 11 and 12 are fields 14 and 15: user and
    // system time in clock ticks. At 100 ticks a second, 250 + 50 ticks give 3.0 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char* argv[])
{
    // Must come before QApplication is constructed, which picks the platform plugin; a platform
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf(
        "measured from /proc: the CPU time of this process and of gst-launch-1.0 over the same stretch\n");
    // atoi gives 0 for text that is not a number; raising it to 1 also keeps the divisions by
    // seconds below valid.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    constexpr int warm_up_ms = 1000;

    QTemporaryDir game;
    const QString folder = game.filePath(QStringLiteral("Data/Sound/BGM"));
    QDir().mkpath(folder);
    const QString track = kalv::track_path(QDir::toNativeSeparators(game.path()), kalv::default_track);
    // Longer than the measurement, so neither player reaches its end while measured.
    const int track_seconds = seconds + warm_up_ms / 1000 + 3;
    // Blocks until sox has exited, so the file is complete before either player opens it. The
    // default 10 s run gets a 14 s tone: 10 + 1 + 3.
    if (QProcess::execute(QStringLiteral("sox"),
            {"-V1", "-n", "-r", "44100", "-c", "2", track, "synth", QString::number(track_seconds), "sine",
                "440"})
        != 0) {
        std::fprintf(stderr, "sox (with libsox-fmt-mp3) is needed to make the track\n");
        return 2;
    }

    QProcess alone;
    alone.start(QStringLiteral("gst-launch-1.0"),
        {"-q", "playbin", "uri=" + QUrl::fromLocalFile(track).toString(QUrl::FullyEncoded)});
    if (!alone.waitForStarted()) {
        std::fprintf(stderr, "gst-launch-1.0 (gstreamer1.0-tools) is needed\n");
        return 2;
    }

    QWidget strip;
    auto* track_label = new QLabel(&strip);
    auto* progress_frame = new QFrame(&strip);
    auto* progress_fill = new QFrame(&strip);
    auto* percent_label = new QLabel(&strip);
    for (QWidget* widget : std::initializer_list<QWidget*>{track_label, progress_frame, progress_fill})
        widget->setGeometry(0, 0, 201, 17);
    // Declared before the player, which is given a plain pointer to it, so it is destroyed after
    // the player.
    const std::unique_ptr<kalv::platform::MediaControl> media = kalv::platform::make_media_control();
    kalv::MusicPlayer player({track_label, progress_frame, progress_fill}, media.get());
    QObject::connect(&player, &kalv::MusicPlayer::percent_changed, percent_label, &QLabel::setText);
    player.set_music_folder(kalv::music_folder(QDir::toNativeSeparators(game.path())));
    player.set_up_tracks();
    player.play_track();
    strip.show();

    double ours = 0;
    double theirs = 0;
    // The first reading is stored negated and the second added to it, leaving the difference:
    // -0.40 + 0.90 = 0.50 s. CPU time spent before the warm-up ends thus drops out for both.
    QTimer::singleShot(warm_up_ms, [&] {
        ours = -cpu_seconds(0);
        theirs = -cpu_seconds(alone.processId());
    });
    QTimer::singleShot(warm_up_ms + seconds * 1000, [&] {
        ours += cpu_seconds(0);
        theirs += cpu_seconds(alone.processId());
        app.quit();
    });
    QApplication::exec();
    // Read before the kill below, which would end the process in any case.
    const bool still_playing = alone.state() == QProcess::Running;
    player.close_track();
    alone.kill();
    alone.waitForFinished();
    if (!still_playing) {
        std::fprintf(stderr, "gst-launch-1.0 ended early: %s\n", alone.readAllStandardError().constData());
        return 2;
    }

    // Share of one core: 0.50 s over 10 s is 5 %.
    const double ours_percent = 100 * ours / seconds;
    const double theirs_percent = 100 * theirs / seconds;
    const double added = ours_percent - theirs_percent;
    std::printf("over %d s: player with poll %.2f %% of a core, gst-launch-1.0 alone %.2f %%, "
                "added by the poll %.2f %% (limit 1 %%): %s\n",
        seconds, ours_percent, theirs_percent, added, added <= 1 ? "ok" : "TOO MUCH");
    // 0 is within the limit, 1 over it; the returns of 2 above mean nothing could be compared.
    return added <= 1 ? 0 : 1;
}
