#include "mainwindow.h"

#include "desktop.h"
#include "files.h"
#include "percent_label.h"
#include "small_controls_style.h"
#include "twips.h"
#include "web.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

// Resources of a static library have to be registered by hand.
static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}

namespace kalv {

namespace {

QRect twips_rect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

QFont gothic(qreal points, bool bold = false)
{
    return platform::gothic_font(points, bold);
}

QFont proportional_gothic(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
        QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(points);
    return font;
}

template <typename W> W* place(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// The window is white by design: every colour its texts are drawn with is set with it, so a dark
// desktop palette cannot put light text on the white.
QPalette light_palette()
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? QColor(109, 109, 109) : QColor(Qt::black);
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                 QPalette::Button, QPalette::Light, QPalette::Midlight})
            palette.setColor(group, role, Qt::white);
        for (const QPalette::ColorRole role :
            {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
            palette.setColor(group, role, text);
        palette.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        palette.setColor(group, QPalette::Dark, QColor(105, 105, 105));
        palette.setColor(group, QPalette::Shadow, QColor(64, 64, 64));
        palette.setColor(group, QPalette::Highlight, disabled ? QColor(204, 204, 204) : QColor(0, 120, 215));
        palette.setColor(group, QPalette::HighlightedText, disabled ? text : QColor(Qt::white));
    }
    return palette;
}

QPushButton* make_button(
    QWidget* parent, const char* name, const QString& text, QRect geometry, QStyle* style)
{
    auto* button = place(new QPushButton(text, parent), name, geometry);
    button->setFont(proportional_gothic(9));
    button->setStyle(style);
    return button;
}

} // namespace

MainWindow::MainWindow(Services services, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , services_(std::move(services))
{
    init_resources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString(caption_prefix));
    build_layout();
    create_music_player();
    create_web_services();
    connect_viewer_openers();
    connect_shot_actions();
}

MainWindow::~MainWindow()
{
    delete viewer_;
}

void MainWindow::build_layout()
{
    // Both gothics and their stand-ins are looked up, and the picture a folder of shots opens
    // with is decoded, while the widgets are made.
    fonts_looked_up_ = platform::warm_up_fallbacks(
        {gothic(12), proportional_gothic(9)}, QStringLiteral("スライドショー BGM 0123456789/:.%"));
    Placeholders placeholders{PlaceholderPicture(QStringLiteral(":/kalv/firstimage.png"), true),
        PlaceholderPicture(QStringLiteral(":/kalv/noimage.png"))};
    setFixedSize(px(15195), px(9015));
    // A window manager frames a resizable window differently: asked once the size is fixed.
    frame_question_.emplace(this);
    setPalette(light_palette());
    setAutoFillBackground(true);

    preview_ = place(new PreviewPane(this), "img_pre", twips_rect(0, 0, 12015, 9015));

    count_label_ = place(
        new QLabel(QStringLiteral("Total Shots:0"), this), "lbl_jpg", twips_rect(12120, 0, 3015, 255));
    count_label_->setFont(gothic(11.25, true));

    shot_list_ = place(new ShotList(this), "lst_jpg", twips_rect(12120, 240, 3015, 7260));
    shot_list_->setFont(gothic(12));

    auto_reload_box_ = place(
        new QCheckBox(QStringLiteral("Auto Reload"), this), "chk_f5", twips_rect(12120, 7560, 1215, 255));
    auto_reload_box_->setFont(proportional_gothic(8.25));
    auto_reload_box_->setToolTip(QStringLiteral("10秒間隔でリストを更新します"));
    auto* small_controls = new SmallControlsStyle(this);
    auto_reload_box_->setStyle(small_controls);

    website_button_ = make_button(
        this, "cmd_website", QStringLiteral("WebSite"), twips_rect(13680, 7560, 855, 255), small_controls);
    clap_button_ = make_button(
        this, "cmd_webclap", QStringLiteral("Clap"), twips_rect(14640, 7560, 495, 255), small_controls);
    slideshow_button_ = make_button(this, "cmd_sld", QStringLiteral("スライドショー"),
        twips_rect(12120, 7920, 3015, 615), small_controls);
    slideshow_button_->setFont(gothic(14.25));
    slideshow_button_->setToolTip(QStringLiteral("スライドショーを行えます"));
    slideshow_button_->setEnabled(false);

    // The music strip: the fill at the back, its frame over it, then the two texts.
    const QRect strip = twips_rect(12120, 8640, 3015, 255);
    progress_fill_ = place(new QFrame(this), "shp_move", strip);
    QPalette fill = progress_fill_->palette();
    fill.setColor(QPalette::Window, QColor(128, 255, 255));
    progress_fill_->setPalette(fill);
    progress_fill_->setAutoFillBackground(true);
    progress_frame_ = place(new QFrame(this), "shp_back", strip);
    progress_frame_->setFrameStyle(QFrame::Box | QFrame::Plain);
    progress_frame_->setLineWidth(1);
    track_label_ = place(new QLabel(QStringLiteral(" BGM:"), this), "lbl_bgm", strip);
    track_label_->setFont(proportional_gothic(9));
    track_label_->setToolTip(QStringLiteral("BGM/Wクリックで停止再生、右クリックで変更"));
    percent_label_ = place(
        new PercentLabel(QStringLiteral("100.0%"), this), "lbl_bgm_par", twips_rect(14520, 8760, 615, 135));
    percent_label_->setFont(gothic(8.25));
    percent_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette black = percent_label_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    percent_label_->setPalette(black);

    preview_->setFocusPolicy(Qt::NoFocus);
    setTabOrder(shot_list_, slideshow_button_);
    setTabOrder(slideshow_button_, auto_reload_box_);
    setTabOrder(auto_reload_box_, website_button_);
    setTabOrder(website_button_, clap_button_);

    catalogue_ = new Catalogue(
        {count_label_, shot_list_, auto_reload_box_, preview_, slideshow_button_, percent_label_},
        std::move(placeholders), services_.program_folder, this);
    shot_menu_ = new ShotMenu(*catalogue_, this);
}

