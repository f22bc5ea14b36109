#pragma once
// The background music: the fixed track table, the looping poll with its progress strip, the
// stop/play toggle and the track menu.

#include <QObject>
#include <QString>
#include <array>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTimer;

namespace kalv {

namespace platform {
class MediaControl;
enum class TrackMode;
} // namespace platform

inline constexpr int track_count = 16;
inline constexpr int default_track = 6;

// Row n (0 to 15) of the track table: the file name inside the music folder and its display name.
QString track_file(int n);
QString track_name(int n);
// The name shown for a track: its display name, or, where that equals the file name, the file name
// without its first and last four characters (BGM_Title.mp3 gives Title).
QString track_display_name(const QString& file, const QString& name);
QString track_display_name(int n);
// The music folder inside the game folder: game_path and Data/Sound/BGM, with the native separator.
QString music_folder(const QString& game_path);
// The file of row n in a music folder.
QString track_in_folder(const QString& folder, int n);
// The file of row n in the music folder of game_path.
QString track_path(const QString& game_path, int n);

// The redraw from the played share p: the bar keeps the remaining share rounded up to whole
// percent of the frame's width, the label the remaining share rounded up to a tenth, "##0.0%".
// p outside 0 to 1 counts as the nearest end.
float bar_width(float back_width, double p);
QString percent_text(double p);

// The strip widgets the main window lays out; the player drives them. The percentage beside them
// is not the player's: it tells what to show there (percent_changed).
struct MusicWidgets {
    QLabel* track_label = nullptr;
    QFrame* progress_frame = nullptr;
    QFrame* progress_fill = nullptr;
};

// The player: the current track, whether the music is on (looping, the poll running) and the
// track menu. Without a media control nothing plays.
class MusicPlayer : public QObject {
    Q_OBJECT
public:
    MusicPlayer(MusicWidgets widgets, platform::MediaControl* media, QObject* parent = nullptr);
    // Where the tracks are: the music folder of an empty game path until the settings name one.
    void set_music_folder(const QString& folder) { music_folder_ = folder; }

    // Captions the track menu with the display names and selects the default track.
    void set_up_tracks();
    QString track_path(int n) const;
    // Plays the current track and names it in track_label.
    void play_track();
    // Only the naming, for a start that comes a moment later.
    void show_track_name();
    void close_track();
    platform::TrackMode track_mode();

    // The double-click on track_label: stops the music when it is on, else plays and turns it on.
    void toggle();
    // On from the start, until the toggle stops it; the poll runs exactly while it is on.
    bool music_on() const { return on_; }
    // The track menu's choice of track i; the poll's state is left alone.
    void choose_track(int i);
    // One tick of the poll timer.
    void poll();

    int current_track() const { return track_; }
    int ticks_since_redraw() const { return ticks_; }
    QTimer& poll_timer() const { return *poll_timer_; }
    QMenu& track_menu() const { return *track_menu_; }
    QAction* track_action(int i) const { return track_actions_.at(std::size_t(i)); }

signals:
    // The remaining share to show, "##0.0%".
    void percent_changed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw(double p);

    MusicWidgets w_;
    platform::MediaControl* media_;
    QString music_folder_ = music_folder({});
    bool on_ = true;
    int track_ = default_track;
    int ticks_ = 0;
    QTimer* poll_timer_;
    QMenu* track_menu_;
    std::array<QAction*, track_count> track_actions_{};
};

} // namespace kalv
