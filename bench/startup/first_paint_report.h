#pragma once
// For the start-up children: once the first window's first paint has been flushed, prints the
// CLOCK_MONOTONIC time in ns, the number of shared libraries mapped, the resident memory in KiB,
// and the times main was entered, the application object was made and the first paint began,
// then ends the process (or, with KALV_BENCH_STAY_OPEN set, leaves the window on screen for a
// bench that watches the screen, and is ended by it).

#include "../clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace kalv::bench {

inline int mapped_libraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            names.insert(line.mid(slash));
    }
    return int(names.size());
}

inline long resident_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

class FirstPaintReport final : public QObject {
public:
    // Made right after the application object; `main_entered` is the time main began.
    explicit FirstPaintReport(long long main_entered)
        : main_entered_(main_entered)
        , app_made_(monotonic_ns())
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow() && !seen_) {
            seen_ = true;
            const long long paint_began = monotonic_ns();
            // Runs once this paint, the window's children and the flush are over.
            QTimer::singleShot(0, [this, paint_began] {
                // Read before the libraries are counted from /proc, which takes a while of its own.
                const long long flushed = monotonic_ns();
                std::printf("%lld %d %ld %lld %lld %lld\n", flushed, mapped_libraries(), resident_kib(),
                    main_entered_, app_made_, paint_began);
                std::fflush(stdout);
                if (qEnvironmentVariableIsEmpty("KALV_BENCH_STAY_OPEN"))
                    _exit(0);
            });
        }
        return false;
    }

private:
    long long main_entered_;
    long long app_made_;
    bool seen_ = false;
};

} // namespace kalv::bench
