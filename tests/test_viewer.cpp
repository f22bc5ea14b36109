#include "decode_gate.h"
#include "slideshow_answers.h"
#include "viewer.h"
#include "window.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

using namespace kalv;
using test::caption_of;
using test::double_click;
using test::GameFixture;

namespace {

// Every shot has a size of its own, so the window's size tells which one it shows.
QSize shot_size(int i)
{
    return {160 + 40 * i, 120 + 20 * i};
}

// What the viewer is opened by.
enum class Opener { PreviewDoubleClick, ListDoubleClick, ViewItem };

// Which menu is open, and what moves the preview on while it is.
enum class MenuRace { ViewerSlideshowTick, ViewerAutoReload, MainAutoReload };

// What happens between opening the viewer and popping its menu up.
enum class Change { None, Step, OtherSelected, Reloaded, FolderSwitched };

// A game folder whose shots each have a size and colour of their own.
struct SizedShots {
    explicit SizedShots(int shots)
        : game(shots)
    {
        for (int i = 0; i < shots; ++i)
            test::write_jpeg(game.shot(i), shot_size(i), QColor::fromHsv(i * 50 % 360, 200, 220));
    }
    GameFixture game;
};

// The real main window on a game folder of its own.
class Session : private SizedShots, public test::StartedWindow {
public:
    explicit Session(int shots)
        : SizedShots(shots)
        , StartedWindow(game)
    {
    }

    using SizedShots::game;
    QPushButton& slideshow_button() const { return *child<QPushButton>("cmd_sld"); }

    // Selects `entry` and double-clicks the preview; none when the viewer does not come up. It
    // comes up once its picture is drawn, after the double-click when the decode is slow.
    ViewerWindow* open_on(int entry) const
    {
        list().set_selected_index(entry);
        double_click(&preview(), {100, 100});
        if (!QTest::qWaitFor([this] { return viewer() != nullptr && viewer()->isVisible(); }))
            return nullptr;
        return viewer();
    }
};

// The viewer shows the previewed shot: its very picture at its own size, and the overlay.
void verify_shows_preview(const Session& s, QSize size)
{
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    const QImage& shown = viewer->full_picture()->picture();
    QCOMPARE(shown.size(), size);
    QCOMPARE(viewer->size(), size);
    QCOMPARE(viewer->full_picture()->geometry(), QRect(QPoint(0, 0), size));
    // One decoded picture, shared with the preview: no copy, no second decode.
    QCOMPARE(shown.cacheKey(), s.preview().picture().cacheKey());
    QCOMPARE(shown.constBits(), s.preview().picture().constBits());
    const int index = s.list().selected_index();
    QCOMPARE(viewer->info_label(0)->text(), overlay_text(index, s.list().count(), s.catalogue().caption()));
    QCOMPARE(viewer->info_label(1)->text(), viewer->info_label(0)->text());
    // Window switchers and task lists name the viewer by the shot it shows.
    QVERIFY(!viewer->windowTitle().isEmpty());
    QVERIFY2(
        s.catalogue().caption().endsWith(" - " + viewer->windowTitle()), qPrintable(viewer->windowTitle()));
}

// Answers the slideshow's input box: `typed` replaces the default unless it is null; a null
// `typed` with `cancel` presses Cancel.
struct SeenInput {
    QString title;
    QString prompt;
    QString offered;
    bool seen = false;
};

std::unique_ptr<test::ModalAnswerer> answer_input(SeenInput& seen, const QString& typed, bool cancel)
{
    return std::make_unique<test::ModalAnswerer>([&seen, typed, cancel](QWidget* widget) {
        auto* dialog = qobject_cast<QInputDialog*>(widget);
        if (dialog == nullptr)
            return false;
        auto* edit = dialog->findChild<QLineEdit*>();
        if (edit == nullptr)
            return false;
        seen = {dialog->windowTitle(), dialog->labelText(), edit->text(), true};
        if (cancel) {
            QTest::keyClick(edit, Qt::Key_Escape);
            return true;
        }
        if (!typed.isNull()) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            // Keys can type only ASCII; other text comes whole, as from an input method.
            if (std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x80; }))
                QTest::keyClicks(edit, typed);
            else
                edit->insert(typed);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    });
}

// Clicks the slideshow button, answers its question with `typed` (or cancels it) and any message
// box after it with OK; false when the question never came.
bool ask_slideshow(Session& s, const QString& typed, bool cancel, SeenInput& input, test::SeenBox& box)
{
    auto input_answer = answer_input(input, typed, cancel);
    auto box_answer = test::answer_message_box(box, QMessageBox::Ok);
    QTest::mouseClick(&s.slideshow_button(), Qt::LeftButton);
    return input_answer->answered();
}

void right_click(ViewerWindow* viewer, QPoint at)
{
    QTest::mouseClick(viewer->windowHandle(), Qt::RightButton, {}, at);
}

void choose(QMenu* menu, QAction* action)
{
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT
private slots:
    void openers_data();
    void openers();
    void open_again_only_raises();
    void first_corner_on_screen_data();
    void first_corner_on_screen();
    void larger_shot_drawn_as_it_comes_into_sight();
    void only_what_is_on_the_screen_drawn_data();
    void only_what_is_on_the_screen_drawn();
    void step_drawn_before_the_event_loop_runs();
    void replaced_picture_freed_once_off_the_ui_thread();
    void overlay_labels();
    void overlay_fits_the_viewer_data();
    void overlay_fits_the_viewer();
    void keys_data();
    void keys();
    void auto_repeat_steps_each_time();
    void steps_after_folder_switch();
    void reload_of_the_shot_on_screen_data();
    void reload_of_the_shot_on_screen();
    void preview_painted_only_when_seen_data();
    void preview_painted_only_when_seen();
    void overlay_states();
    void info_toggle_without_current_shot();
    void menu_variant_data();
    void menu_variant();
    void copy_delete_only_for_shown_shot_data();
    void copy_delete_only_for_shown_shot();
    void preview_moves_while_menu_open();
    void menu_keeps_to_its_shot_data();
    void menu_keeps_to_its_shot();
    void boxes_over_the_viewer_data();
    void boxes_over_the_viewer();
    void delete_from_viewer_data();
    void delete_from_viewer();
    void slideshow_answers_data();
    void slideshow_answers();
    void typed_slideshow_answer_data();
    void typed_slideshow_answer();
    void slideshow_retimed();
    void closing_mid_show();
    void main_window_close_takes_viewer();
};

