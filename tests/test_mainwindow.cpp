/*
 * Drives the main window of the screenshot tool and checks what its widgets show at start-up, on
 * selection, on reload and after a switch of folder. Each test builds its own GameFixture, a game
 * folder and a program folder on disk, changes files or settings there, and then makes a
 * StartedWindow, which reads them; what has to be in place at start-up must therefore be written
 * before that line. Afterwards the tests act by mouse, by key or through the Catalogue, and look
 * widgets up by object name, so those names are part of what is checked. Captions and list entries
 * change at once and are compared directly, while pictures are decoded later and have to be waited
 * for with QTRY_COMPARE.
 */
#include "unreadable_folder.h"
#include "window.h"

#include <QCheckBox>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace kalv;
using test::caption_of;
using test::child;
using test::GameFixture;
using test::resource;
using test::StartedWindow;

namespace {

// The row's rectangle is in viewport coordinates, so the click goes to the viewport and not to the
// list itself. The row must be scrolled into view, or its centre lies outside the viewport.
void click_entry(ShotList& list, int row)
{
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

// Reads the palette role a QLabel draws its text with, so a test sees the colour without grabbing
// pixels.
QColor text_colour(QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

// Qt Test runs the slots in the order they are declared. One ending in _data fills a table first,
// and its namesake then runs once for each row. The class has no fields, so nothing is handed from
// one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startup_without_folder_data();
    void startup_without_folder();
    void startup_missing_screenshot_folder_data();
    void startup_missing_screenshot_folder();
    void startup_relative_game_path_data();
    void startup_relative_game_path();
    void startup_fills_list();
    void startup_reads_the_settings_once();
    void startup_empty_folder_shows_no_image();
    void full_picture_without_a_shot();
    void layout_names_and_places();
    void japanese_renders();
    void selection_loads_the_shot();
    void first_key_from_no_selection_data();
    void first_key_from_no_selection();
    void undecodable_shot();
    void auto_reload_keeps_position();
    void auto_reload_timer();
    void reload_of_vanished_files();
    void reload_with_nothing_selected_data();
    void reload_with_nothing_selected();
    void reload_keeps_scroll_position_data();
    void reload_keeps_scroll_position();
    void reload_keeps_an_unchanged_list_data();
    void reload_keeps_an_unchanged_list();
    void folder_switch_twice();
};

// The rows reach the same empty window by different ways: no settings, settings without content,
// and settings that name a folder which exists but cannot be opened.
void MainWindowTest::startup_without_folder_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("no settings file") << "none";
    QTest::newRow("empty settings file") << "empty";
    QTest::newRow("ScreenShot folder there but unreadable") << "unreadable";
}

// None of these cases is an error to the user: the window loads with an empty list and no message
// box comes up. Compare startup_missing_screenshot_folder, where a folder that is named but not
// found stops the start.
void MainWindowTest::startup_without_folder()
{
    QFETCH(QString, settings);
    GameFixture game(3);
    QFile::remove(game.program() + "/kalv_sst.ini");
    if (settings == "empty")
        game.write_ini({});
    // Optional, because just one row locks the folder, and because the lock must be released by
    // hand once the window has started.
    std::optional<test::UnreadableFolder> locked;
    if (settings == "unreadable") {
        // Opening it as a folder fails, and not because it is missing.
        locked.emplace(game.shots());
        // Names the fixture's real game folder, so this row differs from a normal start in nothing
        // but the locked ScreenShot folder.
        game.write_ini(game.game().toLocal8Bit());
    }
    test::SeenBox seen;
    // Set up before the window starts: a modal box opened during start-up would otherwise wait for
    // a click that nobody gives.
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    StartedWindow s(game);
    locked.reset();
    QVERIFY(!seen.seen);
    QVERIFY(s.loaded);
    // The title ends in a bare "v". The version number follows it when a game folder was opened,
    // as startup_fills_list shows.
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Kalvenmoor SS Tool v"));
    QCOMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots:0"));
    QCOMPARE(child<ShotList>(*s.window, "lst_jpg")->count(), 0);
    QCOMPARE(child<QLabel>(*s.window, "lbl_bgm")->text(), QStringLiteral(" BGM:"));
    QCOMPARE(child<QLabel>(*s.window, "lbl_bgm_par")->text(), QStringLiteral("100.0%"));
    QVERIFY(child<PreviewPane>(*s.window, "img_pre")->picture().isNull());
    // The unreadable folder is still remembered as the game path, though nothing was listed from
    // it.
    QCOMPARE(s.window->game_path(), settings == "unreadable" ? game.game() : QString());
    QVERIFY(!child<QPushButton>(*s.window, "cmd_sld")->isEnabled());
}

// Each row is a first settings item that leads to no usable ScreenShot folder. The test puts the
// game folder in place of %1 and prepares the disk so that several rows come close to a folder
// that does exist.
void MainWindowTest::startup_missing_screenshot_folder_data()
{
    QTest::addColumn<QString>("ini"); // %1 is the game folder
    QTest::newRow("folder without ScreenShot") << "%1/Data";
    QTest::newRow("no such folder") << "%1/nowhere";
    // The item ends at the comma, which leaves the game folder itself; its ScreenShot folder has
    // been renamed by then, so the start must fail.
    QTest::newRow("unquoted comma cuts the folder") << "%1,x/y";
    // A blank first line is a setting that leads nowhere and brings up the error box, unlike the
    // wholly empty file in startup_without_folder, which starts quietly.
    QTest::newRow("blank first line") << "\r\n%1";
    // A NUL would cut the path short, here to a folder that exists; no folder the user meant.
    QTest::newRow("NUL inside the item")
        << QStringLiteral("\"%1/ScreenShot,x") + QChar(0) + QStringLiteral("more\"");
    QTest::newRow("control character inside the item") << "%1/tab\there";
    // No folder can be reached by these names.
    QTest::newRow("ScreenShot a loop of links") << "%1/looped";
    // One byte more than the 255 that Linux file systems commonly allow for a single name.
    QTest::newRow("a name of 256 bytes") << "%1/" + QString(256, 'n');
    // 33 * 1024 repeats of two characters make 67584 bytes, above the 65536 of 64 KiB, before the
    // game folder in front is even counted.
    QTest::newRow("a path over 64 KiB") << "%1/" + QString("a/").repeated(33 * 1024);
}

// A folder that is named but cannot be found ends the start: the error box is shown, the window
// reports that it is not loaded, and it stays hidden.
void MainWindowTest::startup_missing_screenshot_folder()
{
    QFETCH(QString, ini);
    GameFixture game(2);
    QDir(game.game()).mkdir("Data");
    // The rename serves two rows. The game folder no longer has a ScreenShot folder, which the
    // comma row needs, and "ScreenShot,x" is the existing folder that the NUL row's path would
    // shrink to if it were cut at the NUL.
    QDir(game.game()).rename("ScreenShot", "ScreenShot,x");
    // This folder really exists, so the row with the tab fails because of the control character
    // and not because the folder is missing.
    QDir(game.game()).mkpath("tab\there/ScreenShot");
    QDir(game.game()).mkdir("looped");
    // The link points to itself, so following it fails with a loop error although an entry named
    // ScreenShot is there.
    QVERIFY(QFile::link(game.game() + "/looped/ScreenShot", game.game() + "/looped/ScreenShot"));
    game.write_ini(ini.arg(game.game()).toLocal8Bit());
    test::SeenBox seen;
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    StartedWindow s(game);
    // Not timed out means that the box did appear and was answered; without this check the empty
    // SeenBox would fail less clearly below.
    QVERIFY(!answer->timed_out());
    QVERIFY(!s.loaded);
    QVERIFY(!s.window->isVisible());
    QCOMPARE(seen.title, QStringLiteral("Kalvenmoor SS Tool v"));
    QCOMPARE(seen.text,
        QStringLiteral("インストール先フォルダが見つかりません。\nkalv_sst.iniの設定を変更してください"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
}

// In the first row "../game" leads from decoy/work to decoy/game, a wrong folder that exists. In
// the other two rows the path leads to the right folder from the working folder as well, so the
// last one tests the tidying of "./" and the trailing slash.
void MainWindowTest::startup_relative_game_path_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("working"); // the folder the program is started from, in the fixture's root
    QTest::newRow("from elsewhere, a decoy at the same place from there") << "../game"
                                                                          << "decoy/work";
    QTest::newRow("from the program's folder") << "../game"
                                               << "prog";
    QTest::newRow("with a ./ and a trailing separator") << "./../game/"
                                                        << "decoy";
}

// A relative game folder is taken from the program's folder, where the settings file is.
void MainWindowTest::startup_relative_game_path()
{
    QFETCH(QString, ini);
    QFETCH(QString, working);
    GameFixture game(3);
    const QString root = QFileInfo(game.program()).path();
    QVERIFY(QDir(root).mkpath("decoy/work"));
    QVERIFY(QDir(root).mkpath("decoy/game/ScreenShot"));
    // The decoy holds a single shot against three in the real game folder, so the count below
    // tells which of the two was opened.
    test::write_jpeg(root + "/decoy/game/ScreenShot/" + test::shot_name(9), {20, 20});
    game.write_ini(ini.toLocal8Bit() + "\r\n");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root + "/" + working));
    StartedWindow s(game);
    // The working folder belongs to the whole process. It is put back before the first check on
    // the window, since a failing check returns at once and would leave later tests in the decoy.
    QDir::setCurrent(before);
    QVERIFY(s.loaded);
    // The path is stored absolute and tidied: "./../game/" comes out the same as "../game".
    QCOMPARE(s.window->game_path(), QDir::toNativeSeparators(game.game()));
    QCOMPARE(child<ShotList>(*s.window, "lst_jpg")->count(), 3);
    s.catalogue().select(1);
    QCOMPARE(s.catalogue().current().path, QDir::toNativeSeparators(game.shot(1)));
}

