#include "actions.h"
#include "background.h"
#include "catalogue.h"
#include "desktop.h"
#include "twips.h"
#include "viewer.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <utility>

namespace kalv {

namespace {

constexpr int info_hide_ms = 3000;

OverlayLabel* make_info_label(QWidget* parent, const char* name, QColor colour, QPoint design_pos)
{
    auto* label = new OverlayLabel(QStringLiteral("read infomation..."), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // it names the shot, whatever the name holds
    label->setFont(platform::gothic_font(20.25, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false); // the picture shows around the letters
    // The whole window is the picture for the mouse: clicks on the text reach full_picture.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry({design_pos, QSize(px(4050), px(405))});
    return label;
}

// Freeing a 4K picture hands 33 MB back to the system, long enough to be seen in a step: the last
// holder lets it go on a thread instead.
void release_off_ui_thread(QImage picture)
{
    if (picture.isDetached())
        platform::start_in_background([picture = std::move(picture)]() mutable { picture = QImage(); });
}

} // namespace

QString overlay_text(int selected_index, int count, const QString& caption)
{
    return QStringLiteral("[%1/%2] ").arg(selected_index + 1).arg(count) + caption.mid(5);
}

QString overlay_lines(const QString& text, const QFontMetrics& metrics, int width)
{
    const QString between = QStringLiteral(" - ");
    const qsizetype name_at = text.indexOf(between);
    if (metrics.horizontalAdvance(text) <= width || name_at < 0)
        return text;
    const auto fits
        = [&metrics, width](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    // The position, then the date with the time, each kept on one line while it fits.
    const QString head = text.left(name_at);
    const qsizetype gap = head.indexOf(QLatin1Char(' '));
    QStringList lines;
    for (const QString& part : gap < 0 ? QStringList{head} : QStringList{head.left(gap), head.mid(gap + 1)}) {
        if (!lines.isEmpty() && fits(lines.constLast() + QLatin1Char(' ') + part)) {
            lines.last() += QLatin1Char(' ') + part;
            continue;
        }
        lines << QString();
        for (const QString& word : part.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (lines.constLast().isEmpty())
                lines.last() = word;
            else if (fits(lines.constLast() + QLatin1Char(' ') + word))
                lines.last() += QLatin1Char(' ') + word;
            else
                lines << word;
        }
    }
    lines << metrics.elidedText(text.mid(name_at + between.size()), Qt::ElideMiddle, width);
    return lines.join(QLatin1Char('\n'));
}

void OverlayLabel::fit_to(int width)
{
    lines_ = overlay_lines(text(), fontMetrics(), width);
    updateGeometry();
    update();
}

QSize OverlayLabel::sizeHint() const
{
    return fontMetrics().boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, lines_).size();
}

void OverlayLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, lines_);
}

FullPicture::FullPicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void FullPicture::set_picture(QImage picture)
{
    // The picture shown until now goes once the new one is on the screen: handing its memory
    // back meanwhile would take from the step's frame.
    release_off_ui_thread(std::exchange(replaced_, std::exchange(picture_, std::move(picture))));
    stand_in_ = QImage();
    fit_size(picture_.size());
    // A shot larger than the screen is mostly off it: only what is on the screen is drawn now,
    // which at 4K on a 1080p screen is a quarter of the work of a step; the rest once it comes
    // into sight.
    const QRect seen = on_screen();
    undrawn_ = QRegion(rect()).subtracted(seen);
    if (seen.isEmpty() || !isVisible())
        release_off_ui_thread(std::exchange(replaced_, QImage()));
    update(seen);
}

void FullPicture::set_stand_in(QImage picture, QSize natural)
{
    stand_in_ = std::move(picture);
    fit_size(natural);
}

void FullPicture::fit_size(QSize natural)
{
    // One shot pixel to each pixel of the screen, which has devicePixelRatio of them to each of
    // ours; at a fractional ratio the window asks for the exact size itself.
    const qreal ratio = devicePixelRatioF();
    resize(qCeil(natural.width() / ratio), qCeil(natural.height() / ratio));
}

void FullPicture::draw_now()
{
    repaint(on_screen());
}

void FullPicture::draw_uncovered()
{
    const QRegion uncovered = undrawn_.intersected(on_screen());
    if (!uncovered.isEmpty())
        update(uncovered);
}

QRect FullPicture::on_screen() const
{
    const QScreen* where = screen();
    if (where == nullptr)
        return rect();
    const QRect desktop = where->virtualGeometry();
    return QRect(mapFromGlobal(desktop.topLeft()), desktop.size()).intersected(rect());
}

bool FullPicture::painting_the_window() const
{
    QBackingStore* store = window()->backingStore();
    return store != nullptr && redirected(nullptr) == store->paintDevice();
}

void FullPicture::paintEvent(QPaintEvent* event)
{
    QRegion area = event->region();
    // Qt asks for the whole window when it shows or resizes it: what lies off the screen is left
    // undrawn until it comes into sight, so the window's backing store is never written there. A
    // grab has all of it.
    if (painting_the_window()) {
        const QRegion seen = area.intersected(on_screen());
        undrawn_ = undrawn_.united(area).subtracted(seen);
        area = seen;
    }
    if (!area.isEmpty())
        paint(area.boundingRect());
    // Once the window's frame is out.
    if (!replaced_.isNull())
        QTimer::singleShot(0, this, [this] { release_off_ui_thread(std::exchange(replaced_, QImage())); });
}

void FullPicture::paint(QRect area)
{
    QPainter painter(this);
    if (picture_.isNull() && !stand_in_.isNull()) {
        painter.setClipRect(area); // stretched, it would be drawn whole
        painter.drawImage(QRectF(rect()), stand_in_);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // White where no picture is, also the part of a pixel that a fractional ratio leaves over.
    const QSize covered(int(picture_.width() / ratio), int(picture_.height() / ratio));
    for (const QRect& rect : QRegion(area).subtracted(QRect(QPoint(), covered)))
        painter.fillRect(rect, Qt::white);
    if (picture_.isNull())
        return;
    // Drawn in the screen's pixels: unscaled, so never blurred. The picture is not tagged with
    // the ratio instead, since that would copy the shared picture.
    painter.scale(1 / ratio, 1 / ratio);
    const QRect source = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio)
                             .toAlignedRect()
                             .intersected(picture_.rect());
    painter.drawImage(source.topLeft(), picture_, source);
}

void FullPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        emit right_pressed(event->globalPosition().toPoint());
}

