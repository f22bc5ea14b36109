#include "background.h"
#include "desktop.h"

#include <QFont>
#include <QFontMetrics>

namespace kalv::platform {

QFont gothic_font(qreal points, bool bold)
{
    QFont font;
    // Asked for by the Windows names; the installed CJK gothic stands in where they are missing,
    // and on a Windows without them its own sans faces, where Latin text would fall back to a serif.
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
        QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
        QStringLiteral("MS UI Gothic"), QStringLiteral("Meiryo"), QStringLiteral("Yu Gothic"),
        QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

Background<void> warm_up_fallbacks(QList<QFont> fonts, QString text)
{
    return run_in_background([fonts = std::move(fonts), text = std::move(text)] {
        for (const QFont& font : fonts)
            QFontMetrics(font).horizontalAdvance(text);
        // The font engines loaded for that belong to this thread, whose font cache a pool thread
        // would keep, with each font file mapped a second time (4 MiB for the two gothics): let
        // them go now, as the end of a thread of its own did.
        QFont::cleanup();
    });
}

#ifdef Q_OS_WIN
// The system's fonts are ready before any program starts.
void warm_up_fonts() { }
#endif

} // namespace kalv::platform
