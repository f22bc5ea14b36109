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

Startup::Startup()
    : program_folder_(platform::program_folder())
{
    platform::warm_up_fonts();
    // A folder of thousands of shots takes longer to read than the window to build: both at once.
    if (const std::optional<QString> game_path = read_game_path(program_folder_))
        platform::list_jpg_files_ahead(shot_folder_in(*game_path));
}

int Startup::run(QApplication& app, const QString& service_host, const QString& desktop_name)
{
    // Decoding the icon's sizes would delay the window: in the background while it is made.
    icon_sizes_ = platform::run_in_background([] {
        QList<QImage> sizes;
        for (const char* size : {"16", "32", "48", "256"})
            sizes << platform::read_own_picture(QStringLiteral(":/kalv/icon-%1.png").arg(QLatin1String(size)))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied); // as pixmaps hold it
        return sizes;
    });
    QGuiApplication::setDesktopFileName(desktop_name);
    // Qt's own words (Yes, No, Cancel in the boxes) in the user's language, as the system's are.
    QTranslator qt_words;
    if (qt_words.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_words);

    const std::unique_ptr<platform::MediaControl> media = platform::make_media_control();
    const auto http = platform::make_http_client(user_agent(version_tag));
    const auto opener = platform::make_url_opener();
    MainWindow window({media.get(), http.get(), opener.get(), program_folder_, service_host});
    set_icon_once_up(window);
    if (!window.load())
        return 0;
    window.show_centred();
    return app.exec();
}

void Startup::set_icon_once_up(QWidget& window)
{
    // The frame's icon is not seen before the window is: sent ahead, its sizes (a quarter of a
    // MB through the display connection) hold back the window's first frame.
    platform::run_once_window_is_up(&window, [this] {
        QIcon icon;
        for (const QImage& size : icon_sizes_.get())
            icon.addPixmap(QPixmap::fromImage(size));
        QApplication::setWindowIcon(icon);
    });
}

} // namespace kalv