// Of the seven files in the folder six are listed: the five shots and A.JPG, whose ending is in
// capitals. The hidden file is left out. A.JPG holds no picture, which shows that listing does not
// depend on a file being decodable.
void MainWindowTest::startup_fills_list()
{
    GameFixture game(5);
    test::write_file(game.shots() + "/A.JPG", "x");
    test::write_file(game.shots() + "/.hidden.jpg", "x");
    game.write_ini("\"" + game.game().toLocal8Bit() + "\"\r\n");
    StartedWindow s(game);
    QVERIFY(s.loaded);
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Kalvenmoor SS Tool v1.03"));
    QCOMPARE(s.window->game_path(), game.game());
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    QCOMPARE(list->count(), 6);
    // A.JPG sorts first, and its name is too short to hold a date and time, so nothing but the
    // separators is left after the number.
    QCOMPARE(list->entry_text(0), QStringLiteral("0001|// ::"));
    QCOMPARE(list->entry_text(1), shot_entry_text(1, test::shot_name(0)));
    QCOMPARE(list->selected_index(), -1);
    QCOMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots : 6"));
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    // With shots listed but none chosen the pane shows firstimage.png; noimage.png is for a folder
    // without shots.
    QCOMPARE(preview->picture(), resource("firstimage.png"));
    QVERIFY(s.catalogue().caption().isEmpty());
    QVERIFY(!child<QPushButton>(*s.window, "cmd_sld")->isEnabled());
}

