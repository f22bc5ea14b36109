#include "catalogue.h"

#include <QMouseEvent>
#include <QPainter>

namespace kalv {

namespace {

// Smooth scaling of a large picture straight to the box is costly; a fast halving pass first
// keeps it cheap with no visible loss.
QImage scale_to_box(const QImage& picture, QSize box)
{
    QImage source = picture;
    if (source.width() > 2 * box.width() && source.height() > 2 * box.height())
        source = source.scaled(box * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return source.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewPane::set_picture(QImage picture)
{
    picture_ = std::move(picture);
    scaled_ = QImage();
    update();
}

void PreviewPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    if (scaled_.size() != size())
        scaled_ = scale_to_box(picture_, size());
    painter.drawImage(0, 0, scaled_);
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
