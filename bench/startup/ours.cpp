// The program as its main starts it, reporting its first painted frame.
#include "first_paint_report.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const long long entered = kalv::bench::monotonic_ns();
    kalv::Startup startup;
    QApplication app(argc, argv);
    kalv::bench::FirstPaintReport report(entered);
    app.installEventFilter(&report);
    return startup.run(app, QStringLiteral(KALV_SERVICE_HOST), QStringLiteral("kalv-bench"));
}
