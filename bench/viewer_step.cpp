// A viewer step, from the arrow key to the frame that shows the next shot, against a plain
// libjpeg-turbo decode of the same file painted at its size in a bare window; at 1920x1080 and
// 3840x2160, with a look at each shot between keys (so the shots ahead are ready, as qimgv's
// preloaded step is measured), held to qimgv's ratio against that floor, and with the key held.
// And the memory after many steps over 4K shots, with the music playing. Timed inside the process:
// from the key event sent to the viewer to the end of the paint it caused.
// Usage: bench_viewer_step [steps for the memory part, default 400] [--fixed-mmap-threshold]
// (the option fixes glibc's mmap threshold at 4 MiB, so every freed picture goes back to the
// system at once, to show what that costs and saves)

#include "floor.h"
#include "frame.h"
#include "install.h"
#include "mainwindow.h"
#include "measure.h"
#include "resident.h"
#include "shots.h"
#include "sound.h"
#include "viewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <turbojpeg.h>
#include <vector>

extern "C" {
// The names the linker's --wrap gives. NOLINTBEGIN(bugprone-reserved-identifier)
int __real_tjDecompress2(tjhandle handle, const unsigned char* jpeg, unsigned long size, unsigned char* dst,
    int width, int pitch, int height, int pixel_format, int flags);

// Counts the program's decodes, on any thread; the floor calls the real function directly.
std::atomic<int> decodes = 0;
int __wrap_tjDecompress2(tjhandle handle, const unsigned char* jpeg, unsigned long size, unsigned char* dst,
    int width, int pitch, int height, int pixel_format, int flags)
{
    ++decodes;
    return __real_tjDecompress2(handle, jpeg, size, dst, width, pitch, height, pixel_format, flags);
}
// NOLINTEND(bugprone-reserved-identifier)
}

namespace {

using namespace kalv;

// A program folder with its settings file and a game folder holding `count` shots.
struct Folder {
    QTemporaryDir root;
    QStringList paths;
    QString program() const { return root.filePath(QStringLiteral("prog")); }
    QString shots() const { return root.filePath(QStringLiteral("game/ScreenShot")); }

