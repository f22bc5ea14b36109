// Refilling the list from a 32 767-file folder against a bare readdir + case-insensitive sort,
// and loading a 4K shot into the preview against a plain libjpeg-turbo decode.
#include "catalogue.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <strings.h>
#include <turbojpeg.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a and b in turn, `rounds` times each, and returns their median times in ms.
std::pair<double, double> side_by_side(
    int rounds, const std::function<void()>& a, const std::function<void()>& b)
{
    std::vector<double> ta;
    std::vector<double> tb;
    a();
    b();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        a();
        ta.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        b();
        tb.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return {median(ta), median(tb)};
}

void report(const char* what, std::pair<double, double> ms, double target)
{
    const double ratio = ms.first / ms.second;
    std::printf("%-44s ours %8.2f ms   floor %8.2f ms   ratio %.2f (target <= %.2f) %s\n", what, ms.first,
        ms.second, ratio, target, ratio <= target ? "ok" : "OVER");
}

std::vector<std::string> bare_listing(const QByteArray& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.constData());
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".jpg") == 0)
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(),
        [](const std::string& x, const std::string& y) { return strcasecmp(x.c_str(), y.c_str()) < 0; });
    return names;
}

QByteArray make_4k_jpeg()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 7 + y / 5) % 256, (x * y / 4096) % 256, int(rng->bounded(64)) + (x % 3) * 60);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1013, 601);
    auto* count_label = new QLabel(&window);
    auto* shot_list = new kalv::ShotList(&window);
    shot_list->setGeometry(808, 16, 201, 484);
    auto* auto_reload_box = new QCheckBox(&window);
    auto* preview = new kalv::PreviewPane(&window);
    preview->setGeometry(0, 0, 801, 601);
    auto* slideshow_button = new QPushButton(&window);
    auto* percent_label = new QLabel(&window);
    kalv::Catalogue catalogue(
        {count_label, shot_list, auto_reload_box, preview, slideshow_button, percent_label}, {},
        QDir::tempPath());
    window.show();

    QTemporaryDir game;
    const QString shots = kalv::shot_folder_in(game.path());
    QDir().mkpath(shots);
    const int files = 32767;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1shot%2_%3.%4")
                                 .arg(i % 3 == 0 ? "KALV" : "kalv")
                                 .arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'))
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(i % 5 == 0 ? "JPG" : "jpg");
        QFile(QDir(shots).filePath(name)).open(QIODevice::WriteOnly);
    }
    const QByteArray folder = QFile::encodeName(shots);
    catalogue.open_game_folder(game.path());
    std::size_t sink = 0;
    report("rebuild_shot_list, 32767 files (with paint)",
        side_by_side(
            15,
            [&] {
                catalogue.reload();
                shot_list->repaint();
            },
            [&] { sink += bare_listing(folder).size(); }),
        3.0);

    QDir(shots).removeRecursively();
    QDir().mkpath(shots);
    const QByteArray jpeg = make_4k_jpeg();
    for (const char* name : {"a.jpg", "b.jpg"}) {
        QFile file(QDir(shots).filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(jpeg);
    }
    catalogue.open_game_folder(game.path());
    int next = 0;
    tjhandle tj = tjInitDecompress();
    report("load_preview, 3840x2160 JPEG",
        side_by_side(
            15,
            [&] {
                shot_list->set_selected_index(next);
                next = 1 - next;
            },
            [&] {
                QFile file(QDir(shots).filePath(QStringLiteral("a.jpg")));
                file.open(QIODevice::ReadOnly);
                const QByteArray data = file.readAll();
                std::vector<unsigned char> pixels(std::size_t(3840) * 2160 * 4);
                tjDecompress2(tj, reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size()), pixels.data(), 3840, 0, 2160, TJPF_BGRX, 0);
                sink += pixels[12345];
            }),
        1.2);
    QCoreApplication::processEvents();
    shot_list->set_selected_index(next);
    QElapsedTimer paint;
    paint.start();
    preview->repaint();
    std::printf("first paint of the stretched 4K preview: %.2f ms (once per load)\n",
        double(paint.nsecsElapsed()) / 1e6);
    tjDestroy(tj);
    return sink == 0 ? 1 : 0;
}
