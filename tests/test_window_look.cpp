// How the main window looks as drawn: readable texts under any desktop palette, the percentage
// whole inside its small box, every entry inside the list. Run at several QT_SCALE_FACTORs.
#include "window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>

using namespace kalv;
using test::GameFixture;
using test::StartedWindow;

namespace {

int luminance(QRgb rgb)
{
    return qGray(rgb);
}

// The colour most pixels of `image` have.
QRgb background_of(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int seen = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > seen) {
            most = it.key();
            seen = it.value();
        }
    }
    return most;
}

// Pixels that stand out clearly from `background`: the ink of the texts.
int ink_pixels(const QImage& image, QRgb background)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += std::abs(luminance(image.pixel(x, y)) - luminance(background)) > 110 ? 1 : 0;
    return ink;
}

// Runs of columns holding ink, left to right: one per glyph while glyphs keep apart.
int ink_runs(const QImage& image, const std::function<bool(int, int)>& is_ink)
{
    int runs = 0;
    bool in_run = false;
    for (int x = 0; x < image.width(); ++x) {
        bool column = false;
        for (int y = 0; y < image.height(); ++y)
            column = column || is_ink(x, y);
        runs += (column && !in_run) ? 1 : 0;
        in_run = column;
    }
    return runs;
}

// The window as drawn, in device pixels; `area` in the window's logical pixels.
QImage drawn(QWidget& window, QRect area)
{
    return window.grab(area).toImage();
}

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT
private slots:
    void readable_under_any_palette_data();
    void readable_under_any_palette();
    void no_style_sheets();
    void check_box_caption_whole();
    void small_captions_clear_of_their_edges_data();
    void small_captions_clear_of_their_edges();
    void percentage_clear_of_the_frame_data();
    void percentage_clear_of_the_frame();
    void percentage_digits_tell_apart();
    void five_digit_entries_fit();
};

void WindowLookTest::readable_under_any_palette_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("name");
    for (const bool dark : {false, true}) {
        for (const char* name :
            {"lbl_jpg", "lst_jpg", "chk_f5", "cmd_website", "cmd_webclap", "cmd_sld", "lbl_bgm"}) {
            QTest::addRow("%s, %s palette", name, dark ? "dark" : "default") << dark << QString(name);
        }
    }
}

void WindowLookTest::readable_under_any_palette()
{
    QFETCH(bool, dark);
    QFETCH(QString, name);
    const QPalette desktop = QApplication::palette();
    if (dark)
        QApplication::setPalette(test::dark_palette()); // as the desktop hands it over, before the window
    GameFixture game(4);
    StartedWindow s(game);
    QApplication::setPalette(desktop);
    QVERIFY(s.loaded);
    s.list().set_selected_index(1);
    auto* widget = s.child<QWidget>(name.toLatin1().constData());
    QVERIFY(widget != nullptr);
    const QImage image = drawn(*s.window, widget->geometry());
    const QRgb background = background_of(image);
    QVERIFY2(luminance(background) > 200, qPrintable(QString::number(luminance(background))));
    QVERIFY(ink_pixels(image, background) > 20);
    if (name == "lst_jpg") {
        // The selected entry: its text stands out from its highlight.
        const QRect entry = s.list().visualRect(s.list().model()->index(1, 0));
        const QImage row = drawn(*s.window,
            QRect(s.list().viewport()->mapTo(s.window.get(), entry.topLeft()), entry.size())
                .adjusted(2, 1, -2, -1));
        QVERIFY(ink_pixels(row, background_of(row)) > 20);
    }
}

// A style sheet on any widget makes Qt build its style-sheet style and CSS machinery while the
// window is made, which costs the start-up more than all the window's own looks.
void WindowLookTest::no_style_sheets()
{
    GameFixture game(1);
    StartedWindow s(game);
    QCOMPARE(qApp->styleSheet(), QString());
    for (const QWidget* widget : s.window->findChildren<QWidget*>())
        QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(widget->objectName()));
}