// The settings file is read once, before the window is made, which opens the game folder it is
// handed: gone by the time the window loads, it is not read again.
void MainWindowTest::startup_reads_the_settings_once()
{
    GameFixture game(3);
    Services services;
    services.game_path = read_game_path(game.program());
    QVERIFY(QFile::remove(game.program() + "/kalv_sst.ini"));
    StartedWindow s(game, services);
    QVERIFY(s.loaded);
    QCOMPARE(s.window->game_path(), game.game());
    QCOMPARE(s.list().count(), 3);
}

void MainWindowTest::startup_empty_folder_shows_no_image()
{
    GameFixture game(0);
    game.write_ini(game.game().toLocal8Bit() + "/,ignored\r\n"); // a trailing separator doubles, harmlessly
    StartedWindow s(game);
    QVERIFY(s.loaded);
    // The spaces around the colon tell a folder that was listed and found empty from no folder at
    // all, where the label keeps "Total Shots:0".
    QCOMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots : 0"));
    QCOMPARE(child<PreviewPane>(*s.window, "img_pre")->picture(), resource("noimage.png"));
}

// Nothing is decoded for no shot: the placeholder stays, now and once the event loop has run.
void MainWindowTest::full_picture_without_a_shot()
{
    GameFixture game(3);
    StartedWindow s(game);
    Catalogue& catalogue = s.catalogue();
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    // Made after start-up, so it counts pictures shown because of the calls below and none from
    // loading the window.
    QSignalSpy shown(&catalogue, &Catalogue::picture_shown);
    QVERIFY(catalogue.full_picture().isNull());
    QVERIFY(catalogue.pictures().wanted() == nullptr);
    QCOMPARE(preview->picture(), resource("firstimage.png"));
    QTest::qWait(100);
    QCOMPARE(preview->picture(), resource("firstimage.png"));
    QCOMPARE(shown.count(), 0);
}

