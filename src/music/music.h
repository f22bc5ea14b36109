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

inline constexpr int bgm_count = 16;
inline constexpr int default_bgm = 6;

// Row n (0 to 15) of the track table: the file name inside the music folder and its display name.
QString bgm_file(int n);
QString bgm_name(int n);
// The name shown for a track: its display name, or, where that equals the file name, the file name
// without its first and last four characters (BGM_Title.mp3 gives Title).
QString bgm_display_name(const QString& file, const QString& name);
QString bgm_display_name(int n);
// game_path, the music folder Data/Sound/BGM and the file of row n, with the native separator.
QString bgm_path(const QString& game_path, int n);

// The redraw from the played share p: the bar keeps the remaining share rounded up to whole
// percent of the frame's width, the label the remaining share rounded up to a tenth, "##0.0%".
// p outside 0 to 1 counts as the nearest end.
float bar_width(float back_width, double p);
QString percent_label(double p);

// The strip widgets the main window lays out; the player drives them.
struct MusicWidgets {
    QLabel* track_label = nullptr;
    QFrame* progress_frame = nullptr;
    QFrame* progress_fill = nullptr;
    QLabel* percent_label = nullptr; // only its text: its colour belongs to the folder switch
};

// The player: the current track, the poll timer (its running state is the on/off flag)
// and the track menu. Without a media control nothing plays.
class MusicPlayer : public QObject {
    Q_OBJECT
public:
    MusicPlayer(MusicWidgets widgets, platform::MediaControl* media, QObject* parent = nullptr);
    // The game folder the music folder lies in; empty until the settings name one.
    void set_game_path(const QString& game_path) { game_path_ = game_path; }
    const QString& game_path() const { return game_path_; }

    // Captions the track menu with the display names and selects the default track.
    void bgm_setup();
    QString bgm_path(int n) const;
    // Plays the current track and names it in track_label.
    void play_bgm();
    // Only the naming, for a start that comes a moment later.
    void show_track_name();
    void close_bgm();
    platform::TrackMode bgm_mode();

    // The double-click on track_label: stops the music when it is on, else plays and turns it on.
    void toggle();
    // The track menu's choice of track i; the poll's state is left alone.
    void choose_track(int i);
    // One tick of the poll timer.
    void poll();

    int bgm_no() const { return bgm_no_; }
    int bgm_tick() const { return bgm_tick_; }
    QTimer& poll_timer() const { return *poll_timer_; }
    QMenu& track_menu() const { return *track_menu_; }
    QAction* track_action(int i) const { return track_actions_.at(std::size_t(i)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw(double p);

    MusicWidgets w_;
    platform::MediaControl* media_;
    QString game_path_;
    int bgm_no_ = default_bgm;
    int bgm_tick_ = 0;
    QTimer* poll_timer_;
    QMenu* track_menu_;
    std::array<QAction*, bgm_count> track_actions_{};
};

} // namespace kalv
