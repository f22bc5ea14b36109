/*
 * Runs the program in an inner scope, so the application, then Startup, are destroyed before
 * end_process.
 */
#include "desktop.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    int status = 0;
    {
        kalv::Startup startup;
        QApplication app(argc, argv);
        status = startup.run(app, QStringLiteral(KALV_SERVICE_HOST), QStringLiteral(KALV_APP_ID));
    }
    return kalv::platform::end_process(status);
}
