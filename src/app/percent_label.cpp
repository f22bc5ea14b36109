#include "percent_label.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace kalv {

namespace {

constexpr int rows = 7;

// One character: its width in cells and its rows, the leftmost cell in the highest bit used.
struct Glyph {
    char16_t character;
    int width;
    std::array<quint8, rows> bits;
};

// Digits that differ where small ones get confused: the 3's open left side against the 8's
// closed one, the 6's and 9's tails, the 0 without a slash that would make it an 8.
constexpr Glyph glyphs[] = {
    {u'0', 5, {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {u'1', 5, {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {u'2', 5, {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {u'3', 5, {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110}},
    {u'4', 5, {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {u'5', 5, {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {u'6', 5, {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {u'7', 5, {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {u'8', 5, {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {u'9', 5, {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {u'.', 1, {0b0, 0b0, 0b0, 0b0, 0b0, 0b0, 0b1}},
    {u'%', 5, {0b11000, 0b11001, 0b00010, 0b00100, 0b01000, 0b10011, 0b00011}},
};
// A character the font lacks stands as a blank of a digit's width.
constexpr Glyph blank{u' ', 5, {}};

const Glyph& glyph(QChar c)
{
    const auto found = std::find_if(
        std::begin(glyphs), std::end(glyphs), [c](const Glyph& g) { return g.character == c.unicode(); });
    return found != std::end(glyphs) ? *found : blank;
}

} // namespace

void PercentLabel::paintEvent(QPaintEvent*)
{
    const QString shown = text();
    if (shown.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // In the screen's pixels: the box less its last row and column, on which the frame lies, and
    // a clear pixel beside them.
    const int room_width = int((width() - 2) * ratio);
    const int room_height = int((height() - 2) * ratio);
    int columns = -1; // a blank column between characters
    for (const QChar c : shown)
        columns += glyph(c).width + 1;
    qreal cell = std::min(qreal(room_height) / rows, qreal(room_width) / columns);
    if (cell < 1)
        return;
    // Cells are cut at the nearest whole pixel, each character's alike, so no stroke is smoothed
    // and a digit looks the same wherever it stands.
    const auto edge = [&cell](int n) { return int(std::lround(n * cell)); };
    const auto advance = [&](const Glyph& g) { return edge(g.width) + std::max(1, edge(1)); };
    int text_width = -std::max(1, edge(1));
    for (const QChar c : shown)
        text_width += advance(glyph(c));
    QPainter painter(this);
    painter.scale(1 / ratio, 1 / ratio);
    const QColor ink = palette().color(QPalette::WindowText);
    int left = room_width - text_width;
    const int top = room_height - edge(rows);
    for (const QChar c : shown) {
        const Glyph& g = glyph(c);
        for (int row = 0; row < rows; ++row) {
            for (int x = 0; x < g.width; ++x) {
                if ((g.bits[std::size_t(row)] >> (g.width - 1 - x) & 1) == 0)
                    continue;
                const QPoint from(left + edge(x), top + edge(row));
                const QPoint to(left + edge(x + 1), top + edge(row + 1));
                painter.fillRect(QRect(from, to - QPoint(1, 1)), ink);
            }
        }
        left += advance(g);
    }
}

} // namespace kalv
