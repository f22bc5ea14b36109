// Jumps in the list (viewer closed), timed inside the process: End, Home, PageDown, PageUp, and a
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
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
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

// Notes a paint of the preview that shows another picture than the one it held.
class PictureWatch final : public QObject {
public:
    explicit PictureWatch(PreviewPane* preview)
        : preview_(preview)
    {
        preview->installEventFilter(this);
    }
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
    PictureWatch watch{w.preview};
    tjhandle tj = tjInitDecompress();

    explicit Bench(QSize size)
    {
        const QDir dir(shot_folder_in(game.path()));
        dir.mkpath(QStringLiteral("."));
        // Eight different pictures, each in several files: every file is decoded on its own.
        std::vector<QByteArray> pictures;
        pictures.reserve(8);
        for (int i = 0; i < 8; ++i)
            pictures.push_back(bench::make_jpeg(size, i));
        for (int i = 0; i < 96; ++i) {
            paths << dir.filePath(QStringLiteral("kalvshot0906%1_12%2.jpg")
                                      .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                                      .arg(i % 60 * 100, 4, 10, QLatin1Char('0')));
            bench::write(paths.constLast(), pictures[std::size_t(i % 8)]);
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
    const bool ok_1080 = measure({1920, 1080});
    const bool ok_4k = measure({3840, 2160});
    return ok_1080 && ok_4k ? 0 : 1;
}
