#include "catalogue.h"

#include "platform.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace kalv {

namespace {

constexpr int reload_interval_ms = 10000;

void paint_mode(QLabel& label, bool own_folder)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, own_folder ? QColor(Qt::red) : QColor(Qt::black));
    label.setPalette(palette);
}

} // namespace

QString shot_folder_in(const QString& folder)
{
    return platform::join_path(folder, QStringLiteral("ScreenShot"));
}

const QImage& PlaceholderPicture::picture()
{
    if (picture_.isNull())
        picture_ = QImage(path_);
    return picture_;
}

Catalogue::Catalogue(
    CatalogueWidgets widgets, Placeholders placeholders, const QString& program_folder, QObject* parent)
    : QObject(parent)
    , w_(widgets)
    , placeholders_(std::move(placeholders))
    , own_shots_(shot_folder_in(program_folder))
    , reload_timer_(new QTimer(this))
{
    reload_timer_->setObjectName(QStringLiteral("tmr_f5"));
    reload_timer_->setInterval(reload_interval_ms);
    connect(reload_timer_, &QTimer::timeout, this, &Catalogue::reload);
    w_.shot_list->show_shots(folder_);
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

bool Catalogue::open_game_folder(const QString& game_path)
{
    // A control character names no folder the user meant; a NUL would even cut the path short
    // and list the install folder itself. Refused as a missing folder.
    if (std::any_of(game_path.begin(), game_path.end(),
            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return false;
    game_shots_ = shot_folder_in(game_path);
    if (!folder_.set_folder(game_shots_))
        return false;
    list_from_start();
    return true;
}

void Catalogue::switch_folder()
{
    own_folder_listed_ = !own_folder_listed_;
    folder_.set_folder(own_folder_listed_ ? own_shots_ : game_shots_);
    list_from_start();
    paint_mode(*w_.percent_label, own_folder_listed_);
}

// A freshly listed folder: nothing selected, nothing loaded.
void Catalogue::list_from_start()
{
    make_last_current();
    set_count_label();
    show_placeholder();
    clear_preview_tag();
}

void Catalogue::make_last_current()
{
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
    w_.preview->set_tag(shot_entry_text(index, name) + QStringLiteral(" - ") + name);
    w_.slideshow_button->setEnabled(true);
}

void Catalogue::show_placeholder()
{
    w_.shot_list->set_selected_index(-1);
    w_.preview->set_picture(
        folder_.count() > 0 ? placeholders_.first_image.picture() : placeholders_.no_image.picture());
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
    make_last_current();
    if (remembered >= 0 && w_.shot_list->selected_index() == remembered)
        load_preview(); // the listing was kept as it was: only the shot is read again
    else
        restore_selection(remembered);
    set_count_label();
}

void Catalogue::restore_selection(int remembered)
{
    const int count = folder_.count();
    if (count == 0) {
        // Nothing left to show: never keep describing a shot that is gone.
        if (shot_loaded() || w_.preview->picture() != placeholders_.no_image.picture()) {
            show_placeholder();
            clear_preview_tag();
        }
        return;
    }
    if (remembered >= 0)
        w_.shot_list->set_selected_index(std::min(remembered, count - 1));
}

void Catalogue::reload_after_delete(int removed_index)
{
    folder_.refresh();
    make_last_current();
    const int count = folder_.count();
    if (removed_index >= 1 && count > 0) {
        // Files may have left the folder since the list was built: then the last one left.
        w_.shot_list->set_selected_index(std::min(removed_index - 1, count - 1));
    } else {
        show_placeholder();
        clear_preview_tag();
    }
    set_count_label();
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

} // namespace kalv