void ViewerTest::openers_data()
{
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<int>("entry"); // selected first; -1 leaves the placeholder
    QTest::addColumn<bool>("opens");
    QTest::newRow("double-click on the preview") << Opener::PreviewDoubleClick << 1 << true;
    QTest::newRow("double-click on a list entry") << Opener::ListDoubleClick << 2 << true;
    QTest::newRow("view item of the menu") << Opener::ViewItem << 1 << true;
    QTest::newRow("preview with a placeholder") << Opener::PreviewDoubleClick << -1 << false;
    QTest::newRow("list below its entries with a placeholder") << Opener::ListDoubleClick << -1 << false;
}

void ViewerTest::openers()
{
    QFETCH(Opener, opener);
    QFETCH(int, entry);
    QFETCH(bool, opens);
    Session s(3);
    QVERIFY(s.loaded);
    QSize expected = shot_size(std::max(entry, 0));
    switch (opener) {
    case Opener::PreviewDoubleClick:
        s.list().set_selected_index(entry);
        double_click(&s.preview(), {400, 300});
        break;
    case Opener::ListDoubleClick: {
        const QRect row = s.list().visualRect(s.list().model()->index(entry, 0));
        double_click(s.list().viewport(), entry >= 0 ? row.center() : QPoint(20, 400));
        break;
    }
    case Opener::ViewItem:
        s.list().set_selected_index(entry);
        // The view item loads the preview anew before it opens: a shot changed on disk shows so.
        expected = {1200, 900}; // larger than the screen, still at its own size
        test::write_jpeg(s.game.shot(entry), expected);
        s.menu().view_action->trigger();
        break;
    }
    if (!opens) {
        QVERIFY(s.viewer() == nullptr);
        return;
    }
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    QCOMPARE(s.list().selected_index(), entry);
    verify_shows_preview(s, expected);
    QVERIFY(viewer->isWindow());
    QVERIFY(viewer->parentWidget() == nullptr);
    QVERIFY(viewer->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(viewer->windowModality(), Qt::NonModal);
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(viewer->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(viewer->isVisible());
    const QRect area = viewer->screen()->availableGeometry();
    if (area.width() >= expected.width() && area.height() >= expected.height())
        QVERIFY2((viewer->geometry().center() - area.center()).manhattanLength() <= 1, "not centred");
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    QVERIFY(s.window->isEnabled()); // not modal: the main window stays usable
    QVERIFY(viewer->overlay_shown());
    QVERIFY(viewer->menu().info_action->isChecked());
    QVERIFY(viewer->info_timer()->isActive());
    QVERIFY(!viewer->slideshow_timer()->isActive());
    QCOMPARE(viewer->slideshow_timer()->interval(), 0);
}

void ViewerTest::open_again_only_raises()
{
    Session s(3);
    QPointer<ViewerWindow> first = s.open_on(1);
    QVERIFY(first);
    const QPoint place(5, 7);
    first->move(place);
    first->info_label(0)->hide();
    s.list().set_selected_index(2);
    double_click(&s.preview(), {100, 100});
    QCOMPARE(s.viewer(), first.data());
    QCOMPARE(first->size(), shot_size(1)); // not redrawn: it keeps what it showed
    QCOMPARE(first->pos(), place);
    QVERIFY(!first->overlay_shown());
    QVERIFY(QTest::qWaitForWindowActive(first));

    double_click(first->full_picture(), {10, 10});
    QVERIFY(first.isNull() || (first->closed() && !first->isVisible()));
    QTRY_VERIFY(first.isNull());
    QVERIFY(s.viewer() == nullptr);
    double_click(&s.preview(), {100, 100});
    QVERIFY(s.viewer() != nullptr);
    verify_shows_preview(s, shot_size(2));
}

void ViewerTest::first_corner_on_screen_data()
{
    // On the 800 x 800 screen of the tests.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<bool>("slow");
    QTest::newRow("smaller: centred") << QSize(400, 300) << QPoint(200, 250) << false;
    QTest::newRow("as large as the screen") << QSize(800, 800) << QPoint(0, 0) << false;
    QTest::newRow("larger: at the top-left") << QSize(2000, 1400) << QPoint(0, 0) << false;
    QTest::newRow("wider: at the left, centred down") << QSize(1000, 400) << QPoint(0, 200) << false;
    QTest::newRow("taller: at the top, centred across") << QSize(600, 900) << QPoint(100, 0) << false;
    QTest::newRow("smaller, decoded slowly") << QSize(400, 300) << QPoint(200, 250) << true;
    QTest::newRow("larger, decoded slowly") << QSize(2000, 1400) << QPoint(0, 0) << true;
}

void ViewerTest::first_corner_on_screen()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, corner);
    QFETCH(bool, slow);
    Session s(2);
    test::write_jpeg(s.game.shot(0), size);
    // A decode slower than the viewer waits for: it comes up once its picture is drawn.
    test::DecodeGate gate;
    QTimer slow_disk;
    slow_disk.setSingleShot(true);
    QObject::connect(&slow_disk, &QTimer::timeout, [&gate] { gate.release_all(); });
    if (slow) {
        gate.hold(s.game.shot(0));
        slow_disk.start(150);
    }
    ViewerWindow* viewer = s.open_on(0);
    QVERIFY(viewer != nullptr);
    const QRect area = viewer->screen()->availableGeometry();
    QCOMPARE(area, QRect(0, 0, 800, 800));
    verify_shows_preview(s, size); // never scaled to fit
    QCOMPARE(viewer->pos(), corner);
    // The overlay stays in sight, and a step to a smaller shot keeps the corner.
    QVERIFY(area.contains(viewer->mapToGlobal(viewer->info_label(0)->geometry().topLeft())));
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    verify_shows_preview(s, shot_size(1));
    QCOMPARE(viewer->pos(), corner);
}