// Pins the fixed layout to the pixel. The name, the frame and the fill of the BGM strip share one
// rectangle, and the percentage sits in its lower right corner: 968 + 41 and 808 + 201 both end at
// 1009, 584 + 9 and 576 + 17 both at 593.
void MainWindowTest::layout_names_and_places()
{
    GameFixture game(1);
    StartedWindow s(game);
    QCOMPARE(s.window->size(), QSize(1013, 601));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(s.window->minimumSize(), s.window->maximumSize());
    QVERIFY(!(s.window->windowFlags() & Qt::WindowMaximizeButtonHint));
    const struct {
        const char* name;
        QRect geometry;
    } places[] = {
        {"img_pre", {0, 0, 801, 601}},
        {"lbl_jpg", {808, 0, 201, 17}},
        {"lst_jpg", {808, 16, 201, 484}},
        {"chk_f5", {808, 504, 81, 17}},
        {"cmd_website", {912, 504, 57, 17}},
        {"cmd_webclap", {976, 504, 33, 17}},
        {"cmd_sld", {808, 528, 201, 41}},
        {"lbl_bgm", {808, 576, 201, 17}},
        {"shp_back", {808, 576, 201, 17}},
        {"shp_move", {808, 576, 201, 17}},
        {"lbl_bgm_par", {968, 584, 41, 9}},
    };
    for (const auto& place : places) {
        auto* widget = child<QWidget>(*s.window, place.name);
        QVERIFY2(widget != nullptr, place.name);
        QCOMPARE(widget->geometry(), place.geometry);
    }
    QCOMPARE(
        child<QCheckBox>(*s.window, "chk_f5")->toolTip(), QStringLiteral("10秒間隔でリストを更新します"));
    QCOMPARE(child<QPushButton>(*s.window, "cmd_sld")->text(), QStringLiteral("スライドショー"));
    QCOMPARE(child<QPushButton>(*s.window, "cmd_sld")->toolTip(), QStringLiteral("スライドショーを行えます"));
    QCOMPARE(child<QLabel>(*s.window, "lbl_bgm")->toolTip(),
        QStringLiteral("BGM/Wクリックで停止再生、右クリックで変更"));
    // The strip stacks fill, frame, name, percentage from the back.
    const QObjectList& children = s.window->children();
    // Qt paints sibling widgets in the order of children(), so a lower index lies further back.
    // Because the strip's widgets overlap, making them in another order would hide the text behind
    // the fill or the frame.
    QVERIFY(children.indexOf(child<QWidget>(*s.window, "shp_move"))
        < children.indexOf(child<QWidget>(*s.window, "shp_back")));
    QVERIFY(children.indexOf(child<QWidget>(*s.window, "shp_back"))
        < children.indexOf(child<QWidget>(*s.window, "lbl_bgm")));
    QVERIFY(children.indexOf(child<QWidget>(*s.window, "lbl_bgm"))
        < children.indexOf(child<QWidget>(*s.window, "lbl_bgm_par")));
}

void MainWindowTest::japanese_renders()
{
    GameFixture game(1);
    StartedWindow s(game);
    // Glyph index 0 is the "missing glyph" box: every character must come from a real font.
    const auto renders = [](const QFont& font, const QString& text) {
        // glyphRuns() has nothing to give until a line was laid out. A line left without a width
        // takes the whole text when the layout ends, so one line is enough. Each run belongs to
        // one font, so text drawn with fallback fonts comes in several runs.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns())
            if (run.glyphIndexes().contains(0))
                return false;
        return true;
    };
    auto* slideshow = child<QPushButton>(*s.window, "cmd_sld");
    QVERIFY(renders(slideshow->font(), slideshow->text()));
    // A track name that is not on screen at this point, tried in the label's own font because it
    // mixes kana, kanji, a full-width mark and Latin letters.
    QVERIFY(
        renders(child<QLabel>(*s.window, "lbl_bgm")->font(), QStringLiteral(" オストレル港？(未実装MAP)")));
    QVERIFY(
        renders(child<QListView>(*s.window, "lst_jpg")->font(), QStringLiteral("0001|09/06/25 03:23:19")));
    // The text of the start-up error box, tried in the application's default font.
    QVERIFY(renders(QFont(), QStringLiteral("インストール先フォルダが見つかりません。")));
}

