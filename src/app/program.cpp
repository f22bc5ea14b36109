#include "background.h"
#include "mainwindow.h"
#include "platform.h"
#include "web.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>
#include <memory>

namespace kalv {

void start_reading_ahead()
{
    platform::warm_up_fonts();
    // A folder of thousands of shots takes longer to read than the window to build: both at once.
    if (const std::optional<QString> game_path = read_game_path(platform::program_folder()))
        platform::list_jpg_files_ahead(shot_folder_in(*game_path));
}

int run_program(QApplication& app, const QString& service_host, const QString& desktop_name)
{
    const QString program_folder = platform::program_folder();
    // Decoding the icon's sizes takes a few ms: in the background while the window is made.
    auto icon_sizes = std::make_shared<platform::Background<QList<QImage>>>(platform::run_in_background([] {
        QList<QImage> sizes;
        for (const char* size : {"16", "32", "48", "256"})
            sizes << QImage(QStringLiteral(":/kalv/icon-%1.png").arg(QLatin1String(size)))
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied); // as pixmaps hold it
        return sizes;
    }));
    QGuiApplication::setDesktopFileName(desktop_name);
    // Qt's own words (Yes, No, Cancel in the boxes) in the user's language, as the system's are.
    QTranslator qt_words;
    if (qt_words.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_words);

    const std::unique_ptr<platform::MediaControl> media = platform::make_media_control();
    const auto http = platform::make_http_client(user_agent(version_tag));
    const auto opener = platform::make_url_opener();
    MainWindow window({media.get(), http.get(), opener.get(), program_folder, service_host});
    // The frame's icon is not seen before the window is: sent ahead, its sizes (a quarter of a
    // MB through the display connection) hold back the window's first frame by several ms.
    platform::run_after_first_paint(&window, [icon_sizes] {
        QIcon icon;
        for (const QImage& size : icon_sizes->get())
            icon.addPixmap(QPixmap::fromImage(size));
        QApplication::setWindowIcon(icon);
    });
    if (!window.load())
        return 0;
    window.show_centred();
    return app.exec();
}

} // namespace kalv
