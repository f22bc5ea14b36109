#include "mainwindow.h"

#include "platform.h"
#include "web.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

// Resources of a static library have to be registered by hand.
static void init_resources()
{
    Q_INIT_RESOURCE(resources);
}

namespace kalv {

namespace {

// The layout is designed in twips: 15 to a pixel at 96 dpi. Qt scales logical pixels with the
// screen, so the layout scales with it.
constexpr int twips(int value)
{
    return value / 15;
}

QRect twips_rect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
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

// The percentage label is shorter than its font's line: centre the glyphs themselves, so the
// digits show whole inside the designed box.
class TightLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect ink = fontMetrics().tightBoundingRect(text());
        const int baseline = (height() - ink.height()) / 2 - ink.top();
        painter.drawText(width() - ink.right() - 2, baseline, text());
    }
};

template <typename W> W* place(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

void make_white(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPushButton* make_button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* button = place(new QPushButton(text, parent), name, geometry);
    button->setFont(proportional_gothic(9));
    make_white(button);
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
    setWindowTitle(QString(designed_caption));
    build_layout();
    wire_music();
    wire_web();
    wire_viewer();
    wire_actions();
}

MainWindow::~MainWindow()
{
    delete form2_;
}

void MainWindow::build_layout()
{
    setFixedSize(twips(15195), twips(9015));
    make_white(this);

    img_pre_ = place(new PreviewPane(this), "img_pre", twips_rect(0, 0, 12015, 9015));

    lbl_jpg_ = place(
        new QLabel(QStringLiteral("Total Shots:0"), this), "lbl_jpg", twips_rect(12120, 0, 3015, 255));
    lbl_jpg_->setFont(gothic(11.25, true));

    lst_jpg_ = place(new ShotList(this), "lst_jpg", twips_rect(12120, 240, 3015, 7260));
    lst_jpg_->setFont(gothic(12));

    chk_f5_ = place(
        new QCheckBox(QStringLiteral("Auto Reload"), this), "chk_f5", twips_rect(12120, 7560, 1215, 255));
    chk_f5_->setFont(proportional_gothic(8.25));
    chk_f5_->setToolTip(QStringLiteral("10秒間隔でリストを更新します"));
    chk_f5_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; background: white; }"));

    cmd_website_
        = make_button(this, "cmd_website", QStringLiteral("WebSite"), twips_rect(13680, 7560, 855, 255));
    cmd_webclap_
        = make_button(this, "cmd_webclap", QStringLiteral("Clap"), twips_rect(14640, 7560, 495, 255));
    cmd_sld_
        = make_button(this, "cmd_sld", QStringLiteral("スライドショー"), twips_rect(12120, 7920, 3015, 615));
    cmd_sld_->setFont(gothic(14.25));
    cmd_sld_->setToolTip(QStringLiteral("スライドショーを行えます"));
    cmd_sld_->setEnabled(false);

    // The music strip: the fill at the back, its frame over it, then the two texts.
    const QRect strip = twips_rect(12120, 8640, 3015, 255);
    shp_move_ = place(new QFrame(this), "shp_move", strip);
    QPalette fill = shp_move_->palette();
    fill.setColor(QPalette::Window, QColor(128, 255, 255));
    shp_move_->setPalette(fill);
    shp_move_->setAutoFillBackground(true);
    shp_back_ = place(new QFrame(this), "shp_back", strip);
    shp_back_->setFrameStyle(QFrame::Box | QFrame::Plain);
    shp_back_->setLineWidth(1);
    lbl_bgm_ = place(new QLabel(QStringLiteral(" BGM:"), this), "lbl_bgm", strip);
    lbl_bgm_->setFont(proportional_gothic(9));
    lbl_bgm_->setToolTip(QStringLiteral("BGM/Wクリックで停止再生、右クリックで変更"));
    lbl_bgm_par_ = place(
        new TightLabel(QStringLiteral("100.0%"), this), "lbl_bgm_par", twips_rect(14520, 8760, 615, 135));
    lbl_bgm_par_->setFont(gothic(8.25));
    lbl_bgm_par_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette black = lbl_bgm_par_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lbl_bgm_par_->setPalette(black);

    img_pre_->setFocusPolicy(Qt::NoFocus);
    setTabOrder(lst_jpg_, cmd_sld_);
    setTabOrder(cmd_sld_, chk_f5_);
    setTabOrder(chk_f5_, cmd_website_);
    setTabOrder(cmd_website_, cmd_webclap_);

    const Placeholders placeholders{
        QImage(QStringLiteral(":/kalv/firstimage.png")), QImage(QStringLiteral(":/kalv/noimage.png"))};
    catalogue_ = new Catalogue({lbl_jpg_, lst_jpg_, chk_f5_, img_pre_, cmd_sld_, lbl_bgm_par_}, placeholders,
        services_.program_folder, this);
    m_rightclick_ = new ShotMenu(this);
}

