#include "background.h"
#include "desktop.h"
#include "files.h"
#include "mainwindow.h"
#include "network.h"
#include "pictures.h"
#include "sound.h"
#include "web.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

namespace kalv {

namespace {

QList<QImage> icon_sizes()
{
    QList<QImage> sizes;
    for (const char* size : {"16", "32", "48", "256"}) {
        const QString path = QStringLiteral(":/kalv/icon-%1.png").arg(QLatin1String(size));
        sizes << platform::read_own_picture(path).convertToFormat(
            QImage::Format_ARGB32_Premultiplied); // as pixmaps hold it
    }
    return sizes;
}

// The frame's icon is not seen before the window is: its sizes are decoded once it is up and sent
// then. Sent ahead (a quarter of a MB through the display connection), they held back the first
// frame; decoded ahead, they took one of two cores from the window's making.
void set_icon_once_up(QWidget& window)
{
    platform::run_once_window_is_up(&window, [&window] {
        platform::run_in_background(&window, icon_sizes, [](const QList<QImage>& sizes) {
            QIcon icon;
            for (const QImage& size : sizes)
                icon.addPixmap(QPixmap::fromImage(size));
            QApplication::setWindowIcon(icon);
        });
    });
}

} // namespace

Startup::Startup()
    : program_folder_(platform::program_folder())
    , game_path_(read_game_path(program_folder_))
{
    platform::warm_up_fonts();
    // A folder of thousands of shots takes longer to read than the window to build: both at once.
    if (game_path_)
        platform::list_jpg_files_ahead(shot_folder_in(*game_path_));
}

int Startup::run(QApplication& app, const QString& service_host, const QString& desktop_name)
{
    QGuiApplication::setDesktopFileName(desktop_name);
    // Qt's own words (Yes, No, Cancel in the boxes) in the user's language, as the system's are.
    QTranslator qt_words;
    if (qt_words.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_words);

    const std::unique_ptr<platform::MediaControl> media = platform::make_media_control();
    const auto http = platform::make_http_client(user_agent(version_tag));
    const auto opener = platform::make_url_opener();
    MainWindow window({media.get(), http.get(), opener.get(), program_folder_, service_host, game_path_});
    set_icon_once_up(window);
    if (!window.load())
        return 0;
    window.show_centred();
    return app.exec();
}

} // namespace kalv
