#include "catalogue.h"

#include <QFont>
#include <QPainter>

namespace kalv {

namespace {

// Up to two characters from the 1-based position `from`; fewer or none past the end.
QStringView piece(const QString& name, int from)
{
    return QStringView(name).mid(from - 1, 2);
}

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
    text += piece(file_name, 9);
    text += QLatin1Char('/');
    text += piece(file_name, 11);
    text += QLatin1Char('/');
    text += piece(file_name, 13);
    text += QLatin1Char(' ');
    text += piece(file_name, 16);
    text += QLatin1Char(':');
    text += piece(file_name, 18);
    text += QLatin1Char(':');
    text += piece(file_name, 20);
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
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
        QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")});
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(32, 32, -32, -32), Qt::AlignCenter | Qt::TextWordWrap,
        QStringLiteral("このスクリーンショットは表示できません。\n\n%1").arg(file_name));
    return image;
}

} // namespace kalv
