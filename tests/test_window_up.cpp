/*
 * Checks when work handed to run_once_window_is_up runs, and that it runs once. Default work waits
 * for the window's first paint, painting work comes ahead of the widget drawing itself, and opened
 * work follows the painted work, later still if the opening is held. Swallowing the paint events
 * forces the fallback timer to start the work instead. The callbacks write to locals by reference,
 * and the tests read these after letting the event loop turn.
 */
#include "desktop.h"

#include <QTest>
#include <QWidget>
#include <memory>

using namespace kalv;

namespace {

// Keeps a window from being painted, as a window manager does with a minimised one.
class PaintEater : public QObject {
protected:
    // Returning true ends delivery: neither the widget nor a filter installed earlier gets the
    // paint, as Qt asks the latest filter first.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

// Counts the times it has drawn itself.
class CountingWindow : public QWidget {
public:
    int drawn = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++drawn; }
};

} // namespace

// Qt Test runs a slot ending in _data to fill the rows for the slot of the same name without that
// ending, so rename the two together.
class WindowUpTest : public QObject {
    Q_OBJECT
private slots:
    void runs_once_after_the_first_paint();
    void runs_once_without_a_paint();
    void work_for_the_paint_before_the_window_is_drawn_data();
    void work_for_the_paint_before_the_window_is_drawn();
    void opening_work_after_the_painted_work_data();
    void opening_work_after_the_painted_work();
    void never_runs_for_a_window_never_shown_or_gone();
};

void WindowUpTest::runs_once_after_the_first_paint()
{
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    bool painted_before = false;
    platform::run_once_window_is_up(&window, [&] { ++runs; });
    // True only if the work registered first has already run, so this checks that works keep their
    // order.
    platform::run_once_window_is_up(&window, [&] { painted_before = runs == 1; });
    window.show();
    QTRY_COMPARE(runs, 1);
    QTRY_VERIFY(painted_before);
    // The fallback's time passes, paints come: not again.
    window.update();
    // Waits 300 ms past the fallback, so a timer still armed would show as a second run.
    QTest::qWait(platform::unpainted_window_up_ms + 300);
    QCOMPARE(runs, 1);
    // Asked for once the window is up: at the loop's next turn.
    int later = 0;
    platform::run_once_window_is_up(&window, [&later] { ++later; });
    QCOMPARE(later, 0);
    QTRY_COMPARE(later, 1);
    QTest::qWait(50);
    QCOMPARE(later, 1);
}

void WindowUpTest::runs_once_without_a_paint()
{
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    platform::run_once_window_is_up(&window, [&runs] { ++runs; });
    PaintEater eater;
    window.installEventFilter(&eater); // before the watch's own filter: it sees no paint
    window.show();
    QTest::qWait(100);
    // Showing alone must not start the work; this needs a fallback longer than the 100 ms just
    // waited.
    QCOMPARE(runs, 0);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, platform::unpainted_window_up_ms + 5000);
    // A paint that comes later does not run it again.
    window.removeEventFilter(&eater);
    window.update();
    QTest::qWait(200);
    QCOMPARE(runs, 1);
}

void WindowUpTest::work_for_the_paint_before_the_window_is_drawn_data()
{
    QTest::addColumn<bool>("painted");
    QTest::newRow("painted") << true;
    QTest::newRow("never painted") << false;
}

void WindowUpTest::work_for_the_paint_before_the_window_is_drawn()
{
    QFETCH(bool, painted);
    CountingWindow window;
    window.resize(200, 100);
    int runs = 0;
    // Starting at -1 tells work that never ran from work that ran with nothing drawn.
    int drawn_at_run = -1;
    int runs_at_painted = -1;
    // Registered ahead of the painting work yet expected to read runs as 1: the stage decides the
    // order here, not the registration.
    platform::run_once_window_is_up(&window, [&] { runs_at_painted = runs; });
    platform::run_once_window_is_up(
        &window,
        [&] {
            ++runs;
            drawn_at_run = window.drawn;
        },
        platform::WindowUp::painting);
    PaintEater eater;
    if (!painted)
        window.installEventFilter(&eater);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(runs_at_painted, 1, platform::unpainted_window_up_ms + 5000);
    QCOMPARE(runs, 1);
    QCOMPARE(drawn_at_run, 0);
    if (painted)
        QVERIFY(window.drawn > 0);
    // Paints that come later do not run it again; asked for once up, it runs at the loop's next turn.
    window.update();
    QTest::qWait(100);
    QCOMPARE(runs, 1);
    platform::run_once_window_is_up(
        &window, [&] { ++runs; }, platform::WindowUp::painting);
    QCOMPARE(runs, 1);
    QTRY_COMPARE(runs, 2);
}

void WindowUpTest::opening_work_after_the_painted_work_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("painted");
    QTest::newRow("opening ended") << true << true << true;
    QTest::newRow("opening too long") << true << false << true;
    QTest::newRow("not held") << false << false << true;
    // Nothing ends this opening and no paint comes, so only time limits can let the work run.
    QTest::newRow("held, never painted") << true << false << false;
}

void WindowUpTest::opening_work_after_the_painted_work()
{
    QFETCH(bool, held);
    QFETCH(bool, ended);
    QFETCH(bool, painted);
    QWidget window;
    window.resize(200, 100);
    int opened = 0;
    int opened_at_paint = -1;
    platform::run_once_window_is_up(
        &window, [&] { ++opened; }, platform::WindowUp::opened);
    platform::run_once_window_is_up(&window, [&] {
        // Read before the opening is ended, so the value stays 0 even if ending it runs the opened
        // work at once.
        opened_at_paint = opened;
        if (ended)
            platform::end_window_opening(&window);
    });
    if (held)
        platform::hold_window_opening(&window);
    PaintEater eater;
    if (!painted)
        window.installEventFilter(&eater);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, platform::unpainted_window_up_ms + 5000);
    QCOMPARE(opened_at_paint, 0);
    // Ended late, or again: not again.
    platform::end_window_opening(&window);
    QTest::qWait(platform::window_opening_most_ms + 100);
    QCOMPARE(opened, 1);
    // Asked for once the window is open: at the loop's next turn.
    platform::run_once_window_is_up(
        &window, [&] { ++opened; }, platform::WindowUp::opened);
    QCOMPARE(opened, 1);
    QTRY_COMPARE(opened, 2);
}

void WindowUpTest::never_runs_for_a_window_never_shown_or_gone()
{
    int runs = 0;
    QWidget hidden;
    platform::run_once_window_is_up(&hidden, [&runs] { ++runs; });
    PaintEater eater;
    auto shown = std::make_unique<QWidget>();
    platform::run_once_window_is_up(shown.get(), [&runs] { ++runs; });
    // Without this a paint could run the work before the window is destroyed, and runs would no
    // longer be 0.
    shown->installEventFilter(&eater);
    shown->show();
    QTest::qWait(100);
    shown.reset();
    // Outlasts the fallback of the destroyed window, while the hidden one still lives with its
    // work pending.
    QTest::qWait(platform::unpainted_window_up_ms + 300);
    QCOMPARE(runs, 0);
}

QTEST_MAIN(WindowUpTest)
#include "test_window_up.moc"