// What the window system has of the viewer at `at` (the window's coordinates).
QColor drawn_at(ViewerWindow* viewer, QPoint at)
{
    return viewer->screen()->grabWindow(viewer->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool is_blue(const QColor& colour)
{
    return colour.blue() > 150 && colour.red() < 100 && colour.green() < 100;
}

// What a widget was asked to paint.
class PaintedArea final : public QObject {
public:
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    QRegion area;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            area += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// Two shots larger than the 800 x 800 screen, red then blue; the viewer shown on the red one.
ViewerWindow* open_on_large_red_shot(Session& s)
{
    test::write_jpeg(s.game.shot(0), {1600, 1200}, Qt::red);
    test::write_jpeg(s.game.shot(1), {1600, 1200}, Qt::blue);
    ViewerWindow* viewer = s.open_on(0);
    return viewer != nullptr && QTest::qWaitForWindowExposed(viewer) ? viewer : nullptr;
}

void ViewerTest::larger_shot_drawn_as_it_comes_into_sight()
{
    // Only the part of the shot on the screen is drawn at a step.
    Session s(2);
    ViewerWindow* viewer = open_on_large_red_shot(s);
    QVERIFY(viewer != nullptr);
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QTRY_VERIFY(is_blue(drawn_at(viewer, {400, 600})));
    // Moved so that what lay off the screen is on it: drawn with the shot now shown. It was never
    // drawn before, so what the window system has there is anything until then.
    PaintedArea painted(viewer->full_picture());
    viewer->move(-800, -400);
    QTRY_VERIFY(QRegion(800, 400, 800, 800).subtracted(painted.area).isEmpty());
    QVERIFY2(is_blue(drawn_at(viewer, {1200, 800})), qPrintable(drawn_at(viewer, {1200, 800}).name()));
    QVERIFY(is_blue(drawn_at(viewer, {1500, 1100})));
}

void ViewerTest::only_what_is_on_the_screen_drawn_data()
{
    QTest::addColumn<bool>("decoded");
    QTest::newRow("its picture") << true;
    QTest::newRow("the preview's picture while it is decoded") << false;
}

void ViewerTest::only_what_is_on_the_screen_drawn()
{
    // Asked to draw the whole of a shot larger than the 800 x 800 screen, as Qt asks when it
    // shows or resizes the window, the viewer draws only the part on the screen into the window's
    // backing store.
    QFETCH(bool, decoded);
    Session s(2);
    test::write_jpeg(s.game.shot(0), {1600, 1200}, Qt::red);
    s.list().set_selected_index(0);
    QTRY_VERIFY(s.catalogue().preview_shows_loaded_shot());
    test::DecodeGate gate;
    if (!decoded)
        gate.hold(s.game.shot(0));
    ViewerWindow* viewer = s.open_on(0);
    QVERIFY(viewer != nullptr && QTest::qWaitForWindowExposed(viewer));
    QCOMPARE(viewer->full_picture()->picture().isNull(), !decoded);
    auto* store = dynamic_cast<QImage*>(viewer->backingStore()->paintDevice());
    QVERIFY(store != nullptr);
    QCOMPARE(store->size(), QSize(1600, 1200));
    store->fill(Qt::green);
    viewer->full_picture()->repaint();
    const QImage& drawn = *store;
    const auto red = [&drawn](QPoint at) {
        const QColor c = drawn.pixelColor(at);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    QVERIFY(red({400, 700}));
    QVERIFY(red({790, 790}));
    for (const QPoint at : {QPoint(810, 10), QPoint(10, 810), QPoint(1590, 1190)})
        QCOMPARE(drawn.pixelColor(at), QColor(Qt::green));
}

// Records the overlay text each time the label paints.
class PaintedTexts final : public QObject {
public:
    explicit PaintedTexts(QLabel* label)
        : label_(label)
    {
        label->installEventFilter(this);
    }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << label_->text();
        return false;
    }

private:
    QLabel* label_;
};

void ViewerTest::step_drawn_before_the_event_loop_runs()
{
    // The step's frame, the next shot with its overlay, is out before the main window's own
    // repaint (the list, the preview) that the event loop would deliver first.
    Session s(2);
    ViewerWindow* viewer = open_on_large_red_shot(s);
    QVERIFY(viewer != nullptr);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    PaintedTexts painted(viewer->info_label(0));
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QVERIFY(is_blue(drawn_at(viewer, {400, 600})));
    QCOMPARE(painted.texts, QStringList{overlay_text(1, 2, s.catalogue().caption())});
}

void ViewerTest::replaced_picture_freed_once_off_the_ui_thread()
{
    // Pictures whose buffers tell when and where they are freed.
    struct Freed {
        std::atomic<int> count = 0;
        std::atomic<QThread*> thread = nullptr;
    };
    const auto picture = [](Freed& freed) {
        constexpr int side = 64;
        auto* bits = new uchar[side * side * 4]();
        return QImage(
            bits, side, side, side * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* freed = static_cast<std::pair<Freed*, uchar*>*>(info);
                delete[] freed->second;
                freed->first->thread = QThread::currentThread();
                ++freed->first->count;
                delete freed;
            },
            new std::pair<Freed*, uchar*>(&freed, bits));
    };
    Freed first;
    Freed second;
    Freed third;
    FullPicture full;
    full.set_picture(picture(first));
    full.set_picture(picture(second));
    QTRY_COMPARE(first.count, 1);
    QVERIFY(first.thread != QThread::currentThread());
    // Still held elsewhere (the preview shares it): only that holder frees it, once.
    QImage shared = full.picture();
    full.set_picture(picture(third));
    QTest::qWait(50);
    QCOMPARE(second.count, 0);
    shared = QImage();
    QCOMPARE(second.count, 1);
    // The one on screen stays until it is replaced.
    QCOMPARE(third.count, 0);
    QVERIFY(!full.picture().isNull());
    // On the screen, the one replaced goes once the new one is drawn, once, off the UI thread.
    Freed drawn_over;
    Freed drawing;
    FullPicture shown;
    shown.set_picture(picture(drawn_over));
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    shown.set_picture(picture(drawing));
    QTRY_COMPARE(drawn_over.count, 1);
    QVERIFY(drawn_over.thread != QThread::currentThread());
    QTest::qWait(50);
    QCOMPARE(drawn_over.count, 1);
    QCOMPARE(drawing.count, 0);
}

void ViewerTest::overlay_labels()
{
    Session s(2);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    QLabel* text = viewer->info_label(0);
    QLabel* shadow = viewer->info_label(1);
    QCOMPARE(text->objectName(), QStringLiteral("lbl_info_0"));
    QCOMPARE(shadow->objectName(), QStringLiteral("lbl_info_1"));
    QCOMPARE(text->text(), "[2/2] " + caption_of(1, test::shot_name(1)).mid(5));
    QCOMPARE(text->pos(), QPoint(8, 8));
    QCOMPARE(shadow->pos(), text->pos() + QPoint(1, 1));
    QCOMPARE(text->size(), text->sizeHint());
    QCOMPARE(shadow->size(), shadow->sizeHint());
    QCOMPARE(text->palette().color(QPalette::WindowText), QColor(255, 128, 0));
    QCOMPARE(shadow->palette().color(QPalette::WindowText), QColor(Qt::white));
    for (QLabel* label : {text, shadow}) {
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSizeF(), 20.25);
        QVERIFY(!label->autoFillBackground());
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(viewer->full_picture()->focusPolicy(), Qt::NoFocus);
    // Stacked from the back: the picture, the white shadow, the orange text.
    const QObjectList& order = viewer->children();
    QVERIFY(order.indexOf(viewer->full_picture()) < order.indexOf(shadow));
    QVERIFY(order.indexOf(shadow) < order.indexOf(text));
}

void ViewerTest::overlay_fits_the_viewer_data()
{
    // Run at the screen scales desktops use too (QT_SCALE_FACTOR), which shrink the room a shot's
    // pixels give the text.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("name");
    const QString usual = test::shot_name(0);
    const QString long_name = QStringLiteral("kalvshot090610_120000 copy of the evening by the harbour.jpg");
    for (const QSize size : {QSize(1024, 768), QSize(641, 481), QSize(400, 300), QSize(300, 400)}) {
        const QByteArray row = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow(row + ", the game's name") << size << usual;
        QTest::newRow(row + ", a long name") << size << long_name;
    }
}

void ViewerTest::overlay_fits_the_viewer()
{
    QFETCH(QSize, size);
    QFETCH(QString, name);
    GameFixture game;
    test::write_jpeg(game.shots() + QLatin1Char('/') + name, size);
    test::StartedWindow s(game);
    s.list().set_selected_index(0);
    double_click(&s.preview(), {100, 100});
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    const QString text = viewer->info_label(0)->text();
    QCOMPARE(text, overlay_text(0, 1, s.catalogue().caption()));
    // "[1/1] 09/06/10 12:00:00 - name": the position, the date and the time, each drawn whole.
    const QStringList words = text.section(QStringLiteral(" - "), 0, 0).split(QLatin1Char(' '));
    QCOMPARE(words.size(), 3);
    for (OverlayLabel* label : {viewer->info_label(0), viewer->info_label(1)}) {
        const QString lines = label->lines();
        QVERIFY2(viewer->rect().contains(label->geometry()),
            qPrintable(QStringLiteral("%1 in %2 x %3: %4")
                           .arg(label->objectName())
                           .arg(label->geometry().right())
                           .arg(viewer->width())
                           .arg(lines)));
        QCOMPARE(label->size(), label->sizeHint());
        const QStringList drawn = lines.split(QLatin1Char('\n'));
        for (const QString& word : words) {
            const auto whole_in
                = [&word](const QString& line) { return line.split(QLatin1Char(' ')).contains(word); };
            QVERIFY2(std::any_of(drawn.begin(), drawn.end(), whole_in),
                qPrintable(word + QStringLiteral(" not whole in: ") + lines));
        }
        // All of it where there is room; otherwise the end of the name still shows.
        if (label->fontMetrics().horizontalAdvance(text) + 2 * label->x() <= viewer->width())
            QCOMPARE(lines, text);
        else
            QVERIFY2(lines.endsWith(QStringLiteral("jpg")), qPrintable(lines));
    }
    QCOMPARE(viewer->info_label(1)->lines(), viewer->info_label(0)->lines());
}

void ViewerTest::keys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to"); // -1: nothing changes
    QTest::newRow("right") << 1 << int(Qt::Key_Right) << 0 << 2;
    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 0 << 2;
    QTest::newRow("left") << 2 << int(Qt::Key_Left) << 0 << 1;
    QTest::newRow("up") << 2 << int(Qt::Key_Up) << 0 << 1;
    QTest::newRow("shift and ctrl are not looked at")
        << 0 << int(Qt::Key_Right) << int(Qt::ShiftModifier | Qt::ControlModifier) << 1;
    QTest::newRow("right at the last entry") << 3 << int(Qt::Key_Right) << 0 << -1;
    QTest::newRow("down at the last entry") << 3 << int(Qt::Key_Down) << 0 << -1;
    QTest::newRow("left at the first entry") << 0 << int(Qt::Key_Left) << 0 << -1;
    QTest::newRow("up at the first entry") << 0 << int(Qt::Key_Up) << 0 << -1;
    QTest::newRow("another key") << 1 << int(Qt::Key_Space) << 0 << -1;
    QTest::newRow("escape") << 1 << int(Qt::Key_Escape) << 0 << -1;
}

void ViewerTest::keys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    Session s(4);
    ViewerWindow* viewer = s.open_on(from);
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    const QPoint corner(20, 30);
    viewer->move(corner);
    // From the hidden overlay, so any drawing at all would show.
    viewer->toggle_info();
    QVERIFY(!viewer->overlay_shown());
    const qint64 shown_before = viewer->full_picture()->picture().cacheKey();

    QTest::keyClick(viewer->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(s.viewer() == viewer);
    if (to < 0) {
        QCOMPARE(s.list().selected_index(), from);
        QCOMPARE(viewer->full_picture()->picture().cacheKey(), shown_before);
        QVERIFY(!viewer->overlay_shown());
        QVERIFY(!viewer->info_timer()->isActive());
        QVERIFY(!viewer->menu().info_action->isChecked());
        return;
    }
    QCOMPARE(s.list().selected_index(), to);
    QCOMPARE(s.catalogue().caption(), caption_of(to, test::shot_name(to)));
    verify_shows_preview(s, shot_size(to));
    QCOMPARE(viewer->pos(), corner); // resized about its top-left corner
    QVERIFY(viewer->overlay_shown());
    QVERIFY(viewer->info_timer()->isActive());
    QVERIFY(viewer->menu().info_action->isChecked());
}

void ViewerTest::auto_repeat_steps_each_time()
{
    Session s(5);
    ViewerWindow* viewer = s.open_on(0);
    QVERIFY(viewer != nullptr);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(viewer, &repeat);
    }
    QCOMPARE(s.list().selected_index(), 3);
    verify_shows_preview(s, shot_size(3));
}