void FullPicture::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit double_clicked();
}

ViewerWindow::ViewerWindow(Catalogue& catalogue, const ShotMenu& shared_menu)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , catalogue_(catalogue)
    , menu_(new ShotMenu(catalogue, this))
    , full_picture_(new FullPicture(this))
    , info_labels_{}
    , info_timer_(new QTimer(this))
    , slideshow_timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    resize(px(4680), px(3090));

    full_picture_->setObjectName(QStringLiteral("img_full"));
    full_picture_->setGeometry(0, 0, px(2775), px(2295));
    // Created after the picture, the labels lie above it; the orange text above its shadow.
    info_labels_[1] = make_info_label(this, "lbl_info_1", Qt::white, {px(240), px(240)});
    info_labels_[0] = make_info_label(this, "lbl_info_0", QColor(255, 128, 0), {px(120), px(120)});

    info_timer_->setObjectName(QStringLiteral("tmr_info"));
    info_timer_->setInterval(info_hide_ms);
    info_timer_->setSingleShot(true);
    slideshow_timer_->setObjectName(QStringLiteral("tmr_sld"));
    slideshow_timer_->setInterval(0);
    // Intervals typed in milliseconds are kept to the millisecond, not within 5%.
    info_timer_->setTimerType(Qt::PreciseTimer);
    slideshow_timer_->setTimerType(Qt::PreciseTimer);

    connect(full_picture_, &FullPicture::double_clicked, this, &QWidget::close);
    connect(full_picture_, &FullPicture::right_pressed, this, &ViewerWindow::pop_menu);
    connect(info_timer_, &QTimer::timeout, this, &ViewerWindow::hide_overlay);
    connect(slideshow_timer_, &QTimer::timeout, this, [this] {
        if (!step_shot(Direction::Forward))
            slideshow_timer_->stop();
    });
    // The viewer's own menu: the info item in place of the view item; copy and delete are the
    // main window's, for the shot on screen.
    menu_->view_action->setVisible(false);
    menu_->info_action->setVisible(true);
    connect(menu_->info_action, &QAction::triggered, this, &ViewerWindow::toggle_info);
    connect(menu_, &ShotMenu::copy_chosen, &shared_menu, &ShotMenu::copy_chosen);
    connect(menu_, &ShotMenu::delete_chosen, &shared_menu, &ShotMenu::delete_chosen);
    connect(&catalogue_, &Catalogue::picture_shown, this, &ViewerWindow::draw_new_picture);
    catalogue_.set_natural_size_wanted(true);
}