void MainWindow::wire_music()
{
    music_
        = new MusicPlayer({lbl_bgm_, shp_back_, shp_move_, lbl_bgm_par_}, services_.media, game_path_, this);
}

void MainWindow::wire_actions()
{
    const auto pop_up = [this](QPoint at) { pop_up_shot_menu(*m_rightclick_, *catalogue_, at); };
    connect(lst_jpg_, &ShotList::right_pressed, this, pop_up);
    connect(img_pre_, &PreviewPane::right_pressed, this, pop_up);
    connect(m_rightclick_->m_right_copy, &QAction::triggered, this,
        [this] { copy_current_shot(*catalogue_, services_.program_folder, this); });
    connect(m_rightclick_->m_right_delete, &QAction::triggered, this,
        [this] { delete_current_shot(*catalogue_, this); });
    connect(lst_jpg_, &ShotList::drag_requested, this, [this] { start_shot_drag(lst_jpg_, *catalogue_); });
    connect(img_pre_, &PreviewPane::drag_requested, this, [this] { start_shot_drag(img_pre_, *catalogue_); });
}

bool MainWindow::load()
{
    music_->bgm_setup();
    const std::optional<QString> item = platform::read_first_item(
        platform::join_path(services_.program_folder, QStringLiteral("kalv_sst.ini")));
    if (!item)
        return true; // a missing or empty settings file stops the start-up silently
    game_path_ = *item;
    if (!catalogue_->open_game_folder(game_path_)) {
        platform::message_box(nullptr, platform::MessageStyle::Stop, windowTitle(),
            QStringLiteral("インストール先フォルダが見つかりません。\nkalv_sst.iniの設定を変更してください"));
        return false;
    }
    setWindowTitle(QString(designed_caption) + version_tag);
    music_->play_bgm();
    catalogue_->clear_preview_tag();
    return true;
}

void MainWindow::show_centred()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    music_->close_bgm();
    event->accept();
    // Closing the main window ends the program at once, with the viewer if it is open.
    if (form2_)
        form2_->hide();
    QCoreApplication::quit();
}

void MainWindow::wire_web()
{
    // Owned by the window, as its child.
    new WebServices(this, cmd_webclap_, cmd_website_,
        {services_.http, services_.opener, services_.service_host, version_tag, services_.program_folder});
}

void MainWindow::wire_viewer()
{
    const auto open_if_loaded = [this] {
        if (catalogue_->shot_loaded())
            open_viewer(form2_, *catalogue_, *m_rightclick_);
    };
    connect(img_pre_, &PreviewPane::double_clicked, this, open_if_loaded);
    connect(lst_jpg_, &ShotList::double_clicked, this, open_if_loaded);
    connect(m_rightclick_->m_right_view, &QAction::triggered, this, [this] {
        catalogue_->load_preview();
        open_viewer(form2_, *catalogue_, *m_rightclick_);
    });
    connect(cmd_sld_, &QPushButton::clicked, this,
        [this] { cmd_sld_click(form2_, *catalogue_, *m_rightclick_, this); });
}

} // namespace kalv
