// Start-up: from starting the process to its window's first painted frame, with the list filled
// from 100 and from 30 000 shots and the default track present, against the Qt floor (a bare Qt
// Widgets window of the same size), in turn until both spreads settle.
// Usage: bench_startup [shot counts, default 100 30000]. Under X (DISPLAY set) the children use
// xcb; otherwise the offscreen platform.

#include "measure.h"
#include "music.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace kalv;

qint64 monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A program folder holding a copy of the program and its settings, and a game folder with
// `shots` shots (one small JPEG, copied) and the default track.
struct Install {
    QTemporaryDir root;
    QString program;

    Install(int shots, const QString& binary, const QStringList& modules, const QByteArray& jpeg)
    {
        const QString prog = root.filePath(QStringLiteral("prog"));
        const QString game = root.filePath(QStringLiteral("game"));
        QDir().mkpath(prog + QStringLiteral("/ScreenShot"));
        QDir().mkpath(game + QStringLiteral("/ScreenShot"));
        program = prog + QStringLiteral("/kalv-sst");
        QFile::copy(binary, program);
        for (const QString& module : modules)
            QFile::copy(module, prog + QLatin1Char('/') + QFileInfo(module).fileName());
        QFile ini(prog + QStringLiteral("/kalv_sst.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QFile::encodeName(game) + "\r\n");
        for (int i = 0; i < shots; ++i) {
            QFile shot(game
                + QStringLiteral("/ScreenShot/kalvshot%1_%2.jpg")
                      .arg(90610 + i / 86400, 6, 10, QLatin1Char('0'))
                      .arg(i % 86400, 6, 10, QLatin1Char('0')));
            if (shot.open(QIODevice::WriteOnly))
                shot.write(jpeg);
        }
        const QString track = bgm_path(game, default_bgm);
        QDir().mkpath(QFileInfo(track).path());
        if (QProcess::execute(QStringLiteral("sox"),
                {"-V1", "-n", "-r", "44100", "-c", "2", track, "synth", "30", "sine", "440"})
            != 0)
            std::fprintf(stderr, "sox (with libsox-fmt-mp3) is needed for the default track\n");
    }
};

// What a child had when its first frame was painted.
struct AtFirstFrame {
    int libraries = 0;
    double resident_mib = 0;
    // Where the time went, per round: to main, making the application object, from there to the
    // first paint, the paint with its flush.
    std::vector<double> to_main, app, to_paint, paint;
    void print(const char* who) const
    {
        std::printf(
            "  %-8s to main %5.1f, QApplication %5.1f, to the first paint %5.1f, paint and flush %5.1f ms;"
            " %d shared libraries, RSS %.1f MiB\n",
            who, bench::spread_of(to_main).median, bench::spread_of(app).median,
            bench::spread_of(to_paint).median, bench::spread_of(paint).median, libraries, resident_mib);
    }
};

// Starts `program` and returns the ms to its first painted frame.
double start_to_first_frame(const QString& program, AtFirstFrame& seen)
{
    QProcess child;
    child.setWorkingDirectory(QFileInfo(program).path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonic_ns();
    child.start(program, {});
    if (!child.waitForStarted(10000))
        return -1;
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(20000))
            return -1;
    }
    const QList<QByteArray> fields = child.readLine().trimmed().split(' ');
    child.waitForFinished(10000);
    if (fields.size() < 6)
        return -1;
    const auto ms = [](qint64 from, const QByteArray& to) { return double(to.toLongLong() - from) / 1e6; };
    seen.libraries = fields[1].toInt();
    seen.resident_mib = fields[2].toDouble() / 1024;
    seen.to_main.push_back(ms(started, fields[3]));
    seen.app.push_back(ms(fields[3].toLongLong(), fields[4]));
    seen.to_paint.push_back(ms(fields[4].toLongLong(), fields[5]));
    seen.paint.push_back(ms(fields[5].toLongLong(), fields[0]));
    return ms(started, fields[0]);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::max(0, atoi(argv[i]));
    if (counts.isEmpty())
        counts = {100, 30000};
    const QString here = QCoreApplication::applicationDirPath();
    // The network and sound modules, from the top of the build tree, beside the program as installed.
    QStringList modules;
    for (const char* name : {"libkalv_http.so", "libkalv_media.so"})
        modules << here + QStringLiteral("/../") + QLatin1String(name);
    // Start-up never opens a shot, so one small picture stands in for all of them.
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    std::printf("platform: %s\n\n",
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData());
    bool ok = true;
    for (int shots : counts) {
        Install ours(shots, here + QStringLiteral("/bench_startup_ours"), modules, jpeg);
        AtFirstFrame our_frame;
        AtFirstFrame floor_frame;
        const auto run_ours = [&] { return start_to_first_frame(ours.program, our_frame); };
        const QString floor = here + QStringLiteral("/bench_startup_qt_floor");
        const auto run_floor = [&] { return start_to_first_frame(floor, floor_frame); };
        char what[96];
        std::snprintf(
            what, sizeof what, "start-up to the window painted with the list filled, %d shots", shots);
        ok = bench::report(what, bench::side_by_side(run_ours, run_floor), 1.2, "Qt floor") && ok;
        our_frame.print("ours");
        floor_frame.print("Qt floor");
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
