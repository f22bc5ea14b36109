// The same window drawn by Qt alone: the main window's widgets with their places, fonts and
// texts in a bare Qt window, the list's rows (as many as argv[1] says, in the program's form)
// from a plain string model, a flat grey where the preview's picture goes; no folder read, no
// threads, no settings, no music. What Qt itself takes to show this window, reporting its first
// painted frame.
#include "first_paint_report.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>

namespace {

QFont gothic(qreal points, bool bold = false, bool proportional = false)
{
    QFont font;
    // The program's names, in its order: each one missing is a lookup of its own.
    font.setFamilies(
        proportional ? QStringList{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
            QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP")}
                     : QStringList{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                         QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                         QStringLiteral("Noto Sans Mono CJK JP")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont proportional(qreal points)
{
    return gothic(points, false, true);
}

// Placed in twips, 15 to a pixel, as the program places its widgets.
template <typename W> W* put(W* widget, int left, int top, int width, int height, const QFont& font)
{
    const auto px = [](int twips) { return (twips + 7) / 15; };
    widget->setGeometry(px(left), px(top), px(width), px(height));
    widget->setFont(font);
    return widget;
}

} // namespace

int main(int argc, char* argv[])
{
    const long long entered = kalv::bench::monotonic_ns();
    QApplication app(argc, argv);
    kalv::bench::FirstPaintReport report(entered);
    app.installEventFilter(&report);
    const int shots = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt, the same window"));
    window.setFixedSize(1013, 601);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setAutoFillBackground(true);

    auto* preview = put(new QFrame(&window), 0, 0, 12015, 9015, window.font());
    QPalette grey = preview->palette();
    grey.setColor(QPalette::Window, Qt::lightGray);
    preview->setPalette(grey);
    preview->setAutoFillBackground(true);
    put(new QLabel(QStringLiteral("Total Shots : %1").arg(shots), &window), 12120, 0, 3015, 255,
        gothic(11.25, true));
    // Made as cheaply as strings can be: only Qt's share of a long list is wanted.
    QStringList rows;
    rows.reserve(shots);
    QString row = QStringLiteral("0000|2009/06/10 00:00:00");
    const auto set_digits = [&row](qsizetype at, int value, int digits) {
        for (qsizetype i = at + digits - 1; i >= at; --i, value /= 10)
            row[i] = QChar(u'0' + value % 10);
    };
    for (int i = 0; i < shots; ++i) {
        set_digits(0, (i + 1) % 10000, 4);
        set_digits(16, i / 3600 % 24, 2);
        set_digits(19, i / 60 % 60, 2);
        set_digits(22, i % 60, 2);
        rows << row;
        row.detach();
    }
    auto* list = put(new QListView(&window), 12120, 240, 3015, 7260, gothic(12));
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the program narrows a wide row instead
    list->setModel(new QStringListModel(rows, list));
    put(new QCheckBox(QStringLiteral("Auto Reload"), &window), 12120, 7560, 1215, 255, proportional(8.25));
    put(new QPushButton(QStringLiteral("WebSite"), &window), 13680, 7560, 855, 255, proportional(9));
    put(new QPushButton(QStringLiteral("Clap"), &window), 14640, 7560, 495, 255, proportional(9));
    put(new QPushButton(QStringLiteral("スライドショー"), &window), 12120, 7920, 3015, 615, gothic(14.25))
        ->setEnabled(false);
    put(new QFrame(&window), 12120, 8640, 3015, 255, window.font())
        ->setFrameStyle(QFrame::Box | QFrame::Plain);
    put(new QLabel(QStringLiteral(" BGM:タイトル"), &window), 12120, 8640, 3015, 255, proportional(9));
    // The percentage at the size the program fits it to.
    QFont small = gothic(8.25);
    small.setPixelSize(7);
    small.setStyleStrategy(QFont::NoAntialias);
    put(new QLabel(QStringLiteral("0.0%"), &window), 14520, 8760, 615, 135, small)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