// "Auto Reload" fills its narrow box: a caption set further from the tick box loses the stem of its
// last letter at the box's right edge. Its ink is as wide as the same text drawn on its own.
void WindowLookTest::check_box_caption_whole()
{
    GameFixture game(1);
    StartedWindow s(game);
    auto* box = s.child<QCheckBox>("chk_f5");
    const QImage image = drawn(*s.window, box->geometry());
    const qreal ratio = image.devicePixelRatio();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect tick = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const int caption_from = int(std::ceil((tick.right() + 1) * ratio));

    QImage alone(image.width() * 2, image.height(), QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        painter.setFont(box->font());
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(QPointF(), alone.deviceIndependentSize()), Qt::AlignLeft | Qt::AlignVCenter, box->text());
    }
    const auto ink_width = [](const QImage& picture, int from) {
        const QRgb background = background_of(picture);
        int left = picture.width();
        int right = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = from; x < picture.width(); ++x)
                if (std::abs(luminance(picture.pixel(x, y)) - luminance(background)) > 110) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    QCOMPARE(ink_width(image, caption_from), ink_width(alone, 0));
}

void WindowLookTest::small_captions_clear_of_their_edges_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"cmd_webclap", "cmd_website", "cmd_sld", "chk_f5"})
        QTest::newRow(name) << QString(name);
}

// Each small control's caption is drawn whole: the same ink in the same place as its text drawn
// unclipped there (the descender of Clap's p included), a clear pixel inside the button's frame or
// the box's edges.
void WindowLookTest::small_captions_clear_of_their_edges()
{
    QFETCH(QString, name);
    GameFixture game(2);
    StartedWindow s(game);
    s.list().set_selected_index(0); // the slideshow button enabled
    auto* control = s.child<QAbstractButton>(name.toLatin1().constData());
    const QImage image = drawn(*s.window, control->geometry());
    const qreal ratio = image.devicePixelRatio();
    const QRgb background = background_of(image);
    const auto differs
        = [&](QRgb rgb, int by) { return std::abs(luminance(rgb) - luminance(background)) > by; };

    // The frame's lines (none around the check box): rows and columns mostly off the background.
    const auto line_row = [&](int y) {
        int off = 0;
        for (int x = 0; x < image.width(); ++x)
            off += differs(image.pixel(x, y), 30) ? 1 : 0;
        return off > image.width() * 3 / 4;
    };
    const auto line_column = [&](int x) {
        int off = 0;
        for (int y = 0; y < image.height(); ++y)
            off += differs(image.pixel(x, y), 30) ? 1 : 0;
        return off > image.height() * 3 / 4;
    };
    QRect inside(0, 0, image.width(), image.height());
    while (inside.height() > 0 && line_row(inside.top()))
        inside.setTop(inside.top() + 1);
    while (inside.height() > 0 && line_row(inside.bottom()))
        inside.setBottom(inside.bottom() - 1);
    while (inside.width() > 0 && line_column(inside.left()))
        inside.setLeft(inside.left() + 1);
    while (inside.width() > 0 && line_column(inside.right()))
        inside.setRight(inside.right() - 1);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect tick = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        inside.setLeft(int(std::ceil((tick.right() + 1) * ratio)));
    }

    const auto ink_box = [&](const QImage& picture, QRect area) {
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (differs(picture.pixel(x, y), 110))
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    const QRect caption = ink_box(image, inside);
    // The same text drawn unclipped where the control puts it, as far into a larger picture as
    // keeps its device pixels' grid.
    const bool button = qobject_cast<QPushButton*>(control) != nullptr;
    QStyleOptionButton option;
    option.initFrom(control);
    const QRect text_area = control->style()->subElementRect(
        button ? QStyle::SE_PushButtonContents : QStyle::SE_CheckBoxContents, &option, control);
    constexpr int margin = 4; // whole device pixels at scales 1, 1.25, 1.5 and 2
    QImage alone(image.width() + int(2 * margin * ratio), image.height() + int(2 * margin * ratio),
        QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(background);
    {
        QPainter painter(&alone);
        painter.setFont(control->font());
        painter.setPen(Qt::black);
        painter.drawText(text_area.translated(margin, margin),
            button ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter, control->text());
    }
    const QRect whole = ink_box(alone, alone.rect()).translated(-int(margin * ratio), -int(margin * ratio));
    QVERIFY(!caption.isEmpty());
    QCOMPARE(caption, whole);
    QString where;
    QDebug(&where) << "ink" << caption << "inside" << inside;
    QVERIFY2(caption.top() > inside.top() && caption.bottom() < inside.bottom(), qPrintable(where));
    QVERIFY2(caption.left() > inside.left() && caption.right() < inside.right(), qPrintable(where));
}

void WindowLookTest::percentage_clear_of_the_frame_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("full") << "100.0%";
    QTest::newRow("part") << "87.7%";
    QTest::newRow("empty") << "0.0%";
    QTest::newRow("every digit") << "78.9%";
}

