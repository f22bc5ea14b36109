/*
 * Plays one background track at a time through a MediaControl and shows what is left of it. An
 * event filter makes the track label the control as well: a left double click calls toggle(), a
 * right press opens the menu whose items lead to choose_track(). A repeating timer drives poll(),
 * which starts a stopped track over and passes the played share to redraw(). track_ is the shared
 * state from which play, close and mode queries work out their path.
 */
#include "music.h"
#include "sound.h"

#include <QActionGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>

namespace kalv {

namespace {

// Stands in where there is no media control: nothing plays, and nothing is open.
class NoMedia final : public platform::MediaControl {
public:
    bool play(const QString&) override { return false; }
    bool close(const QString&) override { return false; }
    // Answering none and not stopped keeps poll() from starting a track over at each tick.
    platform::TrackMode mode(const QString&) override { return platform::TrackMode::none; }
    double position(const QString&) override { return 0; }
    double length(const QString&) override { return 0; }
};

platform::MediaControl& no_media()
{
    static NoMedia none;
    return none;
}

} // namespace

MusicPlayer::MusicPlayer(MusicWidgets widgets, platform::MediaControl* media, QObject* parent)
    : QObject(parent)
    , w_(widgets)
    , media_(media != nullptr ? media : &no_media())
    , poll_timer_(new QTimer(this))
    , track_menu_(new QMenu(QStringLiteral("BGM"), w_.track_label))
{
    setObjectName(QStringLiteral("music"));
    track_menu_->setObjectName(QStringLiteral("m_bgm_main"));
    // One track at a time: the styles mark only the checked item of an exclusive group, where
    // lone checkable items each get an empty box.
    auto* tracks = new QActionGroup(track_menu_);
    for (int i = 0; i < track_count; ++i) {
        QAction* item = track_menu_->addAction(QString::number(i));
        item->setObjectName(QStringLiteral("m_bgm_%1").arg(i));
        item->setCheckable(true);
        tracks->addAction(item);
        // The menu belongs to the label, so it may outlive the player; with this as context the
        // connection ends with the player.
        connect(item, &QAction::triggered, this, [this, i] { choose_track(i); });
        track_actions_[std::size_t(i)] = item;
    }
    track_menu_->addSeparator()->setObjectName(QStringLiteral("m_bgm_h0"));
    track_menu_->addAction(QStringLiteral("キャンセル"))->setObjectName(QStringLiteral("m_bgm_cancel"));

    // The poll runs from the window's creation, even when the start-up stops before it plays.
    poll_timer_->setObjectName(QStringLiteral("tmr_bgm"));
    poll_timer_->setInterval(100);
    connect(poll_timer_, &QTimer::timeout, this, &MusicPlayer::poll);
    poll_timer_->start();

    w_.track_label->installEventFilter(this);
}

bool MusicPlayer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == w_.track_label
        && (type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonPress)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The first click of a double click arrives as a plain press and goes on to the label; the
        // second one toggles.
        if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            toggle();
            return true;
        }
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
            track_menu_->exec(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MusicPlayer::set_up_tracks()
{
    for (int i = 0; i < track_count; ++i) {
        track_action(i)->setText(track_name(i));
        track_action(i)->setChecked(false);
    }
    track_ = default_track;
    track_action(track_)->setChecked(true);
}

QString MusicPlayer::track_path(int n) const
{
    return track_in_folder(music_folder_, n);
}

void MusicPlayer::play_track()
{
    media_->play(track_path(track_));
    show_track_name();
}

void MusicPlayer::show_track_name()
{
    w_.track_label->setText(QLatin1Char(' ') + track_display_name(track_));
}

void MusicPlayer::close_track()
{
    media_->close(track_path(track_));
}

platform::TrackMode MusicPlayer::track_mode()
{
    return media_->mode(track_path(track_));
}

void MusicPlayer::toggle()
{
    if (on_) {
        close_track();
        w_.track_label->setText(QStringLiteral(" Not Play/") + track_display_name(track_));
        // Off looks like a track not yet begun: a full strip and 100.0%.
        w_.progress_fill->resize(w_.progress_frame->width(), w_.progress_fill->height());
        emit percent_changed(percent_text(0));
        on_ = false;
        poll_timer_->stop();
    } else {
        play_track();
        track_action(track_)->setChecked(true);
        on_ = true;
        poll_timer_->start();
    }
}

void MusicPlayer::choose_track(int i)
{
    track_action(track_)->setChecked(false);
    // Close before track_ changes: close_track() takes its path from track_, so afterwards it
    // would close the new track and leave the old one open.
    close_track();
    track_ = i;
    track_action(track_)->setChecked(true);
    play_track();
}

void MusicPlayer::poll()
{
    // Closing and playing again here is what makes a track loop.
    if (track_mode() == platform::TrackMode::stopped) {
        close_track();
        play_track();
    }
    const QString path = track_path(track_);
    const double position = media_->position(path);
    const double length = media_->length(path);

    // The check above runs at each 100 ms tick, the redraw at every tenth, so about once a second.
    if (++ticks_ < 10)
        return;
    ticks_ = 0;
    // A track that is not open, or not known yet, has no length: keep what the strip shows.
    if (length > 0)
        redraw(position / length);
}

// The strip shrinks as the track plays: at p = 0.25 a frame 150 wide gives 112.5, rounded to a
// fill of 113, and the text reads 75.0%.
void MusicPlayer::redraw(double p)
{
    const float width = bar_width(float(w_.progress_frame->width()), p);
    w_.progress_fill->resize(int(std::lround(width)), w_.progress_fill->height());
    emit percent_changed(percent_text(p));
}

} // namespace kalv
