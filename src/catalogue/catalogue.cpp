#include "catalogue.h"

#include "platform.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace kalv {

namespace {

constexpr int reload_interval_ms = 10000;

bool is_own_folder_mode(const QLabel& label)
{
    return label.palette().color(QPalette::WindowText) == QColor(Qt::red);
}

void set_mode_colour(QLabel& label, bool own_folder)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, own_folder ? QColor(Qt::red) : QColor(Qt::black));
    label.setPalette(palette);
}

} // namespace

Catalogue::Catalogue(CatalogueWidgets widgets, Placeholders placeholders, QString own_folder, QObject* parent)
    : QObject(parent)
    , w_(widgets)
    , placeholders_(std::move(placeholders))
    , own_folder_(std::move(own_folder))
    , reload_timer_(new QTimer(this))
{
    reload_timer_->setObjectName(QStringLiteral("tmr_f5"));
    reload_timer_->setInterval(reload_interval_ms);
    connect(reload_timer_, &QTimer::timeout, this, &Catalogue::reload);
    connect(w_.shot_list, &ShotList::entry_selected, this, &Catalogue::load_preview);
    connect(w_.auto_reload_box, &QCheckBox::clicked, this, &Catalogue::auto_reload_toggled);
    w_.percent_label->installEventFilter(this);
}

bool Catalogue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == w_.percent_label && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        switch_folder();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString Catalogue::game_folder() const
{
    return platform::join_path(game_path_, QStringLiteral("ScreenShot"));
}

bool Catalogue::open_game_folder(const QString& game_path)
{
    game_path_ = game_path;
    if (!folder_.set_folder(game_folder()))
        return false;
    rebuild_shot_list();
    set_count_label();
    show_placeholder();
    return true;
}

void Catalogue::rebuild_shot_list()
{
    QStringList entries;
    entries.reserve(folder_.count());
    for (int i = 0; i < folder_.count(); ++i)
        entries.append(shot_entry_text(i, folder_.names()[i]));
    w_.shot_list->set_entries(std::move(entries));
    if (folder_.count() > 0)
        folder_.set_current(folder_.count() - 1);
}

void Catalogue::load_preview()
{
    const int index = w_.shot_list->selected_index();
    if (index < 0)
        return;
    folder_.set_current(index);
    const QString name = folder_.current_name();
    QImage picture = platform::load_picture(folder_.current_path());
    if (picture.isNull())
        picture = undecodable_picture(name, w_.preview->size());
    w_.preview->set_picture(std::move(picture));
    w_.preview->set_tag(w_.shot_list->entry_text(index) + QStringLiteral(" - ") + name);
    w_.slideshow_button->setEnabled(true);
}

void Catalogue::show_placeholder()
{
    w_.shot_list->set_selected_index(-1);
    w_.preview->set_picture(w_.shot_list->count() > 0 ? placeholders_.first_image : placeholders_.no_image);
}

void Catalogue::set_count_label()
{
    w_.count_label->setText(count_label_text(folder_.count()));
}

void Catalogue::clear_preview_tag()
{
    w_.preview->set_tag(QString());
    w_.slideshow_button->setEnabled(false);
}

void Catalogue::reload()
{
    const int remembered = w_.shot_list->selected_index();
    folder_.refresh();
    rebuild_shot_list();
    restore_selection(remembered);
    set_count_label();
}

void Catalogue::restore_selection(int remembered)
{
    const int count = w_.shot_list->count();
    if (count == 0) {
        // Nothing left to show: never keep describing a shot that is gone.
        if (shot_loaded() || w_.preview->picture() != placeholders_.no_image) {
            show_placeholder();
            clear_preview_tag();
        }
        return;
    }
    if (remembered >= 0)
        w_.shot_list->set_selected_index(std::min(remembered, count - 1));
}

void Catalogue::auto_reload_toggled()
{
    if (w_.auto_reload_box->isChecked()) {
        reload_timer_->start();
        reload();
    } else {
        reload_timer_->stop();
    }
    w_.shot_list->setFocus();
}

void Catalogue::switch_folder()
{
    const bool to_own = !is_own_folder_mode(*w_.percent_label);
    folder_.set_folder(
        to_own ? platform::join_path(own_folder_, QStringLiteral("ScreenShot")) : game_folder());
    rebuild_shot_list();
    set_count_label();
    show_placeholder();
    clear_preview_tag();
    set_mode_colour(*w_.percent_label, to_own);
}

} // namespace kalv
