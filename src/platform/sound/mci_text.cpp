/*
 * Builds command strings around a quoted path and decodes the answer buffers; paths go in
 * unescaped, so mci_quotable must have accepted them first.
 */
#include "mci_text.h"

#include "leading_number.h"

#include <algorithm>

namespace kalv::platform {

bool mci_quotable(const QString& path)
{
    return !path.isEmpty()
        && std::none_of(path.begin(), path.end(), [](QChar c) { return c == u'"' || c.unicode() < 0x20; });
}

QString mci_command(const char* verb, const QString& path)
{
    return QLatin1String(verb) + QLatin1String(" \"") + path + QLatin1Char('"');
}

QString mci_status(const QString& path, const char* item)
{
    return mci_command("status", path) + QLatin1Char(' ') + QLatin1String(item);
}

QString read_mci_mode(const QByteArray& answer)
{
    const qsizetype nul = answer.indexOf('\0');
    // "playing\0xx" ends up as "PLAYING"; text before a NUL keeps its blanks, so " playing\0"
    // stays padded.
    const QString text
        = nul >= 0 ? QString::fromLocal8Bit(answer.left(nul)) : QString::fromLocal8Bit(answer).trimmed();
    return text.toUpper();
}

// A NUL ends the number too: "1500\0" gives 1500.
double read_mci_number(const QByteArray& answer)
{
    // Latin-1 keeps every byte one character, so no byte sequence can turn into a digit.
    return read_leading_number(QString::fromLatin1(answer), {.blanks = u" \t"}).value;
}

} // namespace kalv::platform
