#include "mainwindow.h"
#include "platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    kalv::platform::warm_up_fonts();
    QApplication app(argc, argv);
    return kalv::run_program(app, QStringLiteral(KALV_SERVICE_HOST), QStringLiteral(KALV_APP_ID));
}
