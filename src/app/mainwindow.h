#pragma once
// Form1, the main window: lays out every element, runs the start-up and the shut-down, and owns
// the state that the rest of the program shares.

#include "actions.h"
#include "catalogue.h"
#include "music.h"
#include "viewer.h"

#include <QPointer>
#include <QWidget>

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
inline constexpr QLatin1String designed_caption{"Kalvenmoor SS Tool v"};

// What the window needs from the outside world; tests hand in fakes and temporary folders.
struct Services {
    platform::MediaControl* media = nullptr;
    platform::HttpClient* http = nullptr;
    platform::UrlOpener* opener = nullptr;
    QString program_folder;
    QString service_host;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up. False when the program has to end without showing its window.
    bool load();
    void show_centred();

    Catalogue& catalogue() { return *catalogue_; }
    ShotMenu& shot_menu() { return *m_rightclick_; }
    const QString& game_path() const { return game_path_; }
    MusicPlayer& music() { return *music_; }
    // The viewer while it is open (or closed and waiting for its deletion), else nullptr.
    Form2* viewer() const { return form2_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_layout();
    void wire_viewer();
    void wire_actions();

    Services services_;
    QString game_path_;

    PreviewPane* img_pre_;
    QLabel* lbl_jpg_;
    ShotList* lst_jpg_;
    QCheckBox* chk_f5_;
    QPushButton* cmd_website_;
    QPushButton* cmd_webclap_;
    QPushButton* cmd_sld_;
    QFrame* shp_move_;
    QFrame* shp_back_;
    QLabel* lbl_bgm_;
    QLabel* lbl_bgm_par_;
    Catalogue* catalogue_ = nullptr;
    ShotMenu* m_rightclick_ = nullptr;

    void wire_music();
    MusicPlayer* music_ = nullptr;
    // Web services: tmr_ver's version check, Clap and WebSite.
    void wire_web();
    QPointer<Form2> form2_; // made on demand, never owned by this window as a parent
};

} // namespace kalv