void ViewerWindow::draw_new_picture()
{
    if (closed_)
        return;
    // The picture it waited for has come; or the shot on screen was read again after its file
    // changed, or after the catalogue was on another shot meanwhile: show what the file holds now.
    if (awaiting_)
        draw_current_shot();
    else if (shows_current_shot())
        fit_viewer();
}

ViewerWindow::~ViewerWindow()
{
    if (!closed_)
        release_preview();
}

void ViewerWindow::draw_current_shot()
{
    // Until the picture is decoded the window keeps what it shows, and the input goes on; a
    // window that shows nothing yet shows the preview's picture at the shot's size meanwhile.
    awaiting_ = catalogue_.full_picture().isNull() && catalogue_.shot_loaded();
    if (awaiting_) {
        if (full_picture_->picture().isNull() && catalogue_.preview_shows_loaded_shot()) {
            full_picture_->set_stand_in(catalogue_.preview_picture(), catalogue_.natural_size());
            resize(full_picture_->size());
        }
        return;
    }
    fit_viewer();
    if (std::exchange(show_when_drawn_, false))
        show_centred();
    show_shot_info();
    // The frame goes out now, before the main window's own repaint (its list, the preview) that
    // the event loop would deliver first.
    full_picture_->draw_now();
}

void ViewerWindow::fit_viewer()
{
    // The preview's picture at its natural size, shared with the preview.
    const QImage picture = catalogue_.full_picture();
    if (picture.isNull() && catalogue_.shot_loaded())
        return;
    full_picture_->set_picture(picture);
    resize(full_picture_->size());
    drawn_ = catalogue_.current();
    setWindowTitle(drawn_.name);
    fit_screen_pixels();
}

void ViewerWindow::show_shot_info()
{
    if (!catalogue_.shot_loaded()) {
        hide_overlay();
        return;
    }
    drawn_overlay_ = overlay_text(catalogue_.current().index, catalogue_.count(), catalogue_.caption());
    show_overlay(drawn_overlay_);
    info_labels_[1]->move(info_labels_[0]->pos() + QPoint(px(20), px(20)));
    info_timer_->start();
}

bool ViewerWindow::step_shot(Direction direction)
{
    if (!catalogue_.step(direction))
        return false;
    draw_current_shot();
    return true;
}

void ViewerWindow::toggle_info()
{
    if (overlay_shown()) {
        hide_overlay();
        return;
    }
    info_timer_->stop();
    if (!catalogue_.shot_loaded()) {
        hide_overlay();
        return;
    }
    // The overlay names the shot on screen, also when the catalogue has moved on since.
    const QString text = shows_current_shot()
        ? overlay_text(catalogue_.current().index, catalogue_.count(), catalogue_.caption())
        : drawn_overlay_;
    if (text.isEmpty()) {
        hide_overlay();
        return;
    }
    show_overlay(text);
}

void ViewerWindow::start_slideshow(int interval_ms)
{
    slideshow_timer_->setInterval(interval_ms);
    slideshow_timer_->start();
}

void ViewerWindow::show_centred()
{
    // With nothing to show yet, it shows once its picture is drawn.
    show_when_drawn_ = full_picture_->blank();
    if (show_when_drawn_)
        return;
    if (const QScreen* screen = catalogue_.screen()) {
        // A picture larger than the screen starts at its top-left: the borderless window cannot
        // be dragged, and the overlay must stay in sight.
        const QRect area = screen->availableGeometry();
        const QPoint centred = area.center() - rect().center();
        move(std::max(centred.x(), area.left()), std::max(centred.y(), area.top()));
    }
    platform::keep_out_of_taskbar(this);
    show();
    windowHandle()->installEventFilter(this);
    connect(windowHandle(), &QWindow::screenChanged, this, &ViewerWindow::follow_screen);
    follow_screen(windowHandle()->screen());
    platform::keep_out_of_taskbar(this);
    fit_screen_pixels();
    activateWindow();
}