void MainWindow::create_music_player()
{
    music_ = new MusicPlayer({track_label_, progress_frame_, progress_fill_}, services_.media, this);
    connect(music_, &MusicPlayer::percent_changed, catalogue_, &Catalogue::show_music_remaining);
}

void MainWindow::connect_shot_actions()
{
    const auto pop_up = [this](QPoint at) { pop_up_shot_menu(*shot_menu_, *catalogue_, at); };
    connect(shot_list_, &ShotList::right_pressed, this, pop_up);
    connect(shot_list_, &ShotList::menu_requested, this, pop_up);
    connect(preview_, &PreviewPane::right_pressed, this, pop_up);
    // The viewer's menu hands its choices on through this one, with the viewer for their boxes.
    connect(shot_menu_, &ShotMenu::copy_chosen, this,
        [this](const QString& shot, QWidget* over) { copy_shot(*catalogue_, shot, over); });
    connect(shot_menu_, &ShotMenu::delete_chosen, this,
        [this](const ShotToDelete& shot, QWidget* over) { delete_shot(*catalogue_, *shot, over); });
    // The Delete key asks about the loaded shot, as the menu's delete does.
    connect(shot_list_, &ShotList::delete_requested, this,
        [this] { delete_shot(*catalogue_, catalogue_->current().path, this); });
    connect(
        shot_list_, &ShotList::drag_requested, this, [this] { start_shot_drag(shot_list_, *catalogue_); });
    connect(preview_, &PreviewPane::drag_requested, this, [this] { start_shot_drag(preview_, *catalogue_); });
}