void ViewerTest::reload_of_the_shot_on_screen_data()
{
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<bool>("time_put_back"); // the same length and modification time as before
    QTest::newRow("file unchanged") << false << false;
    QTest::newRow("file rewritten") << true << false;
    QTest::newRow("file rewritten in place, its time put back") << true << true;
}

void ViewerTest::reload_of_the_shot_on_screen()
{
    QFETCH(bool, rewritten);
    QFETCH(bool, time_put_back);
    Session s(3);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    const qint64 before = viewer->full_picture()->picture().cacheKey();
    const QSize size = !rewritten ? shot_size(1) : time_put_back ? QSize(40, 30) : QSize(333, 222);
    if (time_put_back) {
        test::rewrite_keeping_size_and_time(s.game.shot(1), size, Qt::darkGreen);
    } else if (rewritten) {
        QTest::qWait(20);
        test::write_jpeg(s.game.shot(1), size, Qt::darkGreen);
    }
    s.catalogue().reload();
    // Unchanged, nothing is decoded again; rewritten, both show what the file holds now, once
    // it is decoded.
    QTRY_COMPARE(viewer->full_picture()->picture().cacheKey() == before, !rewritten);
    verify_shows_preview(s, size);
    QVERIFY(viewer->shows_current_shot());
}

void ViewerTest::preview_painted_only_when_seen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("covered");
    QTest::newRow("a viewer over the whole preview") << QSize(1400, 1000) << true;
    QTest::newRow("a viewer leaving it in sight") << QSize(200, 150) << false;
}