// Follows one selection after another, by mouse, by key and from code, and checks that list,
// caption, preview and current shot agree. The caption is right at once, while the picture arrives
// when its decoding is done.
void MainWindowTest::selection_loads_the_shot()
{
    GameFixture game(4, {120, 90});
    StartedWindow s(game);
    // A widget gets the keyboard focus for real only in an active window, so tests that depend on
    // focus wait for this first.
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    auto* slideshow = child<QPushButton>(*s.window, "cmd_sld");

    click_entry(*list, 2);
    QCOMPARE(list->selected_index(), 2);
    QCOMPARE(s.catalogue().caption(), caption_of(2, test::shot_name(2)));
    QTRY_COMPARE(preview->picture().size(), QSize(120, 90)); // kept at full size for the viewer
    QVERIFY(slideshow->isEnabled());
    QCOMPARE(s.window->catalogue().current().name, test::shot_name(2));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->selected_index(), 3);
    QCOMPARE(s.catalogue().caption(), caption_of(3, test::shot_name(3)));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(s.window->catalogue().current().name, test::shot_name(2));

    // Set from code, the shot is loaded before the setter returns, its picture once decoded; the
    // file is read anew.
    test::write_jpeg(game.shot(0), {64, 64});
    list->set_selected_index(0);
    QCOMPARE(s.catalogue().caption(), caption_of(0, test::shot_name(0)));
    QTRY_COMPARE(preview->picture().size(), QSize(64, 64));
    // Clearing the selection in the list does not unload the shot: the picture stays and the
    // slideshow can still be started.
    list->set_selected_index(-1);
    QCOMPARE(preview->picture().size(), QSize(64, 64));
    QVERIFY(slideshow->isEnabled());

    // A Ctrl-click cannot leave the list without a selection.
    click_entry(*list, 1);
    // Entry 1 is selected already, so a Ctrl-click on it would switch it off in a list that allows
    // an empty selection.
    const QRect rect = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    QCOMPARE(list->selected_index(), 1);
}

// Each key is the first one pressed while no row is selected, after the list got the focus in one
// of three ways. Up has to choose the first entry just as Down does.
void MainWindowTest::first_key_from_no_selection_data()
{
    QTest::addColumn<int>("shots");
    QTest::addColumn<QString>("focused_by");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected"); // -1: the last entry wholly in view
    QTest::newRow("Down") << 4 << "focus" << int(Qt::Key_Down) << 0;
    QTest::newRow("Down, one shot") << 1 << "focus" << int(Qt::Key_Down) << 0;
    QTest::newRow("Up") << 4 << "focus" << int(Qt::Key_Up) << 0;
    QTest::newRow("Home") << 4 << "focus" << int(Qt::Key_Home) << 0;
    QTest::newRow("Home, one shot") << 1 << "focus" << int(Qt::Key_Home) << 0;
    QTest::newRow("End") << 4 << "focus" << int(Qt::Key_End) << 3;
    // The list is 484 pixels high, so 80 entries cannot fit, and the row reached depends on the
    // font. The test therefore works it out from the geometry.
    QTest::newRow("PageDown") << 80 << "focus" << int(Qt::Key_PageDown) << -1;
    QTest::newRow("Down after ticking Auto Reload") << 4 << "auto reload" << int(Qt::Key_Down) << 0;
    QTest::newRow("Down after the folder switch") << 4 << "switch" << int(Qt::Key_Down) << 0;
}

