// The list side, each from the user's action to the frame that shows its result:
// - an Auto Reload tick over 32 767 files with a shot selected (its file unchanged, so it is not
//   decoded again), against a bare readdir, case-insensitive sort and a stat of that shot;
// - the down-arrow in the list to the next shot in the preview (viewer closed), with a look at
//   each shot between keys, against a full libjpeg-turbo decode of that shot, at 1920x1080 and
//   3840x2160.
#include "catalogue_window.h"
#include "floor.h"
#include "measure.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <turbojpeg.h>
#include <vector>

namespace {

using namespace kalv;
using bench::make_jpeg;
using bench::write;
using Window = bench::CatalogueWindow;

std::size_t bare_listing(const QByteArray& folder)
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
    return names.size();
}

unsigned bare_decode(tjhandle tj, const QString& path)
{
    return bench::plain_decode(tj, path).pixel(1, 1);
}

bool reload(Window& w)
{
    QTemporaryDir game;
    const QDir dir(shot_folder_in(game.path()));
    dir.mkpath(QStringLiteral("."));
    const int files = 32767;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1shot%2_%3.%4")
                                 .arg(i % 3 == 0 ? "KALV" : "kalv")
                                 .arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'))
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(i % 5 == 0 ? "JPG" : "jpg");
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    }
    w.catalogue.open_game_folder(game.path());
    // The selected shot is a real one; the others are never opened.
    const int selected = files / 2;
    const QString shot = dir.filePath(w.catalogue.folder().names().at(selected));
    write(shot, make_jpeg({1920, 1080}, 1));
    w.shot_list->set_selected_index(selected);
    QApplication::processEvents();
    const QByteArray folder = QFile::encodeName(dir.path());
    std::size_t sink = 0;
    const auto ours = [&] {
        QElapsedTimer clock;
        clock.start();
        w.catalogue.reload(); // what the Auto Reload tick runs
        // The listing and the selected shot's file are unchanged: nothing is refilled, decoded or
        // repainted, so the tick is over once what it posted has been handled.
        QApplication::processEvents();
        return bench::ms_since(clock);
    };
    const auto floor = [&] {
        QElapsedTimer clock;
        clock.start();
        sink += bare_listing(folder) + std::size_t(QFileInfo(shot).size());
        return bench::ms_since(clock);
    };
    const bool ok
        = bench::report("Auto Reload tick, 32767 files unchanged, a 1920x1080 shot selected: tick to idle",
            bench::side_by_side(ours, floor), 3.0, "bare");
    std::printf("  (bare: readdir, strcasecmp sort, a look at the selected shot's file; %zu)\n\n", sink % 10);
    return ok;
}

// `repeat_ms` 0: a user looks at each shot before the next key, so the shots ahead are decoded
// by then; else the key is held down and repeats at that interval.
bool browse(Window& w, tjhandle tj, QSize size, int repeat_ms)
{
    QTemporaryDir game;
    const QDir dir(shot_folder_in(game.path()));
    dir.mkpath(QStringLiteral("."));
    const int shots = 6;
    QStringList paths;
    for (int i = 0; i < shots; ++i) {
        paths << dir.filePath(QStringLiteral("kalvshot090610_1200%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        write(paths.constLast(), make_jpeg(size, i));
    }
    w.catalogue.open_game_folder(game.path());
    w.shot_list->setFocus();
    w.shot_list->set_selected_index(0);
    QApplication::processEvents();
    std::size_t sink = 0;
    int next = 1;
    QElapsedTimer since_key;
    since_key.start();
    const auto look = [&] {
        while (repeat_ms == 0 ? !w.catalogue.pictures().all_ready() : since_key.elapsed() < repeat_ms) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
        QApplication::processEvents();
        since_key.restart();
    };
    const auto ours = [&] {
        if (w.shot_list->selected_index() == shots - 1) {
            // Back to the first, and one down, so the shots ahead lie in the direction of travel.
            w.shot_list->set_selected_index(0);
            w.shot_list->set_selected_index(1);
        }
        look();
        w.preview_shown.arm();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(w.shot_list, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(w.shot_list, &release);
        w.preview_shown.wait();
        return bench::ms_since(clock);
    };
    const auto floor = [&] {
        QElapsedTimer clock;
        clock.start();
        sink += bare_decode(tj, paths.at(next));
        next = (next + 1) % shots;
        return bench::ms_since(clock);
    };
    char how[48] = "a look at each shot";
    if (repeat_ms > 0)
        std::snprintf(how, sizeof how, "held, a key every %d ms", repeat_ms);
    char what[160];
    std::snprintf(what, sizeof what, "down arrow in the list, %dx%d shots (%s): key to the preview's frame",
        size.width(), size.height(), how);
    const bool ok = bench::report(what, bench::side_by_side(ours, floor), 0.5, "decode");
    std::printf("  (decode: a full libjpeg-turbo decode of the shot; %zu)\n\n", sink % 10);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    std::printf("timed inside the process: from the tick or the key event to the end of the paint that shows "
                "its result (to idle where nothing changes on screen)\n\n");
    Window window;
    tjhandle tj = tjInitDecompress();
    reload(window);
    for (const int repeat_ms : {0, 33}) {
        browse(window, tj, {1920, 1080}, repeat_ms);
        browse(window, tj, {3840, 2160}, repeat_ms);
    }
    tjDestroy(tj);
    return 0;
}
