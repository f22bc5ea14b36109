#include "background.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace kalv;
using namespace std::chrono_literals;

namespace {

// Started by main before the application object exists, as the program's start-up does.
struct BeforeApp {
    platform::Background<QThread*> taken_at_once;
    platform::Background<int> taken_later;
};
QThread* ran_before_app = nullptr;
BeforeApp* before_app = nullptr;

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void work_started_before_the_application_object();
    void going_waits_for_the_work();
    void done_runs_on_the_owners_thread();
    void done_never_runs_once_the_owner_is_gone();
    void a_lane_runs_no_more_than_its_threads();
    void work_leaves_qts_own_pool_free();
};

void BackgroundTest::work_started_before_the_application_object()
{
    QVERIFY(ran_before_app != nullptr);
    QVERIFY(ran_before_app != QThread::currentThread());
    // Finished after the application object came, by a thread started before it.
    QCOMPARE(before_app->taken_later.get(), 7);
}

void BackgroundTest::going_waits_for_the_work()
{
    std::atomic<bool> ended = false;
    {
        platform::Background<void> work = platform::run_in_background([&ended] {
            std::this_thread::sleep_for(50ms);
            ended = true;
        });
        QVERIFY(work.valid());
    }
    QVERIFY(ended);
    // Moved over, the work replaced is waited for first.
    std::atomic<bool> first_ended = false;
    platform::Background<int> work = platform::run_in_background([&first_ended] {
        std::this_thread::sleep_for(50ms);
        first_ended = true;
        return 1;
    });
    work = platform::run_in_background([] { return 2; });
    QVERIFY(first_ended);
    QCOMPARE(work.get(), 2);
    QVERIFY(!work.valid());
}

void BackgroundTest::done_runs_on_the_owners_thread()
{
    QObject owner;
    QThread* worker = nullptr;
    QThread* told_on = nullptr;
    int result = 0;
    platform::run_in_background(
        &owner,
        [&worker] {
            worker = QThread::currentThread();
            return 42;
        },
        [&](int answer) {
            told_on = QThread::currentThread();
            result = answer;
        });
    QTRY_COMPARE(result, 42);
    QVERIFY(worker != QThread::currentThread());
    QCOMPARE(told_on, QThread::currentThread());
    // Told once, and the watcher is gone with it.
    QTRY_VERIFY(owner.children().isEmpty());
}

void BackgroundTest::done_never_runs_once_the_owner_is_gone()
{
    QSemaphore go;
    std::atomic<bool> work_ended = false;
    bool told = false;
    {
        QObject owner;
        platform::run_in_background(
            &owner,
            [&] {
                go.acquire();
                work_ended = true;
            },
            [&told] { told = true; });
    }
    go.release();
    QTRY_VERIFY(work_ended);
    // Its end is queued to the UI thread's loop by now, or would be: let it all run.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QVERIFY(!told);
    // Ended while the owner still stands but before the loop came round: still not told once the
    // owner goes.
    auto* owner = new QObject;
    std::atomic<bool> quick_ended = false;
    platform::run_in_background(
        owner, [&quick_ended] { quick_ended = true; }, [&told] { told = true; });
    while (!quick_ended) // the loop must not come round meanwhile
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    delete owner;
    QCoreApplication::processEvents();
    QVERIFY(!told);
}

void BackgroundTest::a_lane_runs_no_more_than_its_threads()
{
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
    QList<QFuture<void>> runs;
    {
        platform::BackgroundLane lane(2);
        for (int i = 0; i < 6; ++i) {
            runs << lane.run([&] {
                const int now = ++running;
                int seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) { }
                std::this_thread::sleep_for(20ms);
                --running;
            });
        }
    }
    // Going, the lane waited for all of it.
    for (const QFuture<void>& run : runs)
        QVERIFY(run.isFinished());
    QCOMPARE(most.load(), 2);
    // One cancelled before it starts never starts.
    QSemaphore go;
    std::optional<platform::BackgroundLane> single(std::in_place, 1);
    const QFuture<void> held = single->run([&go] { go.acquire(); });
    std::atomic<bool> ran = false;
    QFuture<void> cancelled = single->run([&ran] { ran = true; });
    cancelled.cancel();
    go.release();
    single.reset();
    QVERIFY(held.isFinished());
    QVERIFY(!ran);
}

void BackgroundTest::work_leaves_qts_own_pool_free()
{
    // Qt's painting splits large fills and conversions into pieces for its global pool and waits
    // for them: work of ours, however much of it, never takes that pool's threads.
    QThreadPool* qt_pool = QThreadPool::globalInstance();
    QSemaphore go;
    std::vector<platform::Background<void>> held;
    held.reserve(std::size_t(qt_pool->maxThreadCount()));
    for (int i = 0; i < qt_pool->maxThreadCount(); ++i)
        held.push_back(platform::run_in_background([&go] { go.acquire(); }));
    const bool qt_has_a_thread = qt_pool->tryStart([] {});
    go.release(int(held.size()));
    QVERIFY(qt_has_a_thread);
}

int main(int argc, char* argv[])
{
    BeforeApp started{
        platform::run_in_background([] { return QThread::currentThread(); }), platform::run_in_background([] {
            std::this_thread::sleep_for(50ms);
            return 7;
        })};
    ran_before_app = started.taken_at_once.get();
    before_app = &started;
    QCoreApplication app(argc, argv);
    BackgroundTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_background.moc"