void ViewerTest::preview_painted_only_when_seen()
{
    QFETCH(QSize, size);
    QFETCH(bool, covered);
    GameFixture game(4, size);
    test::StartedWindow s(game);
    s.list().set_selected_index(0);
    double_click(&s.preview());
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    const QRect preview_box(s.preview().mapToGlobal(QPoint(0, 0)), s.preview().size());
    // A shot larger than the screen opens at its corner: lay it over the preview as a user would.
    if (covered)
        viewer->move(preview_box.topLeft() - QPoint(10, 10));
    QCOMPARE(viewer->frameGeometry().contains(preview_box), covered);
    QApplication::processEvents();

    int paints = 0;
    test::EventCounter counter(&s.preview(), QEvent::Paint, paints);
    for (int step = 0; step < 3; ++step) {
        QTRY_VERIFY(s.catalogue().pictures().all_ready());
        QTest::keyClick(viewer->windowHandle(), Qt::Key_Right);
    }
    QTest::qWait(50);
    QCOMPARE(paints > 0, !covered);
    // Nor is a copy stretched for it ahead meanwhile (the last shot was decoded ahead under the
    // viewer).
    QCOMPARE(s.preview().stretched().isNull(), covered);
    // Seen again, it shows the shot the viewer stepped to.
    viewer->close();
    QTRY_VERIFY(paints > 0);
    const QColor shown = s.preview().grab().toImage().pixelColor(20, 20);
    const QColor expected = QColor::fromHsv(3 * 37 % 360, 160, 200);
    QVERIFY2(qAbs(shown.hue() - expected.hue()) < 8, qPrintable(shown.name() + " " + expected.name()));
}

void ViewerTest::steps_after_folder_switch()
{
    Session s(3);
    const QString own = s.game.own_shots() + "/kalvshot090101_010101.jpg";
    test::write_jpeg(own, {90, 70});
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    s.catalogue().switch_folder();
    QVERIFY(s.catalogue().caption().isEmpty());
    QCOMPARE(viewer->size(), shot_size(1)); // the viewer does not watch the preview

    viewer->step_shot(ViewerWindow::Direction::Back);
    QCOMPARE(s.list().selected_index(), -1);
    QCOMPARE(viewer->size(), shot_size(1));
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QCOMPARE(s.list().selected_index(), 0);
    verify_shows_preview(s, {90, 70});
    QCOMPARE(viewer->info_label(0)->text(), "[1/1] 09/01/01 01:01:01 - kalvshot090101_010101.jpg");
    QVERIFY(!viewer->step_shot(ViewerWindow::Direction::Forward));
}

void ViewerTest::overlay_states()
{
    Session s(3);
    ViewerWindow* viewer = s.open_on(0);
    QVERIFY(viewer != nullptr);
    QAction* check = viewer->menu().info_action;
    QTimer* timer = viewer->info_timer();
    // Timed: shown, hidden 3000 ms after its last restart, once.
    QCOMPARE(timer->interval(), 3000);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);
    QVERIFY(timer->isActive());
    QVERIFY(viewer->overlay_shown() && check->isChecked());

    viewer->toggle_info(); // hidden
    QVERIFY(!viewer->overlay_shown() && !viewer->info_label(1)->isVisible());
    QVERIFY(!check->isChecked());
    viewer->toggle_info(); // steady: no time limit
    QVERIFY(viewer->overlay_shown() && viewer->info_label(1)->isVisible());
    QVERIFY(check->isChecked());
    QVERIFY(!timer->isActive());
    QCOMPARE(viewer->info_label(0)->text(), overlay_text(0, 3, s.catalogue().caption()));

    // A step that moves draws it timed again, a full 3000 ms from then; a second step restarts.
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QVERIFY(timer->isActive());
    QTest::qWait(300);
    const int left_after_first = timer->remainingTime();
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QElapsedTimer since_last;
    since_last.start();
    QVERIFY(timer->remainingTime() > left_after_first);

    // The one real expiry: the overlay and the check mark go together.
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->overlay_shown(), 5000);
    QVERIFY(since_last.elapsed() >= 2990);
    QVERIFY(!check->isChecked());
    QVERIFY(!viewer->info_label(1)->isVisible());
    QVERIFY(!timer->isActive());
}

