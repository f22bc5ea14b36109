#include "catalogue.h"

#include "files.h"
#include "pictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace kalv {

namespace {

constexpr int reload_interval_ms = 10000;
constexpr std::chrono::milliseconds natural_picture_wait{50};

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

QImage PlaceholderPicture::decode(const QString& path)
{
    // Held as the window paints it, so no paint has to convert it.
    return platform::read_own_picture(path).convertToFormat(QImage::Format_RGB32);
}

PlaceholderPicture::PlaceholderPicture(QString path, bool ahead)
    : path_(std::move(path))
{
    if (ahead)
        decoding_ = platform::run_in_background([path = path_] { return decode(path); });
}

const QImage& PlaceholderPicture::picture()
{
    if (picture_.isNull())
        picture_ = decoding_.valid() ? decoding_.get() : decode(path_);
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
    connect(w_.shot_list, &ShotList::entry_selected, this, &Catalogue::entry_selected);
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

Catalogue::Opened Catalogue::open_game_folder(const QString& game_path)
{
    // A control character names no folder the user meant; a NUL would even cut the path short
    // and list the install folder itself. Refused as a missing folder.
    if (std::any_of(game_path.begin(), game_path.end(),
            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return Opened::missing;
    game_shots_ = shot_folder_in(game_path);
    if (!folder_.set_folder(game_shots_))
        return folder_.unreadable() ? Opened::unreadable : Opened::missing;
    list_from_start();
    return Opened::listed;
}

void Catalogue::switch_folder()
{
    own_folder_listed_ = !own_folder_listed_;
    folder_.set_folder(own_folder_listed_ ? own_shots_ : game_shots_);
    list_from_start();
    paint_mode(*w_.percent_label, own_folder_listed_);
    decode_first_ahead();
}

void Catalogue::decode_first_ahead()
{
    if (!shot_loaded() && count() > 0)
        pictures_.decode_ahead({request_for(0)});
}

void Catalogue::decode_opening_picture()
{
    decode_first_ahead();
    if (pictures_.all_ready()) {
        emit opening_picture_in();
        return;
    }
    connect(&pictures_, &ShotPictures::decode_ended, this, &Catalogue::opening_decode_ended,
        Qt::SingleShotConnection);
}

// A picture asked for meanwhile (the first Down's) goes to the screen first: what waits for the
// opening picture (the music's start) would run beside its paint.
void Catalogue::opening_decode_ended()
{
    if (pictures_.wanted() == nullptr) {
        emit opening_picture_in();
        return;
    }
    connect(
        w_.preview, &PreviewPane::painted, this, &Catalogue::opening_picture_in, Qt::SingleShotConnection);
}

// A freshly listed folder: nothing selected, nothing loaded.
void Catalogue::list_from_start()
{
    set_count_label();
    show_placeholder();
    unload();
}

QString Catalogue::caption() const
{
    if (!shot_loaded())
        return {};
    return shot_entry_text(current_.index, current_.name) + QStringLiteral(" - ") + current_.name;
}

void Catalogue::select(int index)
{
    select_and_load(index, ShotList::Scroll::to_entry);
}

bool Catalogue::step(Direction direction)
{
    const int index = current_.index + (direction == Direction::Back ? -1 : 1);
    if (index < 0 || index >= count())
        return false;
    select(index);
    return true;
}

// A click or a key in the list: the list already shows the entry.
void Catalogue::entry_selected(int index)
{
    if (index != current_.index)
        load(index);
}

void Catalogue::select_and_load(int index, ShotList::Scroll scroll)
{
    if (index < 0 || index >= count())
        return;
    load(index);
    // Told only when it shows another entry, the list stays where the user has scrolled it.
    if (w_.shot_list->selected_index() != index)
        w_.shot_list->set_selected_index(index, scroll);
}

void Catalogue::load(int index)
{
    Shot shot{index, folder_.names().at(index), folder_.path_of(index)};
    if (shot_loaded() && index != current_.index)
        step_ = index < current_.index ? -1 : 1;
    const bool other = shot != current_;
    current_ = std::move(shot);
    // A shot selected again keeps its picture while the file is unchanged, or while its picture
    // is on its way; else the preview keeps the picture it shows until the new one comes.
    const bool shown = shown_path_ == current_.path && shown_stamp_ == platform::file_stamp(current_.path);
    const bool on_its_way = picture_on_its_way(false);
    if (shown)
        pictures_.give_up_wanted();
    else if (!on_its_way)
        show_when_decoded(request_for(index));
    w_.slideshow_button->setEnabled(true);
    if (other || (!shown && !on_its_way))
        emit current_changed();
    decode_next(index, step_);
}

ShotPictures::Request Catalogue::request_for(int index) const
{
    const QString path = folder_.path_of(index);
    const QSize box = w_.preview->device_size();
    // The preview's copy beside a natural-size picture only while the preview is in sight: under
    // the viewer, making it ahead left the halving's temporaries in each decoding thread's heap.
    if (natural_size_wanted_)
        return {path, QSize(), w_.preview->covered() ? QSize() : box};
    return {path, box};
}

void Catalogue::show_when_decoded(const ShotPictures::Request& request)
{
    wanted_stamp_ = platform::file_stamp(request.path);
    pictures_.want(request, [this, path = request.path](ShotPictures::Decoded picture) {
        show_loaded(path, std::move(picture));
        emit picture_shown();
    });
}

bool Catalogue::picture_on_its_way(bool natural) const
{
    const ShotPictures::Request* wanted = pictures_.wanted();
    return wanted != nullptr && wanted->path == current_.path && (!natural || wanted->box.isEmpty())
        && wanted_stamp_ == platform::file_stamp(current_.path);
}

bool Catalogue::preview_shows_loaded_shot() const
{
    return shot_loaded() && shown_path_ == current_.path;
}

const QImage& Catalogue::preview_picture() const
{
    return w_.preview->picture();
}

bool Catalogue::natural_picture_shown() const
{
    return preview_shows_loaded_shot() && !shown_reduced_;
}

void Catalogue::show_loaded(const QString& path, ShotPictures::Decoded picture)
{
    shown_path_ = path;
    shown_stamp_ = picture.stamp;
    shown_reduced_ = picture.reduced;
    shown_natural_ = picture.natural;
    if (picture.image.isNull())
        picture.image = undecodable_picture(current_.name, w_.preview->size());
    w_.preview->set_picture(std::move(picture.image), std::move(picture.stretched));
}

// The shots a user reaches next in the direction of the last step.
void Catalogue::decode_next(int index, int step)
{
    constexpr int ahead = 2;
    QList<ShotPictures::Request> next;
    for (int i = index + step; next.size() < ahead && i >= 0 && i < folder_.count(); i += step)
        next << request_for(i);
    pictures_.decode_ahead(next);
}

QImage Catalogue::full_picture()
{
    if (!shot_loaded())
        return {};
    if (!natural_picture_shown() || shown_stamp_ != platform::file_stamp(current_.path)) {
        // Shown in the preview too, so both show the same version of the file.
        if (!picture_on_its_way(true))
            show_when_decoded({current_.path, QSize()});
        // A short wait: a shot up to 4K not decoded ahead still shows in the frame of its step;
        // a longer decode goes on in the background while the window answers.
        pictures_.wait_for_wanted(natural_picture_wait);
    }
    // The version shown serves until the file's new one comes with picture_shown.
    return natural_picture_shown() ? w_.preview->picture() : QImage();
}

void Catalogue::set_natural_size_wanted(bool wanted)
{
    natural_size_wanted_ = wanted;
    if (shot_loaded())
        decode_next(current_.index, step_);
}

QScreen* Catalogue::screen() const
{
    return w_.preview->screen();
}

void Catalogue::set_preview_covered_by(QRect frame)
{
    const QRect box(w_.preview->mapToGlobal(QPoint(0, 0)), w_.preview->size());
    w_.preview->set_covered(!frame.isEmpty() && frame.contains(box));
}

void Catalogue::show_placeholder()
{
    pictures_.give_up_wanted();
    shown_path_.clear();
    w_.shot_list->set_selected_index(-1);
    w_.preview->set_picture(
        folder_.count() > 0 ? placeholders_.first_image.picture() : placeholders_.no_image.picture());
}

void Catalogue::set_count_label()
{
    w_.count_label->setText(count_label_text(folder_.count()));
}

void Catalogue::unload()
{
    w_.slideshow_button->setEnabled(false);
    if (!shot_loaded())
        return;
    current_ = {};
    emit current_changed();
}

void Catalogue::show_music_remaining(const QString& text)
{
    w_.percent_label->setText(text);
}

void Catalogue::reload()
{
    const int remembered = current_.index;
    folder_.refresh();
    restore_selection(remembered);
    set_count_label();
}

void Catalogue::restore_selection(int remembered)
{
    const int count = folder_.count();
    if (count == 0) {
        // The loaded shot is gone: never keep describing it. With none loaded, nothing changes.
        if (shot_loaded()) {
            show_placeholder();
            unload();
        }
        return;
    }
    // The list stays where the user has scrolled it, also when the selected entry is out of view.
    if (remembered >= 0)
        select_and_load(std::min(remembered, count - 1), ShotList::Scroll::stay);
}

void Catalogue::reload_after_delete()
{
    const Shot removed = current_;
    folder_.refresh();
    const int count = folder_.count();
    // A delete the file system refused leaves the shot in the folder: it stays selected.
    if (const int kept = int(folder_.names().indexOf(removed.name)); kept >= 0) {
        select(kept);
    } else if (removed.index >= 1 && count > 0) {
        // Files may have left the folder since the list was built: then the last one left.
        select(std::min(removed.index - 1, count - 1));
    } else {
        show_placeholder();
        unload();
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
