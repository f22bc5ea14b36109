#include "catalogue.h"
#include "desktop.h"

#include <QFont>
#include <QPainter>
#include <array>

namespace kalv {

namespace {

// Where each of the first 21 characters of a name begins, and where the 21st ends. A surrogate
// pair is one character, so a name with an emoji neither shifts the pieces nor splits one.
class CharacterStarts {
public:
    explicit CharacterStarts(QStringView name)
        : name_(name)
    {
        qsizetype unit = 0;
        for (qsizetype& start : at_) {
            start = unit;
            if (unit < name.size())
                unit += (name[unit].isHighSurrogate() && unit + 1 < name.size()
                            && name[unit + 1].isLowSurrogate())
                    ? 2
                    : 1;
        }
    }
    // Up to two characters from the 1-based position `from`; fewer or none past the end.
    QStringView piece(int from) const { return name_.sliced(at_[from - 1], at_[from + 1] - at_[from - 1]); }

private:
    QStringView name_;
    std::array<qsizetype, 22> at_{};
};

} // namespace

QString shot_entry_text(int index, const QString& file_name)
{
    // Built piece by piece: a reload makes tens of thousands of these.
    const QString number = QString::number(index + 1);
    QString text;
    text.reserve(24);
    for (qsizetype i = number.size(); i < 4; ++i)
        text += QLatin1Char('0');
    text += number;
    text += QLatin1Char('|');
    const CharacterStarts chars(file_name);
    text += chars.piece(9);
    text += QLatin1Char('/');
    text += chars.piece(11);
    text += QLatin1Char('/');
    text += chars.piece(13);
    text += QLatin1Char(' ');
    text += chars.piece(16);
    text += QLatin1Char(':');
    text += chars.piece(18);
    text += QLatin1Char(':');
    text += chars.piece(20);
    return text;
}

QString count_label_text(int count)
{
    return QStringLiteral("Total Shots : %1").arg(count);
}

QImage undecodable_picture(const QString& file_name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = platform::gothic_font(18);
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(32, 32, -32, -32), Qt::AlignCenter | Qt::TextWordWrap,
        QStringLiteral("このスクリーンショットは表示できません。\n\n%1").arg(file_name));
    return image;
}

} // namespace kalv