void ViewerTest::info_toggle_without_current_shot()
{
    Session s(3);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    const QString drawn = viewer->info_label(0)->text();

    // The preview moved on: the overlay goes on naming the shot on screen.
    s.list().set_selected_index(2);
    viewer->toggle_info();
    viewer->toggle_info();
    QVERIFY(viewer->overlay_shown());
    QCOMPARE(viewer->info_label(0)->text(), drawn);

    // No shot loaded: no overlay to show; a shown one can still be hidden.
    s.catalogue().switch_folder();
    QVERIFY(s.catalogue().caption().isEmpty());
    viewer->toggle_info();
    QVERIFY(!viewer->overlay_shown());
    viewer->toggle_info();
    QVERIFY(!viewer->overlay_shown());
    QVERIFY(!viewer->menu().info_action->isChecked());
    QVERIFY(!viewer->info_timer()->isActive());
    QCOMPARE(viewer->info_label(0)->text(), drawn);
}

void ViewerTest::menu_variant_data()
{
    QTest::addColumn<QString>("close_by");
    QTest::newRow("escape") << "escape";
    QTest::newRow("cancel item") << "m_right_cancel";
    QTest::newRow("info item") << "m_right_infoview";
    QTest::newRow("copy item") << "m_right_copy";
}

void ViewerTest::menu_variant()
{
    QFETCH(QString, close_by);
    Session s(2);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    ShotMenu& menu = s.menu();
    int copies = 0;
    connect(&menu, &ShotMenu::copy_chosen, this, [&](const QString& shot, QWidget* over) {
        ++copies;
        QCOMPARE(shot, s.game.shot(1));
        QCOMPARE(over, viewer); // its boxes go over the viewer
    });

    struct {
        bool view = true;
        bool info = false;
        bool checked = false;
        bool copy = false;
        bool remove = false;
        QPoint at;
    } seen;
    bool main_menu_as_it_was = false;
    auto answer = test::answer_menu<ShotMenu>([&](ShotMenu* open) {
        seen
            = {open->view_action->isVisible(), open->info_action->isVisible(), open->info_action->isChecked(),
                open->copy_action->isEnabled(), open->delete_action->isEnabled(), open->pos()};
        main_menu_as_it_was = menu.view_action->isVisible() && !menu.info_action->isVisible();
        if (close_by == "escape")
            QTest::keyClick(open, Qt::Key_Escape);
        else
            choose(open, open->findChild<QAction*>(close_by));
    });
    const QPoint at(30, 40);
    right_click(viewer, at);
    QVERIFY(answer->answered());
    QVERIFY(!seen.view);
    QVERIFY(seen.info);
    QVERIFY(seen.checked);
    QVERIFY(seen.copy && seen.remove);
    QVERIFY((seen.at - viewer->mapToGlobal(at)).manhattanLength() <= 2);
    // The main window's menu keeps its own items, while the viewer's is open and after.
    QVERIFY(main_menu_as_it_was);
    QVERIFY(menu.view_action->isVisible());
    QVERIFY(!menu.info_action->isVisible());
    QVERIFY(menu.copy_action->isEnabled());
    QVERIFY(menu.delete_action->isEnabled());
    QCOMPARE(viewer->overlay_shown(), close_by != "m_right_infoview");
    QCOMPARE(copies, close_by == "m_right_copy" ? 1 : 0);
}

void ViewerTest::copy_delete_only_for_shown_shot_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("offered");
    QTest::newRow("shows the current shot") << Change::None << true;
    QTest::newRow("after a step") << Change::Step << true;
    QTest::newRow("another entry selected in the main window") << Change::OtherSelected << false;
    QTest::newRow("after a reload moved the files") << Change::Reloaded << false;
    QTest::newRow("after the folder switch") << Change::FolderSwitched << false;
}

void ViewerTest::copy_delete_only_for_shown_shot()
{
    QFETCH(Change, change);
    QFETCH(bool, offered);
    Session s(3);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    switch (change) {
    case Change::None:
        break;
    case Change::Step:
        viewer->step_shot(ViewerWindow::Direction::Forward);
        break;
    case Change::OtherSelected:
        s.list().set_selected_index(0);
        break;
    case Change::Reloaded:
        test::write_jpeg(s.game.shots() + "/a_first.jpg", {10, 10});
        s.catalogue().reload(); // the same position, now another file
        break;
    case Change::FolderSwitched:
        s.catalogue().switch_folder();
        break;
    }
    QCOMPARE(viewer->shows_current_shot(), offered);

    bool copy = !offered;
    bool remove = !offered;
    bool main_window_offers = false;
    auto answer = test::answer_menu<ShotMenu>([&](ShotMenu* open) {
        copy = open->copy_action->isEnabled();
        remove = open->delete_action->isEnabled();
        // The main window's own menu is not the viewer's to change.
        main_window_offers = s.menu().copy_action->isEnabled() && s.menu().delete_action->isEnabled();
        QTest::keyClick(open, Qt::Key_Escape);
    });
    right_click(viewer, {5, 5});
    QVERIFY(answer->answered());
    QCOMPARE(copy, offered);
    QCOMPARE(remove, offered);
    QVERIFY(main_window_offers);
    QVERIFY(s.menu().copy_action->isEnabled());
    QVERIFY(s.menu().delete_action->isEnabled());
}

