// The Qt floor: a bare Qt Widgets window of the main window's size, centred, reporting its first
// painted frame.
#include "first_paint_report.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[])
{
    const long long entered = kalv::bench::monotonic_ns();
    QApplication app(argc, argv);
    kalv::bench::FirstPaintReport report(entered);
    app.installEventFilter(&report);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt floor"));
    window.setFixedSize(1013, 601);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