void MainWindowTest::first_key_from_no_selection()
{
    QFETCH(int, shots);
    QFETCH(QString, focused_by);
    QFETCH(int, key);
    QFETCH(int, expected);
    GameFixture game(shots);
    // The tool's own folder gets the same shots, so that the expected rows hold after the switch
    // of folder too.
    for (int i = 0; i < shots; ++i)
        QFile::copy(game.shot(i), game.own_shots() + "/" + test::shot_name(i));
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    if (focused_by == "auto reload")
        QTest::mouseClick(child<QCheckBox>(*s.window, "chk_f5"), Qt::LeftButton);
    else if (focused_by == "switch")
        s.window->catalogue().switch_folder();
    list->setFocus();
    QVERIFY(list->hasFocus());
    QCOMPARE(list->selected_index(), -1);
    QVERIFY(!list->currentIndex().isValid()); // no row drawn as chosen

    QTest::keyClick(list, Qt::Key(key));
    if (expected < 0) {
        // The chosen row must end inside the viewport and the row after it must not.
        // QRect::bottom() is the last pixel that belongs to the rectangle, so a row is wholly in
        // view while its bottom is less than the height.
        const int row = list->selected_index();
        const int bottom = list->viewport()->height();
        QVERIFY(row > 0);
        QVERIFY(list->visualRect(list->model()->index(row, 0)).bottom() < bottom);
        QVERIFY(list->visualRect(list->model()->index(row + 1, 0)).bottom() >= bottom);
        expected = row;
    }
    QCOMPARE(list->selected_index(), expected);
    const QString name = s.window->catalogue().folder().names().at(expected);
    QCOMPARE(s.catalogue().caption(), shot_entry_text(expected, name) + " - " + name);
    QTest::keyClick(list, Qt::Key_Down);
    // A second Down moves on by one but stops at the end: from row 3 of 4 it stays at min(4, 3) =
    // 3, and with a single shot at 0.
    QCOMPARE(list->selected_index(), std::min(expected + 1, shots - 1));
}

// A file that cannot be decoded still counts as a chosen shot: it gets its caption and the
// slideshow button, and the pane shows a picture made from its name and the pane's size.
void MainWindowTest::undecodable_shot()
{
    GameFixture game(3);
    test::write_file(game.shot(1), "not a picture");
    StartedWindow s(game);
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    list->set_selected_index(1);
    QTRY_COMPARE(preview->picture(), undecodable_picture(test::shot_name(1), preview->size()));
    QCOMPARE(s.catalogue().caption(), caption_of(1, test::shot_name(1)));
    QVERIFY(child<QPushButton>(*s.window, "cmd_sld")->isEnabled());
    QFile::remove(game.shot(2));
    list->set_selected_index(2); // listed, then removed by someone else
    QCOMPARE(s.catalogue().caption(), caption_of(2, test::shot_name(2)));
}

// Ticking the box reloads at once instead of after the first 10 s, starts the timer and gives the
// focus to the list; unticking stops the timer and moves the focus the same way.
void MainWindowTest::auto_reload_keeps_position()
{
    GameFixture game(4);
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* box = child<QCheckBox>(*s.window, "chk_f5");
    QTimer& timer = s.window->catalogue().reload_timer();
    QCOMPARE(timer.interval(), 10000);
    QVERIFY(!timer.isActive());

    list->set_selected_index(2);
    test::write_jpeg(game.shots() + "/a_first.jpg", {50, 40});
    // The focus is put on the box first, so finding it on the list afterwards proves that the
    // click moved it.
    box->setFocus();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(timer.isActive());
    QVERIFY(list->hasFocus());
    QCOMPARE(list->count(), 5);
    QCOMPARE(list->selected_index(), 2); // the position, not the file
    // The new file sorts first and pushes the others down: a_first.jpg is at 0, shot 0 at 1 and
    // shot 1 at 2, so the kept position 2 now means shot 1.
    QCOMPARE(s.catalogue().caption(), caption_of(2, test::shot_name(1)));
    QCOMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots : 5"));

    box->setFocus();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!timer.isActive());
    QVERIFY(list->hasFocus());
}

void MainWindowTest::auto_reload_timer()
{
    GameFixture game(0);
    StartedWindow s(game);
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    QTest::mouseClick(child<QCheckBox>(*s.window, "chk_f5"), Qt::LeftButton);
    // Shortens the wait from 10 s to 20 ms. The shots are written after the tick, so the reload
    // made by the tick itself cannot have listed them and it must be the timer that does.
    s.window->catalogue().reload_timer().setInterval(20);
    s.window->catalogue().reload_timer().start();
    test::write_jpeg(game.shot(0), {30, 30});
    test::write_jpeg(game.shot(1), {30, 30});
    QTRY_COMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots : 2"));
    // Shots appearing in an empty folder are listed, but nothing is selected for the user.
    QCOMPARE(list->selected_index(), -1);
    QCOMPARE(preview->picture(), resource("noimage.png"));
}

