#include "actions.h"
#include "catalogue.h"
#include "platform.h"
#include "viewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

namespace kalv {

namespace {

constexpr int info_hide_ms = 3000;

// The design is in twips, 15 to a pixel at 96 dpi; rounded to the nearest pixel, so the
// shadow's 20 twips give 1 pixel.
constexpr int px(int twips)
{
    return (twips + 7) / 15;
}

QLabel* make_info_label(QWidget* parent, const char* name, QColor colour, QPoint design_pos)
{
    auto* label = new QLabel(QStringLiteral("read infomation..."), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(platform::gothic_font(20.25, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false); // the picture shows around the letters
    // The whole window is the picture for the mouse: clicks on the text reach img_full.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry({design_pos, QSize(px(4050), px(405))});
    return label;
}

} // namespace

QString overlay_text(int selected_index, int count, const QString& preview_tag)
{
    return QStringLiteral("[%1/%2] ").arg(selected_index + 1).arg(count) + preview_tag.mid(5);
}

FullPicture::FullPicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void FullPicture::set_picture(QImage picture)
{
    picture_ = std::move(picture);
    resize(picture_.size());
    update();
}

void FullPicture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    if (picture_.isNull()) {
        painter.fillRect(area, Qt::white);
        return;
    }
    painter.drawImage(area.topLeft(), picture_, area);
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

Form2::Form2(Catalogue& catalogue, ShotMenu& menu)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , catalogue_(catalogue)
    , menu_(menu)
    , img_full_(new FullPicture(this))
    , lbl_info_{}
    , tmr_info_(new QTimer(this))
    , tmr_sld_(new QTimer(this))
{
    setObjectName(QStringLiteral("Form2"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    resize(px(4680), px(3090));

    img_full_->setObjectName(QStringLiteral("img_full"));
    img_full_->setGeometry(0, 0, px(2775), px(2295));
    // Created after the picture, the labels lie above it; the orange text above its shadow.
    lbl_info_[1] = make_info_label(this, "lbl_info_1", Qt::white, {px(240), px(240)});
    lbl_info_[0] = make_info_label(this, "lbl_info_0", QColor(255, 128, 0), {px(120), px(120)});

    tmr_info_->setObjectName(QStringLiteral("tmr_info"));
    tmr_info_->setInterval(info_hide_ms);
    tmr_info_->setSingleShot(true);
    tmr_sld_->setObjectName(QStringLiteral("tmr_sld"));
    tmr_sld_->setInterval(0);
    // Intervals typed in milliseconds are kept to the millisecond, not within 5%.
    tmr_info_->setTimerType(Qt::PreciseTimer);
    tmr_sld_->setTimerType(Qt::PreciseTimer);

    connect(img_full_, &FullPicture::double_clicked, this, &QWidget::close);
    connect(img_full_, &FullPicture::right_pressed, this, &Form2::pop_menu);
    connect(tmr_info_, &QTimer::timeout, this, &Form2::hide_overlay);
    connect(tmr_sld_, &QTimer::timeout, this, [this] {
        if (!step_shot(Direction::Forward))
            tmr_sld_->stop();
    });
    connect(menu_.m_right_infoview, &QAction::triggered, this, &Form2::toggle_info);
}

void Form2::load_step()
{
    fit_viewer();
    show_shot_info();
}

void Form2::fit_viewer()
{
    // The preview's own decoded picture, shared: the viewer never decodes a file.
    img_full_->set_picture(catalogue_.img_pre().picture());
    resize(img_full_->size());
    setWindowTitle(catalogue_.fil_list().current_name());
    drawn_tag_ = catalogue_.preview_tag();
    offer_shot_actions();
}

void Form2::show_shot_info()
{
    const QString& tag = catalogue_.preview_tag();
    if (tag.isEmpty()) {
        hide_overlay();
        return;
    }
    const ShotList& list = catalogue_.lst_jpg();
    drawn_text_ = overlay_text(list.selected_index(), list.count(), tag);
    show_overlay(drawn_text_);
    lbl_info_[1]->move(lbl_info_[0]->pos() + QPoint(px(20), px(20)));
    tmr_info_->start();
}

bool Form2::step_shot(Direction direction)
{
    ShotList& list = catalogue_.lst_jpg();
    const int index = list.selected_index();
    const bool can_move = direction == Direction::Back ? index >= 1 : index < list.count() - 1;
    if (!can_move)
        return false;
    list.set_selected_index(direction == Direction::Back ? index - 1 : index + 1);
    fit_viewer();
    show_shot_info();
    return true;
}

void Form2::toggle_info()
{
    if (overlay_shown()) {
        hide_overlay();
        return;
    }
    tmr_info_->stop();
    if (catalogue_.preview_tag().isEmpty()) {
        hide_overlay();
        return;
    }
    // The overlay names the shot on screen, also when the preview has moved on since.
    const ShotList& list = catalogue_.lst_jpg();
    const QString text = shows_current_shot()
        ? overlay_text(list.selected_index(), list.count(), catalogue_.preview_tag())
        : drawn_text_;
    if (text.isEmpty()) {
        hide_overlay();
        return;
    }
    show_overlay(text);
}

void Form2::start_slideshow(int interval_ms)
{
    tmr_sld_->setInterval(interval_ms);
    tmr_sld_->start();
}

void Form2::show_centred()
{
    if (const QScreen* screen = catalogue_.img_pre().screen())
        move(screen->availableGeometry().center() - rect().center());
    platform::keep_out_of_taskbar(this);
    show();
    platform::keep_out_of_taskbar(this);
    activateWindow();
}

void Form2::bring_to_front()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool Form2::overlay_shown() const
{
    return !lbl_info_[0]->isHidden();
}

bool Form2::shows_current_shot() const
{
    return !drawn_tag_.isEmpty() && drawn_tag_ == catalogue_.preview_tag();
}

void Form2::keyPressEvent(QKeyEvent* event)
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

void Form2::closeEvent(QCloseEvent* event)
{
    // The slideshow and a pending hide end with the window, which is deleted soon after; until
    // then it must not answer the shared menu any more.
    closed_ = true;
    tmr_sld_->stop();
    hide_overlay();
    disconnect(menu_.m_right_infoview, nullptr, this, nullptr);
    event->accept();
}

void Form2::pop_menu(QPoint global_pos)
{
    QPointer<Form2> self(this);
    QPointer<ShotMenu> menu(&menu_);
    menu_rest_ = MenuRest{menu_.m_right_copy->isEnabled(), menu_.m_right_delete->isEnabled()};
    const MenuRest rest = *menu_rest_;
    const auto restore = qScopeGuard([self, menu, rest] {
        if (menu) {
            menu->m_right_view->setVisible(true);
            menu->m_right_infoview->setVisible(false);
            menu->m_right_copy->setEnabled(rest.copy_enabled);
            menu->m_right_delete->setEnabled(rest.delete_enabled);
        }
        if (self) {
            self->menu_rest_.reset();
            if (menu)
                menu->removeEventFilter(self);
        }
    });
    menu_.m_right_view->setVisible(false);
    menu_.m_right_infoview->setVisible(true);
    menu_.m_right_infoview->setChecked(overlay_shown());
    offer_shot_actions();
    menu_.installEventFilter(this);

    QAction* chosen = menu_.exec(global_pos);
    if (!self || !menu)
        return;
    // A delete moved the preview away from the shot on screen: follow it as a step would, but
    // keep the picture when only a placeholder is left.
    if (chosen == menu_.m_right_delete && catalogue_.shot_loaded()
        && catalogue_.preview_tag() != drawn_tag_) {
        fit_viewer();
        show_shot_info();
    }
}

bool Form2::eventFilter(QObject* watched, QEvent* event)
{
    // The preview can change while the menu is open (a reload): decide again right before an
    // item can be chosen, so copy and delete are never offered for a shot not on screen.
    if (watched == &menu_ && menu_rest_) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            offer_shot_actions();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form2::offer_shot_actions()
{
    if (!menu_rest_)
        return;
    const bool current = shows_current_shot();
    menu_.m_right_copy->setEnabled(menu_rest_->copy_enabled && current);
    menu_.m_right_delete->setEnabled(menu_rest_->delete_enabled && current);
}

void Form2::show_overlay(const QString& text)
{
    for (QLabel* label : lbl_info_) {
        label->setText(text);
        label->adjustSize();
        label->show();
    }
    menu_.m_right_infoview->setChecked(true);
}

void Form2::hide_overlay()
{
    tmr_info_->stop();
    for (QLabel* label : lbl_info_)
        label->hide();
    menu_.m_right_infoview->setChecked(false);
}

Form2* open_viewer(QPointer<Form2>& form2, Catalogue& catalogue, ShotMenu& menu)
{
    if (form2 && !form2->closed()) {
        form2->bring_to_front();
        return form2;
    }
    if (!catalogue.shot_loaded())
        return nullptr;
    form2 = new Form2(catalogue, menu);
    form2->load_step();
    form2->show_centred();
    return form2;
}

} // namespace kalv
