/*
 * Starts the early reading, then creates the application and returns run_program's result.
 */
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    kalv::start_reading_ahead();
    QApplication app(argc, argv);
    return kalv::run_program(app, QStringLiteral(KALV_SERVICE_HOST), QStringLiteral(KALV_APP_ID));
}