void WindowLookTest::percentage_clear_of_the_frame()
{
    QFETCH(QString, text);
    GameFixture game(1);
    StartedWindow s(game);
    auto* label = s.child<QLabel>("lbl_bgm_par");
    auto* frame = s.child<QWidget>("shp_back");
    label->setText(text);
    // The strip around the label, so the frame's lines are in the picture.
    const QRect box = label->geometry();
    const QRect area = box.adjusted(-4, -4, 0, 0) & frame->geometry();
    const QImage image = drawn(*s.window, area);
    const qreal ratio = image.devicePixelRatio();
    const QRect ink_area(
        QPoint(int((box.left() - area.left()) * ratio), int((box.top() - area.top()) * ratio)),
        QPoint(image.width() - 1, image.height() - 1));

    // The frame's lines run along the box's last row and column: find where they begin.
    const auto is_ink = [&](int x, int y) { return luminance(image.pixel(x, y)) < 128; };
    const auto dark_row = [&](int y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += is_ink(x, y) ? 1 : 0;
        return dark > image.width() * 3 / 4;
    };
    const auto dark_column = [&](int x) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            dark += is_ink(x, y) ? 1 : 0;
        return dark > image.height() * 3 / 4;
    };
    int bottom_line = image.height();
    while (bottom_line > 0 && dark_row(bottom_line - 1))
        --bottom_line;
    int right_line = image.width();
    while (right_line > 0 && dark_column(right_line - 1))
        --right_line;
    QVERIFY(bottom_line < image.height() && right_line < image.width());
    // The text's ink keeps a clear pixel from both lines.
    QRect ink;
    for (int y = ink_area.top(); y < bottom_line; ++y)
        for (int x = ink_area.left(); x < right_line; ++x)
            if (is_ink(x, y))
                ink |= QRect(x, y, 1, 1);
    QVERIFY(!ink.isEmpty());
    QVERIFY2(ink.bottom() < bottom_line - 1, "the text touches the frame's bottom line");
    QVERIFY2(ink.right() < right_line - 1, "the text touches the frame's right line");
    // Big enough to read: the digits fill most of the box's height.
    QVERIFY2(ink.height() >= (box.height() - 2) * ratio * 0.7, qPrintable(QString::number(ink.height())));
    // Each character its own ink, the decimal point included.
    QCOMPARE(ink_runs(image.copy(ink), [&](int x, int y) { return is_ink(x + ink.left(), y + ink.top()); }),
        int(text.size()));
}

