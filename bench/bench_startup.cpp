// Start-up: from starting the process to its window's first painted frame, with the list filled
// from 100 and from 30 000 shots and the default track present, against the Qt floor (a bare Qt
// Widgets window of the same size), in turn until both spreads settle. Beside them, without a
// target, the same window drawn by Qt alone (our widgets, fonts and texts in a bare window, the
// list from a plain string model): what Qt itself takes for what our first frame shows.
// Usage: bench_startup [shot counts, default 100 30000]. Under X (DISPLAY set) the children use
// xcb, as users start the program; otherwise the offscreen platform, where the bare window has no
// display connection to wait for and the ratio is far above a user's. The bench keeps a display
// connection of its own open throughout, as a desktop's other clients do: an X server whose last
// client leaves resets itself (and runs xkbcomp again), and a child started meanwhile waits for the
// reset, some 25-30 ms added to both sides.
// With KALV_DESKTOP_PLUGINS naming a folder that bench/startup/desktop_plugins.sh filled (the Qt
// image plugins many desktops bring, unpacked, not installed), it also starts the program with
// those plugins in Qt's plugin path, against the same start without them: they must cost nothing.
// With KALV_STARTUP_BESIDE naming another build's bench_startup_ours, that build starts in turn with
// the others, for a change measured against the version before it in one run (more rounds then,
// KALV_STARTUP_ROUNDS at least: 31 by default).
// Timed inside the children: each reports the CLOCK_MONOTONIC time after its first paint's flush.

#include "clock.h"
#include "install.h"
#include "measure.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace kalv;

using bench::monotonic_ns;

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

// Starts `program` with `arguments` and returns the ms to its first painted frame.
double start_to_first_frame(const QString& program, const QStringList& arguments, AtFirstFrame& seen,
    const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QFileInfo(program).path());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonic_ns();
    child.start(program, arguments);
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

// The children's environment: ours, with a private runtime folder. With `plugins` and `libraries`
// given, Qt's plugin path and the loader's library path name those folders, for the start with a
// desktop's plugins and the same start with empty folders in their place.
QProcessEnvironment child_environment(
    const QString& runtime, const QString& plugins = {}, const QString& libraries = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!plugins.isEmpty()) {
        environment.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins);
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries);
    }
    return environment;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> desktop(
        qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (desktop && xcb_connection_has_error(desktop.get()) != 0)
        std::fprintf(stderr, "no connection to the display: the X server resets between the children\n");
    const QList<int> counts = bench::shot_counts(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    // Start-up never opens a shot, so one small picture stands in for all of them.
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QTemporaryDir scratch;
    const QString picture_file = scratch.filePath(QStringLiteral("shot.jpg"));
    picture.save(picture_file, "JPEG");
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QProcessEnvironment plain = child_environment(runtime);
    const QString desktop_plugins = qEnvironmentVariable("KALV_DESKTOP_PLUGINS");
    if (!desktop_plugins.isEmpty() && !QFileInfo::exists(desktop_plugins + QStringLiteral("/plugins"))) {
        std::fprintf(stderr, "KALV_DESKTOP_PLUGINS=%s: no plugins there (bench/startup/desktop_plugins.sh)\n",
            qPrintable(desktop_plugins));
        return 1;
    }
    QDir(scratch.path()).mkpath(QStringLiteral("none/plugins"));
    QDir(scratch.path()).mkpath(QStringLiteral("none/lib"));
    const QProcessEnvironment without_plugins = child_environment(runtime,
        scratch.filePath(QStringLiteral("none/plugins")), scratch.filePath(QStringLiteral("none/lib")));
    const QProcessEnvironment with_plugins = child_environment(
        runtime, desktop_plugins + QStringLiteral("/plugins"), desktop_plugins + QStringLiteral("/lib"));
    std::printf(
        "platform: %s; timed inside each child: spawn to the CLOCK_MONOTONIC time it reports once its "
        "first paint is flushed\n\n",
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM").constData());
    const QString beside_binary = qEnvironmentVariable("KALV_STARTUP_BESIDE");
    if (!beside_binary.isEmpty() && !QFileInfo(beside_binary).isExecutable()) {
        std::fprintf(stderr, "KALV_STARTUP_BESIDE=%s: not a program\n", qPrintable(beside_binary));
        return 1;
    }
    bench::Rounds rounds;
    if (!beside_binary.isEmpty()) {
        rounds.min = qEnvironmentVariableIsSet("KALV_STARTUP_ROUNDS")
            ? std::max(3, qEnvironmentVariableIntValue("KALV_STARTUP_ROUNDS"))
            : 31;
        rounds.max = std::max(rounds.max, rounds.min);
    }
    bool ok = true;
    for (int shots : counts) {
        bench::Install ours(here + QStringLiteral("/bench_startup_ours"));
        ours.link_shots(shots, picture_file);
        AtFirstFrame our_frame;
        AtFirstFrame floor_frame;
        AtFirstFrame same_frame;
        AtFirstFrame without_frame;
        AtFirstFrame with_frame;
        AtFirstFrame beside_frame;
        std::optional<bench::Install> beside;
        std::vector<bench::Run> runs{
            [&] { return start_to_first_frame(ours.program, {}, our_frame, plain); },
            [&] {
                return start_to_first_frame(
                    here + QStringLiteral("/bench_startup_qt_floor"), {}, floor_frame, plain);
            },
            [&] {
                return start_to_first_frame(here + QStringLiteral("/bench_startup_qt_same_window"),
                    {QString::number(shots)}, same_frame, plain);
            },
        };
        if (!desktop_plugins.isEmpty()) {
            runs.emplace_back(
                [&] { return start_to_first_frame(ours.program, {}, without_frame, without_plugins); });
            runs.emplace_back(
                [&] { return start_to_first_frame(ours.program, {}, with_frame, with_plugins); });
        }
        const std::size_t beside_at = runs.size();
        if (!beside_binary.isEmpty()) {
            beside.emplace(beside_binary);
            beside->link_shots(shots, picture_file);
            runs.emplace_back([&] { return start_to_first_frame(beside->program, {}, beside_frame, plain); });
        }
        const std::vector<bench::Spread> ms = bench::interleaved(runs, rounds);
        char what[96];
        std::snprintf(
            what, sizeof what, "start-up to the window painted with the list filled, %d shots", shots);
        ok = bench::report(what, {ms[0], ms[1]}, 1.2, "Qt floor") && ok;
        std::printf("  Qt same %s  (the same window drawn by Qt alone: ours / it %.2f, it / Qt floor %.2f)\n",
            bench::describe(ms[2]).c_str(), ms[0].median / ms[2].median, ms[2].median / ms[1].median);
        our_frame.print("ours");
        floor_frame.print("Qt floor");
        same_frame.print("Qt same");
        if (!desktop_plugins.isEmpty()) {
            std::snprintf(
                what, sizeof what, "  with the desktop's image plugins in Qt's plugin path, %d shots", shots);
            ok = bench::report(what, {ms[4], ms[3]}, 1.02, "without") && ok;
            with_frame.print("with");
            without_frame.print("without");
        }
        if (beside) {
            std::printf("  beside   %s  (ours / the other build %.2f; it / Qt same %.2f)\n",
                bench::describe(ms[beside_at]).c_str(), ms[0].median / ms[beside_at].median,
                ms[beside_at].median / ms[2].median);
            beside_frame.print("beside");
        }
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