// Five shots with the last one selected lose shots 3 and 4, so position 4 falls back to 2, the
// last that is left. Without the folder there is no position to fall back to, and the window
// returns to its empty state.
void MainWindowTest::reload_of_vanished_files()
{
    GameFixture game(5);
    StartedWindow s(game);
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    Catalogue& catalogue = s.window->catalogue();
    list->set_selected_index(4);
    QFile::remove(game.shot(4));
    QFile::remove(game.shot(3));
    catalogue.reload();
    QCOMPARE(list->selected_index(), 2); // past the end: the last entry
    QCOMPARE(s.catalogue().caption(), caption_of(2, test::shot_name(2)));

    QVERIFY(QDir(game.shots()).removeRecursively());
    catalogue.reload();
    QCOMPARE(list->count(), 0);
    QCOMPARE(child<QLabel>(*s.window, "lbl_jpg")->text(), QStringLiteral("Total Shots : 0"));
    QCOMPARE(preview->picture(), resource("noimage.png"));
    QVERIFY(s.catalogue().caption().isEmpty());
    QVERIFY(!child<QPushButton>(*s.window, "cmd_sld")->isEnabled());
}

void MainWindowTest::reload_with_nothing_selected_data()
{
    QTest::addColumn<bool>("settings");
    QTest::addColumn<int>("shots_left");
    QTest::newRow("no settings file, Auto Reload ticked") << false << 0;
    QTest::newRow("folder emptied") << true << 0;
    QTest::newRow("shots left") << true << 2;
}

// A reload with no selection must leave preview and caption alone, whatever happened to the
// folder, and must not select anything.
void MainWindowTest::reload_with_nothing_selected()
{
    QFETCH(bool, settings);
    QFETCH(int, shots_left);
    GameFixture game(3);
    if (!settings)
        QFile::remove(game.program() + "/kalv_sst.ini");
    StartedWindow s(game);
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    const QImage before = preview->picture();
    for (int i = shots_left; i < 3; ++i)
        QFile::remove(game.shot(i));
    QTest::mouseClick(child<QCheckBox>(*s.window, "chk_f5"), Qt::LeftButton);
    QVERIFY(s.window->catalogue().reload_timer().isActive());
    // Even with the folder emptied the earlier picture stays. The change to noimage.png in
    // reload_of_vanished_files comes where a shot had been selected.
    QCOMPARE(preview->picture(), before);
    QVERIFY(s.catalogue().caption().isEmpty());
    QCOMPARE(child<ShotList>(*s.window, "lst_jpg")->selected_index(), -1);
}

void MainWindowTest::reload_keeps_scroll_position_data()
{
    QTest::addColumn<int>("selected"); // -1: none
    QTest::newRow("nothing selected") << -1;
    QTest::newRow("selected entry scrolled out of view") << 3;
    QTest::newRow("selected entry in view") << 150;
}