void ViewerTest::preview_moves_while_menu_open()
{
    Session s(3);
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    int copies = 0;
    connect(&s.menu(), &ShotMenu::copy_chosen, this, [&] { ++copies; });
    auto answer = test::answer_menu<ShotMenu>([&](ShotMenu* open) {
        s.list().set_selected_index(2); // as a reload could, behind the open menu
        QTest::keyClick(open, Qt::Key_C);
        if (open->isVisible())
            QTest::keyClick(open, Qt::Key_Escape);
    });
    right_click(viewer, {5, 5});
    QVERIFY(answer->answered());
    QCOMPARE(copies, 0);
    QCOMPARE(viewer->size(), shot_size(1));
}

void ViewerTest::menu_keeps_to_its_shot_data()
{
    QTest::addColumn<MenuRace>("race");
    QTest::newRow("viewer's menu, a slideshow tick") << MenuRace::ViewerSlideshowTick;
    QTest::newRow("viewer's menu, an auto reload") << MenuRace::ViewerAutoReload;
    QTest::newRow("main window's menu, an auto reload") << MenuRace::MainAutoReload;
}

// A timer moves the preview to another shot while a menu is open: from then on the menu offers
// neither copy nor delete, and choosing delete touches nothing.
void ViewerTest::menu_keeps_to_its_shot()
{
    QFETCH(MenuRace, race);
    Session s(3);
    const QString opened_on = s.game.shot(0);
    ViewerWindow* viewer = nullptr;
    if (race == MenuRace::MainAutoReload) {
        s.list().set_selected_index(0);
    } else {
        viewer = s.open_on(0);
        QVERIFY(viewer != nullptr);
    }
    // The reload keeps the selected position, where a shot added in front now stands. The timers
    // leave the answerer time to see the menu before they fire.
    if (race != MenuRace::ViewerSlideshowTick) {
        test::write_jpeg(s.game.shots() + "/a_first.jpg", {10, 10});
        s.catalogue().reload_timer().setInterval(500);
        s.catalogue().reload_timer().start();
    }
    struct {
        bool before = false;
        bool after = true;
    } offered;
    bool first_poll = true;
    test::ModalAnswerer answer([&](QWidget* widget) {
        auto* menu = qobject_cast<ShotMenu*>(widget);
        if (menu == nullptr)
            return false;
        const bool can_act = menu->copy_action->isEnabled() || menu->delete_action->isEnabled();
        if (first_poll) {
            first_poll = false;
            offered.before = can_act;
        }
        if (s.catalogue().current().path == opened_on)
            return false; // the timer has not fired yet
        offered.after = can_act;
        QTest::keyClick(menu, Qt::Key_X);
        if (menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
        return true;
    });
    test::SeenBox box;
    auto box_answer = test::answer_message_box(box, QMessageBox::Yes, {});
    if (viewer != nullptr) {
        if (race == MenuRace::ViewerSlideshowTick)
            viewer->start_slideshow(500);
        right_click(viewer, {5, 5});
    } else {
        QTest::mousePress(&s.preview(), Qt::RightButton, {}, {100, 80});
    }
    s.catalogue().reload_timer().stop();
    QVERIFY(answer.answered());
    QVERIFY(offered.before);
    QVERIFY(!offered.after);
    QVERIFY2(!box.seen, qPrintable(box.text));
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::exists(s.game.shot(i)));
}

void ViewerTest::boxes_over_the_viewer_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    QTest::newRow("delete's question") << "m_right_delete"
                                       << "削除";
    QTest::newRow("failed copy") << "m_right_copy"
                                 << "フォルダへコピー";
}

// Boxes that an item of the viewer's menu opens belong to the viewer, so a window manager keeps
// them, and the viewer after them, above the main window.
void ViewerTest::boxes_over_the_viewer()
{
    QFETCH(QString, item);
    QFETCH(QString, title);
    Session s(2);
    QVERIFY(QDir(s.game.own_shots()).removeRecursively()); // so the copy fails
    ViewerWindow* viewer = s.open_on(1);
    QVERIFY(viewer != nullptr);
    QWidget* owner = nullptr;
    QString seen_title;
    test::ModalAnswerer box_answer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr)
            return false;
        owner = box->parentWidget();
        seen_title = box->windowTitle();
        box->reject();
        return true;
    });
    auto answer
        = test::answer_menu<ShotMenu>([&](ShotMenu* open) { choose(open, open->findChild<QAction*>(item)); });
    right_click(viewer, {5, 5});
    QVERIFY(answer->answered());
    QVERIFY(box_answer.answered());
    QCOMPARE(seen_title, title);
    QCOMPARE(owner, viewer);
    QVERIFY(QFile::exists(s.game.shot(1)));
}

void ViewerTest::delete_from_viewer_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("shown"); // the entry the viewer then shows
    QTest::newRow("entry above follows") << 2 << true << 1;
    QTest::newRow("first entry keeps the picture") << 0 << true << 0;
    QTest::newRow("declined") << 2 << false << 2;
}

void ViewerTest::delete_from_viewer()
{
    QFETCH(int, entry);
    QFETCH(bool, confirmed);
    QFETCH(int, shown);
    Session s(4);
    Catalogue& catalogue = s.catalogue();
    // The delete itself belongs to the file actions; a stand-in moves the preview as it does.
    QObject::disconnect(&s.menu(), &ShotMenu::delete_chosen, nullptr, nullptr);
    connect(&s.menu(), &ShotMenu::delete_chosen, this, [&] {
        if (!confirmed)
            return;
        QVERIFY(QFile::remove(catalogue.current().path));
        catalogue.reload_after_delete();
    });
    ViewerWindow* viewer = s.open_on(entry);
    QVERIFY(viewer != nullptr);
    viewer->toggle_info();
    auto answer = test::answer_menu<ShotMenu>([](ShotMenu* open) { choose(open, open->delete_action); });
    right_click(viewer, {5, 5});
    QVERIFY(answer->answered());

    QCOMPARE(viewer->size(), shot_size(shown));
    if (s.catalogue().caption().isEmpty()) {
        QVERIFY(!viewer->overlay_shown());
        QVERIFY(!viewer->shows_current_shot());
        QCOMPARE(viewer->info_label(0)->text(), "[1/4] " + caption_of(0, test::shot_name(0)).mid(5));
        return;
    }
    verify_shows_preview(s, shot_size(shown));
    QCOMPARE(viewer->overlay_shown(), confirmed);
    QVERIFY(viewer->shows_current_shot());
}

