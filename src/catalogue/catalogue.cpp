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
    , tmr_f5_(new QTimer(this))
{
    tmr_f5_->setObjectName(QStringLiteral("tmr_f5"));
    tmr_f5_->setInterval(reload_interval_ms);
    connect(tmr_f5_, &QTimer::timeout, this, &Catalogue::reload);
    connect(w_.lst_jpg, &ShotList::entry_selected, this, &Catalogue::load_preview);
    connect(w_.chk_f5, &QCheckBox::clicked, this, &Catalogue::on_chk_f5_click);
    w_.lbl_bgm_par->installEventFilter(this);
}

bool Catalogue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == w_.lbl_bgm_par && event->type() == QEvent::MouseButtonDblClick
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
    // A control character names no folder the user meant; a NUL would even cut the path short
    // and list the install folder itself. Refused as a missing folder.
    if (std::any_of(game_path.begin(), game_path.end(),
            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return false;
    if (!fil_list_.set_folder(game_folder()))
        return false;
    rebuild_shot_list();
    set_count_label();
    show_placeholder();
    return true;
}

void Catalogue::rebuild_shot_list()
{
    QStringList entries;
    entries.reserve(fil_list_.count());
    for (int i = 0; i < fil_list_.count(); ++i)
        entries.append(shot_entry_text(i, fil_list_.names()[i]));
    w_.lst_jpg->set_entries(std::move(entries));
    if (fil_list_.count() > 0)
        fil_list_.set_current(fil_list_.count() - 1);
}

void Catalogue::load_preview()
{
    const int index = w_.lst_jpg->selected_index();
    if (index < 0)
        return;
    fil_list_.set_current(index);
    const QString name = fil_list_.current_name();
    QImage picture = platform::load_picture(fil_list_.current_path());
    if (picture.isNull())
        picture = undecodable_picture(name, w_.img_pre->size());
    w_.img_pre->set_picture(std::move(picture));
    w_.img_pre->set_tag(w_.lst_jpg->entry_text(index) + QStringLiteral(" - ") + name);
    w_.cmd_sld->setEnabled(true);
}

void Catalogue::show_placeholder()
{
    w_.lst_jpg->set_selected_index(-1);
    w_.img_pre->set_picture(w_.lst_jpg->count() > 0 ? placeholders_.first_image : placeholders_.no_image);
}

void Catalogue::set_count_label()
{
    w_.lbl_jpg->setText(count_label_text(fil_list_.count()));
}

void Catalogue::clear_preview_tag()
{
    w_.img_pre->set_tag(QString());
    w_.cmd_sld->setEnabled(false);
}

void Catalogue::reload()
{
    const int remembered = w_.lst_jpg->selected_index();
    fil_list_.refresh();
    rebuild_shot_list();
    restore_selection(remembered);
    set_count_label();
}

void Catalogue::restore_selection(int remembered)
{
    const int count = w_.lst_jpg->count();
    if (count == 0) {
        // Nothing left to show: never keep describing a shot that is gone.
        if (shot_loaded() || w_.img_pre->picture() != placeholders_.no_image) {
            show_placeholder();
            clear_preview_tag();
        }
        return;
    }
    if (remembered >= 0)
        w_.lst_jpg->set_selected_index(std::min(remembered, count - 1));
}

void Catalogue::on_chk_f5_click()
{
    if (w_.chk_f5->isChecked()) {
        tmr_f5_->start();
        reload();
    } else {
        tmr_f5_->stop();
    }
    w_.lst_jpg->setFocus();
}

void Catalogue::switch_folder()
{
    const bool to_own = !is_own_folder_mode(*w_.lbl_bgm_par);
    fil_list_.set_folder(
        to_own ? platform::join_path(own_folder_, QStringLiteral("ScreenShot")) : game_folder());
    rebuild_shot_list();
    set_count_label();
    show_placeholder();
    clear_preview_tag();
    set_mode_colour(*w_.lbl_bgm_par, to_own);
}

} // namespace kalv
