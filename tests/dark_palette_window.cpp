// The real main window under a dark desktop palette, for the pictures in docs/: the palette is
// set before the window is built, as a desktop's platform theme does.
// Usage: dark_palette_window PROGRAM_FOLDER (the folder whose kalv_sst.ini names the game)
#include "fixtures.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QApplication::setPalette(kalv::test::dark_palette());
    const QString program_folder = QString::fromLocal8Bit(argv[1]);
    kalv::MainWindow window(
        {nullptr, nullptr, nullptr, program_folder, {}, kalv::read_game_path(program_folder)});
    if (!window.load())
        return 1;
    window.show_centred();
    return QApplication::exec();
}
