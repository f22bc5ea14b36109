#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    kalv::Startup startup;
    QApplication app(argc, argv);
    return startup.run(app, QStringLiteral(KALV_SERVICE_HOST), QStringLiteral(KALV_APP_ID));
}
