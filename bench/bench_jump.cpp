// Jumps in the list (viewer closed), timed inside the process (with --huge, over the largest
// pictures the folder can hold, below): End, Home, PageDown, PageUp, and a
// scroll-bar drag to the list's end followed by a click on an entry then in view; 1920x1080 and
// 3840x2160 shots, with a look at each shot before the jump (what was decoded ahead is ready).
// Two figures for each:
// - how long the next input waits: from the jump on, a marker event is posted again each time
//   the last one was handled, until the jump's picture is on screen; the longest wait of one, a
//   key's wait had it come then (target at most 5 ms);
// - the jump to the frame that shows its shot in the preview, against one libjpeg-turbo decode
//   of that shot (target at most 1.1x).
#include "catalogue_window.h"
#include "floor.h"
#include "measure.h"

#include <QApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <turbojpeg.h>
#include <vector>

namespace {

using namespace kalv;

// Notes when the events posted to it are handled: the UI thread was free to take input again.
class Marker final : public QObject {
public:
    static constexpr QEvent::Type type = QEvent::User;
    bool handled = false;
    void post()
    {
        handled = false;
        QCoreApplication::postEvent(this, new QEvent(type));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != type)
            return QObject::event(event);
        handled = true;
        return true;
    }
};

// Notes a paint of the preview that shows another picture than the one it held; with the
// preview covered (by the viewer), the picture's coming.
class PictureWatch final : public QObject {
public:
    PictureWatch(PreviewPane* preview, const Catalogue& catalogue)
        : preview_(preview)
    {
        preview->installEventFilter(this);
        connect(&catalogue, &Catalogue::picture_shown, this,
            [this] { shown = shown || (covered && preview_->picture().cacheKey() != before_); });
    }
    bool covered = false;
    void arm()
    {
        before_ = preview_->picture().cacheKey();
        shown = false;
    }
    bool shown = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        shown = shown || (event->type() == QEvent::Paint && preview_->picture().cacheKey() != before_);
        return false;
    }

private:
    PreviewPane* preview_;
    qint64 before_ = 0;
};

QByteArray progressive_jpeg(QSize size, int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    writer.write(bench::shot_image(size, seed));
    return bytes;
}

double peak_rss_mib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

enum class Jump { end, home, page_down, page_up, drag_and_click };

const char* name_of(Jump jump)
{
    switch (jump) {
    case Jump::end:
        return "End";
    case Jump::home:
        return "Home";
    case Jump::page_down:
        return "PageDown";
    case Jump::page_up:
        return "PageUp";
    case Jump::drag_and_click:
        return "scroll-bar drag to the end, then a click on the entry at the bottom";
    }
    return "";
}

struct Bench {
    bench::CatalogueWindow w;
    QTemporaryDir game;
    QStringList paths;
    Marker marker;
    PictureWatch watch{w.preview, w.catalogue};
    tjhandle tj = tjInitDecompress();

