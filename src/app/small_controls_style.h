#pragma once

#include <QProxyStyle>

namespace kalv {

// The look of the window's small buttons and its check box over the application's own style:
// a button's caption has the whole button, as a graphical button's has (the Windows style's
// margins cut the descender of Clap's p), and the check box's caption stands 2 pixels from its
// box. Their colours come from the window's palette, which they inherit.
class SmallControlsStyle : public QProxyStyle {
public:
    explicit SmallControlsStyle(QObject* owner);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subElementRect(
        SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace kalv
