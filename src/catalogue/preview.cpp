/*
 * Shows one picture stretched over the whole widget and turns mouse input into signals.
 * set_picture takes the picture with a stretched copy, and paintEvent makes a new copy once the
 * device size no longer matches. While the pane is covered, a new picture only marks it stale, and
 * set_covered(false) then asks for the repaint.
 */
#include "catalogue.h"

#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace kalv {

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the background, so both branches of paintEvent have to fill the whole
    // rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPane::set_picture(QImage picture, QImage stretched)
{
    picture_ = std::move(picture);
    scaled_ = std::move(stretched);
    stale_ = covered_;
    if (!covered_)
        update();
}

QSize PreviewPane::device_size() const
{
    // Rounded to whole device pixels: a width of 101 at ratio 1.5 gives 152.
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void PreviewPane::set_covered(bool covered)
{
    covered_ = covered;
    if (!covered_ && std::exchange(stale_, false))
        update();
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    {
        // The inner scope ends the painter before painted() goes out, so no directly connected
        // slot runs while it is open.
        QPainter painter(this);
        if (picture_.isNull()) {
            painter.fillRect(rect(), Qt::white);
        } else {
            const QSize device = device_size();
            if (scaled_.size() != device)
                scaled_ = picture_.size() == device ? picture_ : scale_to_box(picture_, device);
            painter.drawImage(QRectF(rect()), scaled_);
        }
    }
    emit painted();
}

void PreviewPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        emit right_pressed(event->globalPosition().toPoint());
    else if (event->button() == Qt::LeftButton)
        drag_.press(event->position().toPoint());
}

void PreviewPane::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && drag_.should_start(event->position().toPoint()))
        emit drag_requested();
}

void PreviewPane::mouseReleaseEvent(QMouseEvent*)
{
    drag_.release();
}

void PreviewPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit double_clicked();
    else if (event->button() == Qt::RightButton)
        mousePressEvent(event); // a second right press soon after the first still asks for the menu
}

} // namespace kalv