bool MainWindow::load()
{
    music_->set_up_tracks();
    const std::optional<QString>& item = services_.game_path;
    if (!item)
        return true; // a missing or empty settings file stops the start-up silently
    // The player is given its music folder, the catalogue the ScreenShot folder.
    game_path_ = *item;
    music_->set_music_folder(music_folder(game_path_));
    switch (catalogue_->open_game_folder(*item)) {
    case Catalogue::Opened::listed:
        break;
    case Catalogue::Opened::missing:
        platform::message_box(nullptr, platform::BoxKind::error, windowTitle(),
            QStringLiteral("インストール先フォルダが見つかりません。\nkalv_sst.iniの設定を変更してください"));
        return false;
    case Catalogue::Opened::unreadable:
        // There but unreadable: the start-up stops here without a word, the window as designed.
        return true;
    }
    setWindowTitle(QString(caption_prefix) + version_tag);
    // Setting up the music pipeline takes longer than drawing the window: the name shows with
    // the window and the track starts once it is up. On two cores the track's start slowed the
    // opening picture's decode, so the first Down waited: the track waits for that picture.
    music_->show_track_name();
    platform::hold_window_opening(this);
    connect(catalogue_, &Catalogue::opening_picture_in, this, [this] { platform::end_window_opening(this); });
    // With a core to spare the opening picture is decoded while the window is made, ready for the
    // first Down; on two its decode took a core from the window's making, so it starts as the first
    // paint begins: the drawing is the UI thread's alone, and the other core is free then.
    if (services_.cores > 2)
        catalogue_->decode_opening_picture();
    else
        platform::run_once_window_is_up(
            this, [this] { catalogue_->decode_opening_picture(); }, platform::WindowUp::painting);
    platform::run_once_window_is_up(
        this,
        [this] {
            // Unless the music was stopped meanwhile.
            if (music_->music_on())
                music_->play_track();
        },
        platform::WindowUp::opened);
    return true;
}

std::optional<QString> read_game_path(const QString& program_folder)
{
    std::optional<QString> item
        = platform::read_first_item(platform::join_path(program_folder, QStringLiteral("kalv_sst.ini")));
    // A relative folder is where the settings file says, beside the program, wherever it was started from.
    if (item && !item->isEmpty() && QDir::isRelativePath(*item))
        item = QDir::toNativeSeparators(QDir::cleanPath(program_folder + QLatin1Char('/') + *item));
    return item;
}

void MainWindow::show_centred()
{
    // Known before the window is shown, the frame lets it appear centred at once.
    const QMargins frame = frame_question_->answer();
    centre_with_frame(frame);
    show();
    if (!frame.isNull())
        return;
    // A window manager that does not tell beforehand frames the window after it is shown: once
    // its frame is known, centre the framed window. Without a frame it stays as it is, and once
    // moved by anyone else it is left where it was put.
    auto* wait = new QTimer(this);
    connect(wait, &QTimer::timeout, this, [this, wait, placed = geometry().topLeft(), tries = 100]() mutable {
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (frame.isNull() && geometry().topLeft() == placed && --tries > 0)
            return;
        if (!frame.isNull() && geometry().topLeft() == placed)
            centre_with_frame(frame);
        wait->deleteLater();
    });
    wait->start(10);
}

void MainWindow::centre_with_frame(QMargins frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect framed = QRect(QPoint(), size()).marginsAdded(frame);
    framed.moveCenter(screen->availableGeometry().center());
    setGeometry(QRect(framed.topLeft() + QPoint(frame.left(), frame.top()), size()));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    music_->close_track();
    event->accept();
    // Closing the main window ends the program at once, with the viewer if it is open.
    if (viewer_)
        viewer_->hide();
    QCoreApplication::quit();
}

void MainWindow::create_web_services()
{
    // Owned by the window, as its child.
    new WebServices(this, clap_button_, website_button_,
        {services_.http, services_.opener, services_.service_host, version_tag, services_.program_folder});
}

void MainWindow::connect_viewer_openers()
{
    const auto open_if_loaded = [this] {
        if (catalogue_->shot_loaded())
            open_viewer(viewer_, *catalogue_, *shot_menu_);
    };
    connect(preview_, &PreviewPane::double_clicked, this, open_if_loaded);
    connect(shot_list_, &ShotList::double_clicked, this, open_if_loaded);
    connect(shot_list_, &ShotList::open_requested, this, open_if_loaded);
    connect(shot_menu_->view_action, &QAction::triggered, this, [this] {
        // Shown as its file is now.
        catalogue_->select(catalogue_->current().index);
        open_viewer(viewer_, *catalogue_, *shot_menu_);
    });
    connect(slideshow_button_, &QPushButton::clicked, this,
        [this] { ask_interval_and_start(viewer_, *catalogue_, *shot_menu_, this); });
}

} // namespace kalv