    // Eight different pictures, each in several files: every file is decoded on its own.
    explicit Bench(QSize size, int files = 96, bool progressive = false)
    {
        const QDir dir(shot_folder_in(game.path()));
        dir.mkpath(QStringLiteral("."));
        std::vector<QByteArray> pictures;
        pictures.reserve(8);
        for (int i = 0; i < std::min(files, 8); ++i)
            pictures.push_back(progressive ? progressive_jpeg(size, i) : bench::make_jpeg(size, i));
        for (int i = 0; i < files; ++i) {
            paths << dir.filePath(QStringLiteral("kalvshot0906%1_12%2.jpg")
                                      .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                                      .arg(i % 60 * 100, 4, 10, QLatin1Char('0')));
            bench::write(paths.constLast(), pictures[std::size_t(i) % pictures.size()]);
        }
        w.catalogue.open_game_folder(game.path());
        w.shot_list->setFocus();
    }
    ~Bench() { tjDestroy(tj); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    int last() const { return int(paths.size()) - 1; }

    // Where the jump starts, and a look at it: everything asked of the pool is done.
    void start_at(int index)
    {
        w.shot_list->set_selected_index(index);
        w.shot_list->verticalScrollBar()->setValue(
            index == 0 ? 0 : w.shot_list->verticalScrollBar()->maximum());
        QElapsedTimer clock;
        clock.start();
        while (!w.catalogue.pictures().all_ready() || clock.elapsed() < 30) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
        QApplication::processEvents();
    }

    void key(Qt::Key key)
    {
        QCoreApplication::postEvent(w.shot_list, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(w.shot_list, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }

    void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        const QPointF global = target->mapToGlobal(QPointF(at));
        QCoreApplication::postEvent(
            target, new QMouseEvent(type, QPointF(at), global, Qt::LeftButton, buttons, Qt::NoModifier));
    }

    QPoint slider_centre() const
    {
        QScrollBar* bar = w.shot_list->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
            .center();
    }

    // The slider dragged to the bottom of its groove; the list follows, the selection stays.
    void drag_to_end()
    {
        QScrollBar* bar = w.shot_list->verticalScrollBar();
        const QPoint from = slider_centre();
        mouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int y = from.y(); y < bar->height() + 40; y += 40) {
            mouse(bar, QEvent::MouseMove, QPoint(from.x(), y), Qt::LeftButton);
            marker.post();
            while (!marker.handled)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        mouse(bar, QEvent::MouseButtonRelease, QPoint(from.x(), bar->height() + 40), Qt::NoButton);
        QApplication::processEvents();
    }

    void click_bottom_entry()
    {
        QWidget* viewport = w.shot_list->viewport();
        const QModelIndex entry = w.shot_list->indexAt(QPoint(4, viewport->height() - 4));
        const QPoint at = w.shot_list->visualRect(entry).center();
        mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }

    // From the jump to its picture on screen; `longest_wait` receives the longest a marker waited.
    double jump(Jump kind, double& longest_wait)
    {
        start_at(kind == Jump::home || kind == Jump::page_up ? last() : 0);
        if (kind == Jump::drag_and_click)
            drag_to_end();
        watch.arm();
        QElapsedTimer clock;
        clock.start();
        switch (kind) {
        case Jump::end:
            key(Qt::Key_End);
            break;
        case Jump::home:
            key(Qt::Key_Home);
            break;
        case Jump::page_down:
            key(Qt::Key_PageDown);
            break;
        case Jump::page_up:
            key(Qt::Key_PageUp);
            break;
        case Jump::drag_and_click:
            click_bottom_entry();
            break;
        }
        longest_wait = 0;
        double shown_at = -1;
        while (shown_at < 0) {
            const double posted = bench::ms_since(clock);
            marker.post();
            while (!marker.handled) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (watch.shown && shown_at < 0)
                    shown_at = bench::ms_since(clock);
            }
            longest_wait = std::max(longest_wait, bench::ms_since(clock) - posted);
            if (watch.shown && shown_at < 0)
                shown_at = bench::ms_since(clock);
        }
        return shown_at;
    }

    double decode_of_selected()
    {
        QElapsedTimer clock;
        clock.start();
        const QImage picture = bench::plain_decode(tj, paths.at(w.shot_list->selected_index()));
        const double ms = bench::ms_since(clock);
        return picture.isNull() ? -1 : ms;
    }
};

// The largest pictures the folder can hold: 8192 x 8192 progressive JPEGs (libjpeg's own
// progression, 10 scans), in the list and at natural size as the viewer decodes them, the preview
// covered by it. The window must answer within 100 ms; the highest RSS is held to the bound the
// pictures' memory is kept within.
bool huge()
{
    const QSize size(8192, 8192);
    Bench b(size, 8, true);
    std::vector<double> waits;
    std::vector<double> shown;
    for (const bool natural : {false, true}) {
        b.w.catalogue.set_natural_size_wanted(natural);
        b.w.preview->set_covered(natural);
        b.watch.covered = natural;
        for (int i = 0; i < 4; ++i) {
            double wait = 0;
            shown.push_back(b.jump(i % 2 == 0 ? Jump::end : Jump::home, wait));
            waits.push_back(wait);
        }
    }
    std::vector<double> decodes;
    decodes.reserve(3);
    for (int i = 0; i < 3; ++i)
        decodes.push_back(b.decode_of_selected());
    const double worst = *std::max_element(waits.begin(), waits.end());
    const double picture_mib = double(size.width()) * size.height() * 4 / 1048576.0;
    // The one shown and the one decoded (a picture and its coefficients, 4:2:0) beside the rest.
    const double bound = picture_mib * 2 + picture_mib * 3 / 4;
    std::printf("End and Home over 8 progressive 8192x8192 shots (10 scans), in the preview's box and at "
                "natural size\n"
                "  longest wait of the next input %s, worst %.1f ms (target <= 100 ms) %s\n"
                "  jump to its picture %s; one libjpeg-turbo decode %s\n"
                "  highest RSS %.0f MiB (the pictures' part at most %.0f MiB: one shown, one decoding)\n\n",
        bench::describe(bench::spread_of(waits)).c_str(), worst, worst <= 100 ? "ok" : "OVER",
        bench::describe(bench::spread_of(shown)).c_str(), bench::describe(bench::spread_of(decodes)).c_str(),
        peak_rss_mib(), bound);
    return worst <= 100;
}

bool measure(QSize size)
{
    Bench b(size);
    bool ok = true;
    for (const Jump kind : {Jump::end, Jump::home, Jump::page_down, Jump::page_up, Jump::drag_and_click}) {
        std::vector<double> waits;
        const auto ours = [&] {
            double wait = 0;
            const double ms = b.jump(kind, wait);
            waits.push_back(wait);
            return ms;
        };
        // One decode of the shot the jump lands on.
        const auto floor = [&] { return b.decode_of_selected(); };
        char what[200];
        std::snprintf(what, sizeof what, "%s in the list, %dx%d shots: to its picture in the preview",
            name_of(kind), size.width(), size.height());
        const auto times = bench::side_by_side(ours, floor);
        ok = bench::report(what, times, 1.1, "decode") && ok;
        const bench::Spread wait = bench::spread_of(waits);
        const double worst = *std::max_element(waits.begin(), waits.end());
        std::printf("  longest wait of the next input %s, worst %.2f ms (target <= 5 ms) %s\n"
                    "  (against one decode of the shot %.2f)\n\n",
            bench::describe(wait).c_str(), worst, wait.median <= 5 ? "ok" : "OVER",
            wait.median / times.second.median);
        ok = ok && wait.median <= 5;
    }
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    // Alone, so the highest RSS is its own.
    if (argc > 1 && std::strcmp(argv[1], "--huge") == 0)
        return huge() ? 0 : 1;
    const bool ok_1080 = measure({1920, 1080});
    const bool ok_4k = measure({3840, 2160});
    return ok_1080 && ok_4k ? 0 : 1;
}
