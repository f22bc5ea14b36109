// One viewer step (index set, load_preview, fit_viewer, show_shot_info) on 1920x1080 shots
// against a plain libjpeg-turbo decode of the same files, side by side in one run; and the
// memory taken by a 3840x2160 shot shown in the preview and the viewer.

#include "mainwindow.h"
#include "viewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

extern "C" {
// The names the linker's --wrap gives. NOLINTBEGIN(bugprone-reserved-identifier)
int __real_tjDecompress2(tjhandle handle, const unsigned char* jpeg, unsigned long size, unsigned char* dst,
    int width, int pitch, int height, int pixel_format, int flags);

// Counts the program's decodes; the baseline below calls the real function directly.
int decodes = 0;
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

// A screenshot-like picture: smooth shading, shapes and a little noise, different per seed.
void write_shot(const QString& path, QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(16));
            const int band = ((x / 97 + y / 61 + seed) % 5) * 20;
            line[x] = qRgb((x * 255 / size.width() + noise) & 255, (y * 255 / size.height() + band) & 255,
                (seed * 40 + (x ^ y) / 8 + noise) & 255);
        }
    }
    if (!image.save(path, "JPEG", 90))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A program folder with its settings file and a game folder holding `count` shots.
struct Folder {
    QTemporaryDir root;
    QString program() const { return root.filePath(QStringLiteral("prog")); }
    QString shots() const { return root.filePath(QStringLiteral("game/ScreenShot")); }

    Folder(int count, QSize size)
    {
        QDir(root.path()).mkpath(QStringLiteral("prog/ScreenShot"));
        QDir(root.path()).mkpath(QStringLiteral("game/ScreenShot"));
        for (int i = 0; i < count; ++i)
            write_shot(shots() + QStringLiteral("/kalvshot090610_1200%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                size, i);
        QFile ini(program() + QStringLiteral("/kalv_sst.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QDir::toNativeSeparators(root.filePath(QStringLiteral("game"))).toLocal8Bit() + "\r\n");
    }
};

long rss_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The plain decode: read the file, decode into a fresh buffer of the painted format.
double plain_decode_ms(tjhandle handle, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(handle, bytes, data.size(), &width, &height, &subsampling, &colorspace);
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(width) * height * 4]);
    __real_tjDecompress2(handle, bytes, data.size(), pixels.get(), width, width * 4, height, TJPF_BGRX, 0);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Window {
    explicit Window(const Folder& folder)
        : main(Services{nullptr, nullptr, nullptr, folder.program(), {}})
    {
        main.load();
        main.show_centred();
    }
    // The view item of the menu: load_preview of the selected entry, then the viewer.
    ViewerWindow* open_on(int entry)
    {
        main.catalogue().list().set_selected_index(entry);
        main.shot_menu().view_action->trigger();
        return main.viewer();
    }
    MainWindow main;
};

void memory()
{
    const QSize size(3840, 2160);
    Folder folder(1, size);
    Window window(folder);
    QApplication::processEvents();
    const double decoded_mib = size.width() * size.height() * 4 / 1048576.0;
    const long before = rss_kib();
    const auto growth = [&](const char* what) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(); // painted
        const double mib = (rss_kib() - before) / 1024.0;
        std::printf("  RSS growth, %-28s %6.1f MiB (%.2f x decoded)\n", what, mib, mib / decoded_mib);
    };
    std::printf("memory, one 3840x2160 shot in the preview and the viewer\n");
    std::printf("  decoded picture                          %6.1f MiB\n", decoded_mib);
    window.main.catalogue().list().set_selected_index(0);
    growth("shot in the preview");
    ViewerWindow* viewer = window.open_on(0);
    growth("and in the viewer");
    const QImage& preview = window.main.catalogue().preview().picture();
    const QImage& shown = viewer->full_picture()->picture();
    std::printf("  one picture, shared                      %s\n",
        preview.constBits() == shown.constBits() && preview.cacheKey() == shown.cacheKey() ? "yes" : "NO");
    std::printf("  (the viewer adds its window buffer, %.1f MiB, that the screen shows: not a second copy)\n",
        decoded_mib);
    std::printf("  peak RSS of the process                  %6.1f MiB (%.1f MiB before the shot)\n\n",
        peak_rss_kib() / 1024.0, before / 1024.0);
}

void speed(int shots, int rounds)
{
    Folder folder(shots, {1920, 1080});
    Window window(folder);
    ShotList& list = window.main.catalogue().list();
    ViewerWindow* viewer = window.open_on(0);
    tjhandle handle = tjInitDecompress();
    const QStringList names
        = QDir(folder.shots()).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);

    std::vector<double> step_ms;
    std::vector<double> decode_ms;
    int single_decode_steps = 0;
    int steps = 0;
    for (int round = 0; round < rounds; ++round) {
        list.set_selected_index(0);
        viewer->fit_viewer();
        for (int i = 1; i < shots; ++i) {
            QApplication::processEvents(); // paint outside the measured step
            const int decodes_before = decodes;
            QElapsedTimer clock;
            clock.start();
            viewer->step_shot(ViewerWindow::Direction::Forward);
            step_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            ++steps;
            const bool shared = viewer->full_picture()->picture().cacheKey()
                == window.main.catalogue().preview().picture().cacheKey();
            if (decodes - decodes_before == 1 && shared)
                ++single_decode_steps;
            decode_ms.push_back(plain_decode_ms(handle, folder.shots() + QLatin1Char('/') + names[i]));
        }
    }
    tjDestroy(handle);
    const double step = median(step_ms);
    const double decode = median(decode_ms);
    std::printf("speed, %d steps over %d 1920x1080 shots (medians)\n", steps, shots);
    std::printf("  viewer step                   %7.2f ms\n", step);
    std::printf("  libjpeg-turbo decode          %7.2f ms (file read and a fresh buffer included)\n", decode);
    std::printf("  ratio                         %7.3f x (target <= 1.15)\n", step / decode);
    std::printf("  steps that decoded once       %d of %d%s\n", single_decode_steps, steps,
        single_decode_steps == steps ? "\n" : "  <-- NOT exactly one decode per step\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    memory();
    speed(argc > 1 ? std::max(2, atoi(argv[1])) : 16, argc > 2 ? std::max(1, atoi(argv[2])) : 5);
    return 0;
}