    Folder(int count, QSize size)
    {
        QDir(root.path()).mkpath(QStringLiteral("prog/ScreenShot"));
        QDir(root.path()).mkpath(QStringLiteral("game/ScreenShot"));
        for (int i = 0; i < count; ++i) {
            paths << shots() + QStringLiteral("/kalvshot090610_1200%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            bench::write_shot(paths.constLast(), size, i);
        }
        QFile ini(program() + QStringLiteral("/kalv_sst.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QDir::toNativeSeparators(root.filePath(QStringLiteral("game"))).toLocal8Bit() + "\r\n");
        bench::write_default_track(root.filePath(QStringLiteral("game")));
    }
};

double rss_mib()
{
    return bench::resident().rss;
}

// The main window on a folder with its viewer open on the first shot, stepped by key presses.
struct Session {
    // With `media`, the music plays as in the program, from the first paint on.
    explicit Session(const Folder& folder, platform::MediaControl* media = nullptr)
        : main(Services{media, nullptr, nullptr, folder.program(), {}, read_game_path(folder.program())})
    {
        main.load();
        main.show_centred();
        main.catalogue().select(0);
        main.shot_menu().view_action->trigger();
        viewer = main.viewer();
        shown = std::make_unique<bench::PaintWait>(viewer->full_picture());
        viewer->activateWindow();
        QApplication::processEvents();
        since_key.start();
    }
    // Key press to the frame that shows the step.
    double step(Qt::Key key)
    {
        shown->arm();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(viewer, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(viewer, &release);
        shown->wait();
        return bench::ms_since(clock);
    }
    int at() { return main.catalogue().current().index; }
    // A user looks at a shot before the next key: by then the shots ahead are decoded.
    // `repeat_ms` > 0: the key is held instead, and repeats at that interval.
    void look(int repeat_ms)
    {
        while (repeat_ms == 0 ? !main.catalogue().pictures().all_ready() : since_key.elapsed() < repeat_ms) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
        QApplication::processEvents();
        since_key.restart();
    }
    // Back to the first shot, and one step on, so the shots ahead lie in the stepping direction.
    void restart()
    {
        main.catalogue().select(0);
        viewer->fit_viewer();
        step(Qt::Key_Right);
    }

    MainWindow main;
    ViewerWindow* viewer = nullptr;
    QElapsedTimer since_key;
    std::unique_ptr<bench::PaintWait> shown;
};

// The floor: read the file, decode it into a fresh (never cleared) buffer of the painted
// format, and paint it at its size in a bare window of that size.
class PlainViewer final : public QWidget {
public:
    explicit PlainViewer(QSize size)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , shown_(this)
        , handle_(tjInitDecompress())
    {
        resize(size);
        show();
        QApplication::processEvents();
    }
    ~PlainViewer() override { tjDestroy(handle_); }
    PlainViewer(const PlainViewer&) = delete;
    PlainViewer& operator=(const PlainViewer&) = delete;

    double show_file(const QString& path)
    {
        shown_.arm();
        QElapsedTimer clock;
        clock.start();
        picture_ = bench::plain_decode(handle_, path, __real_tjDecompress2);
        update();
        shown_.wait();
        return bench::ms_since(clock);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

private:
    bench::PaintWait shown_;
    tjhandle handle_;
    QImage picture_;
};

bool speed(QSize size, int shots, double target, int repeat_ms)
{
    Folder folder(shots, size);
    Session session(folder);
    PlainViewer plain(size);
    int next = 1;
    int steps = 0;
    int step_decodes = 0;
    const auto ours = [&] {
        if (session.at() == shots - 1)
            session.restart();
        // The decodes made ahead for this step are made while the user looks.
        const int before = decodes;
        session.look(repeat_ms);
        ++steps;
        const double ms = session.step(Qt::Key_Right);
        step_decodes += decodes - before;
        return ms;
    };
    const auto floor = [&] {
        const double ms = plain.show_file(folder.paths.at(next));
        next = (next + 1) % shots;
        return ms;
    };
    char how[48] = "a look at each shot between keys";
    if (repeat_ms > 0)
        std::snprintf(how, sizeof how, "the key held, every %d ms", repeat_ms);
    char what[160];
    std::snprintf(
        what, sizeof what, "viewer step, %dx%d, key to frame (%s)", size.width(), size.height(), how);
    const bool ok = bench::report(what, bench::side_by_side(ours, floor), target);
    std::printf("  decodes per step %.2f (made ahead, off the UI thread, while the user looks; the last\n"
                "  shots have none left ahead)\n",
        double(step_decodes) / std::max(1, steps));
    std::printf("  target: qimgv's preloaded step against the same floor, %.2f\n\n", target);
    return ok;
}

void memory(int steps)
{
    const QSize size(3840, 2160);
    const int shots = 4;
    Folder folder(shots, size);
    const std::unique_ptr<platform::MediaControl> media = platform::make_media_control();
    Session session(folder, media.get());
    // As a user steps: the default track playing since the window was first painted.
    const QString track = track_path(folder.root.filePath(QStringLiteral("game")), default_track);
    QElapsedTimer waited;
    waited.start();
    while (media->mode(track) != platform::TrackMode::playing && waited.elapsed() < 5000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    const bool playing = media->mode(track) == platform::TrackMode::playing;
    const double picture_mib = size.width() * size.height() * 4 / 1048576.0;
    Qt::Key key = Qt::Key_Right;
    const auto step = [&] {
        if (session.at() == shots - 1)
            key = Qt::Key_Left;
        else if (session.at() == 0)
            key = Qt::Key_Right;
        session.step(key);
    };
    const double open = rss_mib();
    std::vector<double> after_step; // the RSS after each step
    for (int i = 0; i < steps; ++i) {
        step();
        after_step.push_back(rss_mib());
    }
    const double first = after_step.front();
    const double at_50 = after_step[std::min(steps, 50) - 1];
    const double last = after_step.back();
    // A single reading may come while a freed picture is still on its way back to the system or
    // a picture ahead is being decoded; growth shows as a higher peak over the last 50 steps than
    // over the 50 after the first 50.
    const auto peak = [&](int from, int to) {
        from = std::clamp(from, 0, steps);
        to = std::clamp(to, from, steps);
        return from == to ? 0.0 : *std::max_element(after_step.begin() + from, after_step.begin() + to);
    };
    const double early_peak = peak(50, 100);
    const double late_peak = peak(steps - 50, steps);
    // The shots decoded ahead: two in the stepping direction.
    const int cached = 2;
    const double limit = first + cached * picture_mib + picture_mib / 4;
    std::printf(
        "memory, %d viewer steps over %d 3840x2160 shots (one picture %.1f MiB, cached by design: %d), %s\n",
        steps, shots, picture_mib, cached,
        playing ? "the music playing" : "the music NOT playing (no sound device the sink can open?)");
    std::printf("  RSS, viewer open         %7.1f MiB\n", open);
    std::printf(
        "  RSS after the first step %7.1f MiB\n  after 50 steps           %7.1f MiB\n"
        "  after %3d steps          %7.1f MiB (%+.1f MiB, %.2f pictures)\n"
        "  highest over steps 51-100 %6.1f MiB, over the last 50 %.1f MiB; the process's highest (VmHWM) "
        "%.1f MiB\n"
        "  target <= first + cached pictures (a quarter picture of slack) %s; no growth after 50: %s\n\n",
        first, at_50, steps, last, last - first, (last - first) / picture_mib, early_peak, late_peak,
        bench::resident().peak, last <= limit ? "ok" : "OVER",
        late_peak <= early_peak + picture_mib / 4 ? "ok" : "GROWS");
}

} // namespace

int main(int argc, char* argv[])
{
    bool fixed_threshold = false;
    int steps = 400;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed-mmap-threshold") == 0)
            fixed_threshold = true;
        else
            steps = std::max(2, atoi(argv[i]));
    }
    if (fixed_threshold)
        mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    memory(steps);
    // qimgv, which preloads neighbours, measured here against this floor: 11.0 / 15.4 ms at 1080p,
    // 27.6 / 57 ms at 4K.
    for (const int repeat_ms : {0, 33}) {
        speed({1920, 1080}, 8, 11.0 / 15.4, repeat_ms);
        speed({3840, 2160}, 6, 27.6 / 57.0, repeat_ms);
    }
    return 0;
}
