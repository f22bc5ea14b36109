#pragma once
// The main window: lays out every element, runs the start-up and the shut-down, and owns
// the state that the rest of the program shares.

#include "actions.h"
#include "background.h"
#include "catalogue.h"
#include "desktop.h"
#include "music.h"
#include "viewer.h"

#include <QMargins>
#include <QPointer>
#include <QThread>
#include <QWidget>

class QApplication;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace kalv {

namespace platform {
class HttpClient;
class MediaControl;
class UrlOpener;
} // namespace platform

inline constexpr QLatin1String version_tag{"1.03"};
inline constexpr QLatin1String caption_prefix{"Kalvenmoor SS Tool v"};

// What the window needs from the outside world; tests hand in fakes and temporary folders.
struct Services {
    platform::MediaControl* media = nullptr;
    platform::HttpClient* http = nullptr;
    platform::UrlOpener* opener = nullptr;
    QString program_folder;
    QString service_host;
    // The settings file's game folder (read_game_path), read once by whoever makes the window.
    std::optional<QString> game_path;
    int cores = QThread::idealThreadCount(); // those the program may run on
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up. False when the program has to end without showing its window.
    bool load();
    // Shows the window centred on the screen with its frame.
    void show_centred();

    Catalogue& catalogue() { return *catalogue_; }
    ShotMenu& shot_menu() { return *shot_menu_; }
    // The game folder from the settings file; empty without one.
    const QString& game_path() const { return game_path_; }
    MusicPlayer& music() { return *music_; }
    // The viewer while it is open (or closed and waiting for its deletion), else nullptr.
    ViewerWindow* viewer() const { return viewer_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void centre_with_frame(QMargins frame);
    void build_layout();
    void connect_viewer_openers();
    void connect_shot_actions();

    Services services_;
    QString game_path_;
    // Asked as soon as the window's size is fixed: the window manager answers while it is built.
    std::optional<platform::FrameQuestion> frame_question_;

    PreviewPane* preview_;
    QLabel* count_label_;
    ShotList* shot_list_;
    QCheckBox* auto_reload_box_;
    QPushButton* website_button_;
    QPushButton* clap_button_;
    QPushButton* slideshow_button_;
    QFrame* progress_fill_;
    QFrame* progress_frame_;
    QLabel* track_label_;
    QLabel* percent_label_;
    Catalogue* catalogue_ = nullptr;
    ShotMenu* shot_menu_ = nullptr;

    void create_music_player();
    MusicPlayer* music_ = nullptr;
    // The version check, Clap and WebSite.
    void create_web_services();
    QPointer<ViewerWindow> viewer_; // made on demand, never owned by this window as a parent
    platform::Background<void> fonts_looked_up_; // done before the window goes
};

// The first item of the settings file beside the program: the game's folder, a relative one taken
// from the program's folder. Nothing when the file is missing or empty.
std::optional<QString> read_game_path(const QString& program_folder);

// The program's start-up, in its order. Made first in main: what can begin before the
// application object exists, which waits for its connection to the display, is started then
// (the font configuration, the settings file and the listing of the shot folder it names). run()
// then makes the real services and the window, gives the window its icon once it is up, and runs
// the event loop.
class Startup {
public:
    Startup();
    // `desktop_name` names the desktop entry the window belongs to.
    int run(QApplication& app, const QString& service_host, const QString& desktop_name);

private:
    QString program_folder_;
    std::optional<QString> game_path_;
};

} // namespace kalv