void ViewerWindow::fit_screen_pixels()
{
    // On a scaled screen logical sizes reach only some pixel sizes (683 x 1.5 is 1025, not 1024),
    // and the window system is asked to size the window in steps of the scale.
    const QSize shot = full_picture_->picture().size();
    if (!shot.isEmpty() && devicePixelRatioF() != 1)
        platform::set_device_size(this, shot);
}

void ViewerWindow::bring_to_front()
{
    // Not shown yet: it comes up, centred and in front, once its picture is drawn.
    if (show_when_drawn_)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool ViewerWindow::overlay_shown() const
{
    return !info_labels_[0]->isHidden();
}

bool ViewerWindow::shows_current_shot() const
{
    return drawn_.index >= 0 && drawn_ == catalogue_.current();
}

bool ViewerWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Whether the viewer hides the preview changes with its place, its size, its state and
    // whether it is in front.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
        tell_preview_if_covered();
        break;
    default:
        break;
    }
    return handled;
}

void ViewerWindow::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are not looked at; each automatic repeat is one more step.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step_shot(Direction::Back);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step_shot(Direction::Forward);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    // The slideshow and a pending hide end with the window, which is deleted soon after.
    closed_ = true;
    slideshow_timer_->stop();
    hide_overlay();
    release_preview();
    event->accept();
}

void ViewerWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    full_picture_->draw_uncovered();
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window system shows uncovered parts from what was last drawn: the parts of the picture
    // that were off the screen are drawn first (a changed screen, a window moved by the desktop).
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        full_picture_->draw_uncovered();
    return QWidget::eventFilter(watched, event);
}

void ViewerWindow::follow_screen(QScreen* screen)
{
    // A screen that grows, or another screen, brings more of a large picture into sight; the
    // window system tells of it before Qt knows the new screen, so it is drawn once Qt does.
    disconnect(screen_geometry_);
    if (screen != nullptr)
        screen_geometry_
            = connect(screen, &QScreen::virtualGeometryChanged, full_picture_, &FullPicture::draw_uncovered);
    full_picture_->draw_uncovered();
}

void ViewerWindow::tell_preview_if_covered()
{
    // Active, the viewer lies above the main window.
    const bool above = !closed_ && isVisible() && isActiveWindow() && !isMinimized();
    catalogue_.set_preview_covered_by(above ? frameGeometry() : QRect());
}

void ViewerWindow::release_preview()
{
    // Once closed, nothing needs natural-size pictures, and the preview shows again.
    catalogue_.set_natural_size_wanted(false);
    catalogue_.set_preview_covered_by(QRect());
}

void ViewerWindow::pop_menu(QPoint global_pos)
{
    QPointer<ViewerWindow> self(this);
    // Copy and delete are for the shot on screen: offered only while it is the current one.
    QAction* chosen = menu_->pop_up_for(drawn_.path, global_pos);
    if (!self || closed_)
        return;
    // The window manager hands the keyboard to the main window once a box of copy or delete
    // closes: the viewer takes it back, in front.
    if (chosen == menu_->copy_action || chosen == menu_->delete_action)
        bring_to_front();
    // A delete moved the catalogue away from the shot on screen: follow it as a step would, but
    // keep the picture when no shot is left loaded.
    if (chosen == menu_->delete_action && catalogue_.shot_loaded() && !shows_current_shot())
        draw_current_shot();
}

void ViewerWindow::show_overlay(const QString& text)
{
    // As much room on the right as the text has on the left, the shadow's pixel included.
    const int room = width() - 2 * info_labels_[0]->x() - px(20);
    for (OverlayLabel* label : info_labels_) {
        label->setText(text);
        label->fit_to(room);
        label->adjustSize();
        label->show();
    }
    menu_->info_action->setChecked(true);
}

void ViewerWindow::hide_overlay()
{
    info_timer_->stop();
    for (OverlayLabel* label : info_labels_)
        label->hide();
    menu_->info_action->setChecked(false);
}

ViewerWindow* open_viewer(QPointer<ViewerWindow>& viewer_slot, Catalogue& catalogue, const ShotMenu& menu)
{
    if (viewer_slot && !viewer_slot->closed()) {
        viewer_slot->bring_to_front();
        return viewer_slot;
    }
    if (!catalogue.shot_loaded())
        return nullptr;
    viewer_slot = new ViewerWindow(catalogue, menu);
    viewer_slot->draw_current_shot();
    viewer_slot->show_centred();
    return viewer_slot;
}

} // namespace kalv
