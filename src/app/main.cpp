#include "mainwindow.h"
#include "platform.h"
#include "web.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QIcon icon;
    for (const char* size : {"16", "32", "48", "256"})
        icon.addFile(QStringLiteral(":/kalv/icon-%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral(KALV_APP_ID));
    // Qt's own words (Yes, No, Cancel in the boxes) in the user's language, as the system's are.
    QTranslator qt_words;
    if (qt_words.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_words);

    const std::unique_ptr<kalv::platform::MediaControl> media = kalv::platform::make_media_control();
    const auto http = kalv::platform::make_http_client(kalv::user_agent(kalv::version_tag));
    const auto opener = kalv::platform::make_url_opener();
    kalv::MainWindow window({media.get(), http.get(), opener.get(), kalv::platform::program_folder(),
        QStringLiteral(KALV_SERVICE_HOST)});
    if (!window.load())
        return 0;
    window.show_centred();
    return QApplication::exec();
}
