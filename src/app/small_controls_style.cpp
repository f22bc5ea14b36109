#include "small_controls_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace kalv {

// A style of the application's kind of its own: a proxy owns its base, and the application's
// style is not ours to own.
SmallControlsStyle::SmallControlsStyle(QObject* owner)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setParent(owner);
}

// A button drawn as the common styles draw one, its parts placed where this style says: theirs
// asks the style itself, not its proxy, where the caption goes.
void SmallControlsStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || button == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    proxy()->drawControl(CE_PushButtonBevel, button, painter, widget);
    QStyleOptionButton caption = *button;
    caption.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
    proxy()->drawControl(CE_PushButtonLabel, &caption, painter, widget);
    if ((button->state & State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*button);
        focus.rect = proxy()->subElementRect(SE_PushButtonFocusRect, button, widget);
        proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

int SmallControlsStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ButtonMargin:
        return 0;
    case PM_CheckBoxLabelSpacing:
        // Counted from the tick box's last column: the caption keeps 2 clear pixels from the box.
        return 3;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect SmallControlsStyle::subElementRect(
    SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_PushButtonContents:
        return option->rect;
    case SE_PushButtonFocusRect:
        return option->rect.adjusted(1, 1, -1, -1);
    default:
        return QProxyStyle::subElementRect(element, option, widget);
    }
}

} // namespace kalv
