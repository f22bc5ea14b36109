#include "desktop.h"

#include <QTest>
#include <QWidget>
#include <memory>

using namespace kalv;

namespace {

// Keeps a window from being painted, as a window manager does with a minimised one.
class PaintEater : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

} // namespace

class WindowUpTest : public QObject {
    Q_OBJECT
private slots:
    void runs_once_after_the_first_paint();
    void runs_once_without_a_paint();
    void never_runs_for_a_window_never_shown_or_gone();
};

void WindowUpTest::runs_once_after_the_first_paint()
{
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    bool painted_before = false;
    platform::run_once_window_is_up(&window, [&] { ++runs; });
    platform::run_once_window_is_up(&window, [&] { painted_before = runs == 1; });
    window.show();
    QTRY_COMPARE(runs, 1);
    QTRY_VERIFY(painted_before);
    // The fallback's time passes, paints come: not again.
    window.update();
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
    QCOMPARE(runs, 0);
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, platform::unpainted_window_up_ms + 5000);
    // A paint that comes later does not run it again.
    window.removeEventFilter(&eater);
    window.update();
    QTest::qWait(200);
    QCOMPARE(runs, 1);
}

void WindowUpTest::never_runs_for_a_window_never_shown_or_gone()
{
    int runs = 0;
    QWidget hidden;
    platform::run_once_window_is_up(&hidden, [&runs] { ++runs; });
    PaintEater eater;
    auto shown = std::make_unique<QWidget>();
    platform::run_once_window_is_up(shown.get(), [&runs] { ++runs; });
    shown->installEventFilter(&eater);
    shown->show();
    QTest::qWait(100);
    shown.reset();
    QTest::qWait(platform::unpainted_window_up_ms + 300);
    QCOMPARE(runs, 0);
}

QTEST_MAIN(WindowUpTest)
#include "test_window_up.moc"