// A reload that refills the list must put the view back where the user left it, and must not jump
// to the selected entry, which in one row lies far above the visible part.
void MainWindowTest::reload_keeps_scroll_position()
{
    QFETCH(int, selected);
    GameFixture game(300, {8, 8});
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    list->set_selected_index(selected);
    list->scrollTo(list->model()->index(140, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = list->verticalScrollBar()->value();
    // Were the list still at the top, the comparison after the reload would pass even if the
    // position had been lost.
    QVERIFY(scrolled > 0);
    test::write_jpeg(game.shot(300), {8, 8}); // a new shot comes in meanwhile
    s.window->catalogue().reload();
    QCoreApplication::processEvents(); // the list lays itself out again later
    QCOMPARE(list->count(), 301);
    QCOMPARE(list->selected_index(), selected);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 140);
}

void MainWindowTest::reload_keeps_an_unchanged_list_data()
{
    QTest::addColumn<int>("selected"); // -1: nothing
    QTest::addColumn<bool>("add_file");
    QTest::addColumn<bool>("refilled");
    QTest::newRow("same files, a shot selected") << 1 << false << false;
    QTest::newRow("same files, nothing selected") << -1 << false << false;
    QTest::newRow("a file added, a shot selected") << 1 << true << true;
}

// When the names in the folder are the same as before, the model is not reset, but the selected
// shot is still loaded again. One more file makes a single reset.
void MainWindowTest::reload_keeps_an_unchanged_list()
{
    QFETCH(int, selected);
    QFETCH(bool, add_file);
    QFETCH(bool, refilled);
    GameFixture game(3);
    StartedWindow s(game);
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    list->set_selected_index(selected);
    const QImage before = preview->picture();
    // The selected file changes under the same name: a reload still reads it anew.
    test::write_jpeg(game.shot(1), {70, 20});
    if (add_file)
        test::write_jpeg(game.shots() + "/a_first.jpg", {50, 40});
    // The model's reset signal is the sign of a refill. The spy starts after the first fill and
    // the selection, so it counts the reload alone.
    QSignalSpy refills(list->model(), &QAbstractItemModel::modelReset);

    s.window->catalogue().reload();

    QCOMPARE(refills.size(), refilled ? 1 : 0);
    QCOMPARE(list->count(), add_file ? 4 : 3);
    QCOMPARE(list->selected_index(), selected);
    if (selected < 0) {
        QCOMPARE(preview->picture(), before);
        QVERIFY(s.catalogue().caption().isEmpty());
        return;
    }
    // The file now at the remembered position: the rewritten one, or the one before it when a
    // file sorting first was added.
    QCOMPARE(s.catalogue().caption(), caption_of(selected, test::shot_name(add_file ? 0 : 1)));
    // With the added file, position 1 holds shot 0, which was not rewritten, so the new size can
    // be expected in the other case only.
    if (!add_file)
        QTRY_COMPARE(preview->picture().size(), QSize(70, 20));
}

// A double-click on the percentage swaps the game's folder for the tool's own and back. Each
// switch drops the selection, the caption and the slideshow button's enabled state, and the red
// percentage marks the tool's own folder.
void MainWindowTest::folder_switch_twice()
{
    GameFixture game(3);
    test::write_jpeg(game.own_shots() + "/kalvshot090101_010101.jpg", {20, 20});
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    auto* list = child<ShotList>(*s.window, "lst_jpg");
    auto* preview = child<PreviewPane>(*s.window, "img_pre");
    auto* percent = child<QLabel>(*s.window, "lbl_bgm_par");
    auto* count = child<QLabel>(*s.window, "lbl_jpg");
    auto* slideshow = child<QPushButton>(*s.window, "cmd_sld");
    const auto double_click_percent = [&] {
        // The click goes to the window at the label's place instead of to the label itself, so it
        // reaches the percentage only if no other widget of the strip covers it.
        const QPoint at = percent->mapTo(s.window.get(), percent->rect().center());
        QTest::mouseDClick(s.window->windowHandle(), Qt::LeftButton, {}, at);
    };
    QCOMPARE(text_colour(percent), QColor(Qt::black));

    list->set_selected_index(1);
    QVERIFY(!s.catalogue().own_folder_listed());
    double_click_percent();
    QVERIFY(s.catalogue().own_folder_listed());
    QCOMPARE(text_colour(percent), QColor(Qt::red));
    QCOMPARE(list->count(), 1);
    QCOMPARE(count->text(), QStringLiteral("Total Shots : 1"));
    QCOMPARE(list->selected_index(), -1);
    QVERIFY(s.catalogue().caption().isEmpty());
    QVERIFY(!slideshow->isEnabled());
    QCOMPARE(preview->picture(), resource("firstimage.png"));

    list->set_selected_index(0);
    // The full path proves that the shot is loaded from the folder now listed, not merely that the
    // list changed.
    QCOMPARE(s.window->catalogue().current().path,
        QDir::toNativeSeparators(game.own_shots() + "/kalvshot090101_010101.jpg"));
    double_click_percent();
    QVERIFY(!s.catalogue().own_folder_listed());
    QCOMPARE(text_colour(percent), QColor(Qt::black));
    QCOMPARE(list->count(), 3);
    QCOMPARE(count->text(), QStringLiteral("Total Shots : 3"));
    QVERIFY(s.catalogue().caption().isEmpty());
    QVERIFY(!slideshow->isEnabled());

    // The tool's own folder missing: an empty list, nothing made on disk.
    QVERIFY(QDir(game.own_shots()).removeRecursively());
    // This third switch leads to the tool's own folder again, which has just been removed.
    double_click_percent();
    QCOMPARE(list->count(), 0);
    QCOMPARE(preview->picture(), resource("noimage.png"));
    QVERIFY(!QDir(game.own_shots()).exists());
}

// Makes a QApplication with a GUI, which the widgets need, before it runs the tests.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