void ViewerTest::slideshow_answers_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed"); // null: the default is accepted
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("interval"); // 0: nothing opens
    QTest::addColumn<int>("ends_at"); // -1: the show is not run to its end here
    QTest::newRow("default 5000") << 0 << QString() << false << 5000 << -1;
    QTest::newRow("1000 on three shots") << 0 << "1000" << false << 1000 << 2;
    QTest::newRow("last entry") << 2 << "1000" << false << 1000 << 2;
    QTest::newRow("cancel") << 0 << QString() << true << 0 << -1;
}

void ViewerTest::slideshow_answers()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(int, interval);
    QFETCH(int, ends_at);
    Session s(3);
    s.list().set_selected_index(from);
    QVERIFY(s.slideshow_button().isEnabled());
    SeenInput input;
    test::SeenBox box;
    QVERIFY(ask_slideshow(s, typed, cancel, input, box));
    QCOMPARE(input.title, QStringLiteral("スライドショー"));
    QCOMPARE(input.prompt, QStringLiteral("1枚あたりの秒数を指定してください\n単位：ミリ秒"));
    QCOMPARE(input.offered, QStringLiteral("5000"));
    QVERIFY(!box.seen);
    if (interval == 0) {
        QVERIFY(s.viewer() == nullptr);
        return;
    }
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    verify_shows_preview(s, shot_size(from));
    QCOMPARE(viewer->slideshow_timer()->interval(), interval);
    QVERIFY(viewer->slideshow_timer()->isActive());
    QCOMPARE(s.list().selected_index(), from); // the first step comes one interval later
    if (ends_at < 0)
        return;
    viewer->start_slideshow(1); // the same show, fast
    QTRY_VERIFY(!viewer->slideshow_timer()->isActive());
    QCOMPARE(s.list().selected_index(), ends_at);
    QCOMPARE(s.viewer(), viewer);
    QVERIFY(viewer->isVisible());
    verify_shows_preview(s, shot_size(ends_at));
}

void ViewerTest::typed_slideshow_answer_data()
{
    test::add_slideshow_answer_rows();
}

// Every answer the rule knows, typed into the box: nothing happens, the range message comes, or
// the show starts at the interval read.
void ViewerTest::typed_slideshow_answer()
{
    QFETCH(QString, answer);
    QFETCH(SlideshowAnswer::Kind, kind);
    QFETCH(int, interval);
    Session s(3);
    s.list().set_selected_index(0);
    SeenInput input;
    test::SeenBox box;
    QVERIFY(ask_slideshow(s, answer, false, input, box));
    QCOMPARE(box.seen, kind == SlideshowAnswer::Kind::NotAnInterval);
    if (box.seen) {
        QCOMPARE(box.title, QStringLiteral("スライドショー"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(box.text.contains("65535"));
        // Broken where the text breaks it, never by the box's width.
        QCOMPARE(box.lines, box.text.split('\n'));
    }
    if (kind != SlideshowAnswer::Kind::Interval) {
        QVERIFY(s.viewer() == nullptr);
        return;
    }
    QVERIFY(s.viewer() != nullptr);
    verify_shows_preview(s, shot_size(0));
    QCOMPARE(s.viewer()->slideshow_timer()->interval(), interval);
    QVERIFY(s.viewer()->slideshow_timer()->isActive());
    QCOMPARE(s.list().selected_index(), 0);
}

void ViewerTest::slideshow_retimed()
{
    Session s(3);
    s.list().set_selected_index(0);
    const auto click_with = [&](const QString& typed, bool cancel) {
        SeenInput input;
        test::SeenBox box;
        QVERIFY(ask_slideshow(s, typed, cancel, input, box));
        QVERIFY(!box.seen);
    };
    click_with("60000", false);
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    viewer->toggle_info();
    const qint64 shown = viewer->full_picture()->picture().cacheKey();

    click_with("200", false);
    QCOMPARE(s.viewer(), viewer);
    QCOMPARE(viewer->slideshow_timer()->interval(), 200);
    QVERIFY(viewer->slideshow_timer()->isActive());
    QVERIFY(viewer->slideshow_timer()->remainingTime() <= 200); // counted from the click
    QVERIFY(!viewer->overlay_shown()); // an open viewer is shown again unchanged
    QCOMPARE(viewer->full_picture()->picture().cacheKey(), shown);

    for (const QString& refused : {QString(), QStringLiteral("-5")}) {
        click_with(refused, refused.isNull());
        QCOMPARE(viewer->slideshow_timer()->interval(), 200);
        QVERIFY(viewer->slideshow_timer()->isActive());
    }
}

void ViewerTest::closing_mid_show()
{
    Session s(4);
    s.list().set_selected_index(0);
    SeenInput input;
    test::SeenBox box;
    QVERIFY(ask_slideshow(s, "1", false, input, box));
    QPointer<ViewerWindow> viewer = s.viewer();
    QVERIFY(viewer);
    QTRY_VERIFY(s.list().selected_index() >= 1);
    double_click(viewer->full_picture(), {10, 10});
    QVERIFY(viewer.isNull() || !viewer->slideshow_timer()->isActive());
    QVERIFY(viewer.isNull() || !viewer->info_timer()->isActive());
    const int stopped_at = s.list().selected_index();
    QTRY_VERIFY(viewer.isNull());
    QTest::qWait(20);
    QCOMPARE(s.list().selected_index(), stopped_at);

    double_click(&s.preview(), {100, 100});
    ViewerWindow* again = s.viewer();
    QVERIFY(again != nullptr);
    verify_shows_preview(s, shot_size(stopped_at));
    QVERIFY(!again->slideshow_timer()->isActive());
    QCOMPARE(again->slideshow_timer()->interval(), 0);
}

void ViewerTest::main_window_close_takes_viewer()
{
    Session s(2);
    QPointer<ViewerWindow> viewer = s.open_on(0);
    QVERIFY(viewer);
    s.window->close();
    QVERIFY(!viewer->isVisible());
    s.window.reset();
    QVERIFY(viewer.isNull());
}

QTEST_MAIN(ViewerTest)
#include "test_viewer.moc"