// Each digit drawn apart from every other one, where a font at this size made blobs of them
// ("78.9%" read as "73.9%"): the first digit of "d0.0%" for each d, which stands in one place.
void WindowLookTest::percentage_digits_tell_apart()
{
    GameFixture game(1);
    StartedWindow s(game);
    auto* label = s.child<QLabel>("lbl_bgm_par");
    QList<QImage> digits;
    for (int d = 0; d <= 9; ++d) {
        label->setText(QStringLiteral("%1").arg(d) + QStringLiteral("0.0%"));
        const QImage image = drawn(*s.window, label->geometry());
        // Ink as black and white, without the frame's last row and column.
        const int frame = int(std::ceil(image.devicePixelRatio()));
        QImage ink(image.width() - frame, image.height() - frame, QImage::Format_Mono);
        for (int y = 0; y < ink.height(); ++y)
            for (int x = 0; x < ink.width(); ++x)
                ink.setPixel(x, y, luminance(image.pixel(x, y)) < 128 ? 1 : 0);
        digits << ink;
    }
    // The first digit's columns: from the first column with ink up to the next without.
    const auto first_glyph = [](const QImage& ink) {
        int left = 0;
        const auto inked = [&](int x) {
            for (int y = 0; y < ink.height(); ++y)
                if (ink.pixelIndex(x, y) == 1)
                    return true;
            return false;
        };
        while (left < ink.width() && !inked(left))
            ++left;
        int right = left;
        while (right < ink.width() && inked(right))
            ++right;
        return ink.copy(left, 0, right - left, ink.height());
    };
    QList<QImage> glyphs;
    for (const QImage& ink : digits)
        glyphs << first_glyph(ink);
    for (int a = 0; a <= 9; ++a) {
        for (int b = a + 1; b <= 9; ++b) {
            // Three pixels of a 7-pixel digit at least, as many more as the scale makes of them:
            // one stray pixel tells no one apart.
            const QImage& one = glyphs[a];
            const QImage& other = glyphs[b];
            const int w = std::max(one.width(), other.width());
            int differ = 0;
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < w; ++x) {
                    const int p = x < one.width() ? one.pixelIndex(x, y) : 0;
                    const int q = x < other.width() ? other.pixelIndex(x, y) : 0;
                    differ += p != q ? 1 : 0;
                }
            const qreal ratio = label->devicePixelRatioF();
            QVERIFY2(differ >= 3 * ratio * ratio,
                qPrintable(QStringLiteral("%1 and %2 differ in %3 pixels").arg(a).arg(b).arg(differ)));
        }
    }
}

void WindowLookTest::five_digit_entries_fit()
{
    // The last two entries differ only in their seconds.
    GameFixture game(0);
    for (int i = 0; i < 10000; ++i)
        test::write_file(
            game.shots() + QStringLiteral("/kalvshot090625_235958_%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
            {});
    test::write_file(game.shots() + QStringLiteral("/kalvshot090625_235959.jpg"), {});
    StartedWindow s(game);
    ShotList& list = s.list();
    QCOMPARE(list.count(), 10001);
    list.scrollToBottom();
    QCoreApplication::processEvents();
    QVERIFY(!list.horizontalScrollBar()->isVisible());
    const auto row_image = [&](int row) {
        const QRect entry = list.visualRect(list.model()->index(row, 0));
        const QRect viewport(list.viewport()->mapTo(s.window.get(), QPoint()), list.viewport()->size());
        return drawn(*s.window,
            QRect(list.viewport()->mapTo(s.window.get(), entry.topLeft()), entry.size()) & viewport);
    };
    const QImage last = row_image(10000);
    const QImage before = row_image(9999);
    // The text ends inside the list, and its seconds are drawn, not cut or elided.
    const QRgb background = background_of(last);
    int rightmost = -1;
    for (int y = 0; y < last.height(); ++y)
        for (int x = 0; x < last.width(); ++x)
            if (std::abs(luminance(last.pixel(x, y)) - luminance(background)) > 110)
                rightmost = std::max(rightmost, x);
    QVERIFY(rightmost >= 0);
    QVERIFY(rightmost < last.width() - 1);
    const int tail = last.width() / 12;
    QVERIFY(last.copy(last.width() - tail, 0, tail, last.height())
        != before.copy(before.width() - tail, 0, tail, before.height()));
}

QTEST_MAIN(WindowLookTest)
#include "test_window_look.moc"
