/*
 * Drives the main window's copy, delete, drag and list-key actions on shot files made by a
 * fixture, then checks both the files on disk and what the window shows. Menus and message boxes
 * come up inside the call that triggers them, so an answerer has to be installed before that call;
 * it records what it saw in a SeenMenu or SeenBox and closes it. The helpers below build such
 * answerers and send the presses. The test checks timed_out() first and then compares the record.
 * Rows of the _data slots choose the starting state, the obstacle and the expected outcome.
 */
#include "window.h"

#include <QAbstractButton>
#include <QDir>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace kalv;
using test::caption_of;
using test::GameFixture;
using test::ModalAnswerer;
using test::names_in;
using test::read_file;
using test::resource;
using test::SeenBox;
using test::StartedWindow;

namespace {

// Besides being compared in check_confirmation, this text tells the delete's question from its
// failure boxes: the answerers filter on it.
constexpr QStringView confirm_text = u"削除すると復元できません\n削除しますか？";

// Where the main window stands when the menu is asked for.
enum class LoadState { StartUp, FolderSwitched, FirstDeleted, ShotLoaded };

// How a delete is made to fail: the shot gone, replaced by a folder, or read-only.
// ReadOnlyShotAdded: read-only, and another shot added above it meanwhile.
enum class DeleteFailure { Gone, Folder, ReadOnly, ReadOnlyShotAdded };

// How a copy is made to fail: the tool's folder missing, the name taken by a folder, the
// source gone, or the target read-only.
enum class CopyFailure { NoFolder, NameIsFolder, SourceGone, ReadOnly };

// The two actions a menu chooses for one shot.
enum class ShotAction { Copy, Delete };

// What is swapped, and when, between the menu's opening and the delete.
enum class Swap { FolderAtMenu, FolderAtQuestion, ShotAtQuestion };

// The folder the dragged shot is listed from.
enum class ListedFolder { Game, Own, GameByRelativePath };

// The result is in viewport coordinates, so a press using it has to go to list.viewport(), and the
// row has to be scrolled into view for the press to land on it.
QPoint entry_centre(ShotList& list, int row)
{
    return list.visualRect(list.model()->index(row, 0)).center();
}

// The position is in the target's own coordinates. The release is sent too, so that no button
// counts as held in the next step.
void right_press(QWidget* target, QPoint at)
{
    QTest::mousePress(target, Qt::RightButton, {}, at);
    QTest::mouseRelease(target, Qt::RightButton, {}, at);
}

void right_press_entry(ShotList& list, int row)
{
    right_press(list.viewport(), entry_centre(list, row));
}

void right_press_preview(PreviewPane& preview)
{
    right_press(&preview, {100, 80});
}

// The position is in screen coordinates, since a pop-up menu is a window of its own. The seen flag
// is what tells that a menu came at all.
struct SeenMenu {
    QPoint pos;
    QStringList items; // objectName:caption, the hidden ones marked
    bool seen = false;
};

// Records the pop-up menu, then types `keys` into it (Escape closes it).
std::unique_ptr<ModalAnswerer> answer_menu_by_keys(SeenMenu& seen, const QList<Qt::Key>& keys)
{
    // The keys are captured by value because the lambda runs after this function has returned; the
    // record is captured by reference and has to outlive the answerer.
    return test::answer_menu([&seen, keys](QMenu* menu) {
        seen.seen = true;
        seen.pos = menu->pos();
        // One SeenMenu may serve several menus in a row, as in menu_acts_on_the_previewed_shot,
        // and the items would otherwise pile up.
        seen.items.clear();
        for (QAction* action : menu->actions()) {
            seen.items << action->objectName() + ':' + (action->isSeparator() ? "-" : action->text())
                    + (action->isVisible() ? "" : " (hidden)");
        }
        // Keys come last: one of them can close the menu or set off an action, and the record has
        // to be complete by then.
        for (Qt::Key key : keys)
            QTest::keyClick(menu, key);
    });
}

// The filter takes just the delete's question, so this answerer can be alive together with
// answer_failure without either taking the other's box.
std::unique_ptr<ModalAnswerer> answer_confirmation(SeenBox& seen, QMessageBox::StandardButton button)
{
    return test::answer_message_box(
        seen, button, [](QMessageBox* box) { return box->text() == confirm_text; });
}

// Takes any box that is not the question, so one with an unexpected text is recorded as well and
// then fails the test's text comparison.
std::unique_ptr<ModalAnswerer> answer_failure(SeenBox& seen)
{
    return test::answer_message_box(
        seen, QMessageBox::Ok, [](QMessageBox* box) { return box->text() != confirm_text; });
}

// Notices any modal box or menu (and closes it), for actions that must ask nothing.
std::unique_ptr<ModalAnswerer> notice_anything()
{
    // The result of close() counts as the answer, so after the action the tests require answered()
    // to be false.
    return std::make_unique<ModalAnswerer>([](QWidget* widget) { return widget->close(); });
}

// A failing check here returns from this helper only: the test is marked as failed, but its caller
// runs on.
void check_confirmation(const SeenBox& seen)
{
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("削除"));
    QCOMPARE(seen.text, confirm_text);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.default_button, QMessageBox::Yes);
}

// Triggers the action directly, without opening a menu. The question is opened and answered inside
// trigger(), so the record is complete when that returns. A failure box that follows is not
// handled here: a caller that expects one installs answer_failure first, as failed_delete does.
void delete_with(StartedWindow& s, QMessageBox::StandardButton answer)
{
    SeenBox seen;
    auto answerer = answer_confirmation(seen, answer);
    s.window->shot_menu().delete_action->trigger();
    QVERIFY(!answerer->timed_out());
    check_confirmation(seen);
}

// A QDrag is a child of the widget it starts from, so the direct children of that type are the
// drags begun there and not yet deleted.
QList<QDrag*> drags_from(QWidget* source)
{
    return source->findChildren<QDrag*>(QString(), Qt::FindDirectChildrenOnly);
}

void drop_finished_drags()
{
    // Objects given to deleteLater() go only when this event is delivered, which a test that does
    // not return to the event loop has to ask for. The null receiver covers all objects of this
    // thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Made absolute first, because fromLocalFile() keeps a relative path relative and the URL would
// then not equal the dragged one.
QList<QUrl> url_of(const QString& path)
{
    return {QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())};
}

} // namespace

// QTest runs each test slot once for every row its _data partner adds, or once if it has none.
// Each run makes its own GameFixture and window, so neither files nor selection carry over to the
// next.
class ActionsTest : public QObject {
    Q_OBJECT
private slots:
    void menu_only_while_a_shot_is_loaded_data();
    void menu_only_while_a_shot_is_loaded();
    void menu_acts_on_the_previewed_shot();
    void delete_shot_data();
    void delete_shot();
    void failed_delete_data();
    void failed_delete();
    void delete_after_a_swap_data();
    void delete_after_a_swap();
    void copy_data();
    void copy();
    void failed_copy_data();
    void failed_copy();
    void action_for_a_shot_no_longer_shown_data();
    void action_for_a_shot_no_longer_shown();
    void drag_data_is_lazy();
    void drag_path_data();
    void drag_path();
    void keys_on_the_list_data();
    void keys_on_the_list();
};

// The first three rows reach the state "no shot loaded" in three different ways: nothing chosen
// yet, the list replaced, and the shown shot removed with no entry above it.
void ActionsTest::menu_only_while_a_shot_is_loaded_data()
{
    QTest::addColumn<LoadState>("state");
    QTest::addColumn<bool>("offered");
    QTest::newRow("after start-up") << LoadState::StartUp << false;
    QTest::newRow("after the folder switch") << LoadState::FolderSwitched << false;
    QTest::newRow("after deleting the first entry") << LoadState::FirstDeleted << false;
    QTest::newRow("a shot loaded") << LoadState::ShotLoaded << true;
}

void ActionsTest::menu_only_while_a_shot_is_loaded()
{
    QFETCH(LoadState, state);
    QFETCH(bool, offered);
    GameFixture game(4);
    // Gives the tool's own folder an entry, so that after the folder switch a missing menu cannot
    // be put down to an empty list.
    test::write_jpeg(game.own_shots() + "/" + test::shot_name(7), {40, 30});
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    switch (state) {
    case LoadState::StartUp:
        break;
    case LoadState::FolderSwitched:
        s.list().set_selected_index(1);
        s.window->catalogue().switch_folder();
        break;
    case LoadState::FirstDeleted:
        s.list().set_selected_index(0);
        delete_with(s, QMessageBox::Yes);
        break;
    case LoadState::ShotLoaded:
        s.list().set_selected_index(1);
        break;
    }
    // Noted once before the four presses, so each of them is compared with the state the switch
    // above left behind.
    const int selected = s.list().selected_index();
    const QString caption = s.catalogue().caption();

    for (const bool on_list : {true, false}) {
        for (const bool quick_second_press : {false, true}) {
            // Room on the small offscreen screen, so the menu need not move to fit.
            QWidget* target = on_list ? s.list().viewport() : static_cast<QWidget*>(&s.preview());
            const QPoint local = on_list ? entry_centre(s.list(), 2) : QPoint(100, 80);
            // Shifts the window so that the pressed point comes to lie at (200, 150) on the
            // screen. If it was at (350, 400), the window moves by (-150, -250).
            s.window->move(s.window->pos() + QPoint(200, 150) - target->mapToGlobal(local));
            SeenMenu seen;
            auto answerer = answer_menu_by_keys(seen, {Qt::Key_Escape});
            if (quick_second_press) // arrives as a double-click
                QTest::mouseDClick(target, Qt::RightButton, {}, local);
            else
                right_press(target, local);
            // This also holds when no menu came up, as the rows with offered false require, so it
            // is seen.seen that decides whether one was offered.
            QVERIFY(!answerer->timed_out());
            QCOMPARE(seen.seen, offered);
            // A pop-up left open would take the next round's press instead of the list or the
            // preview.
            QCOMPARE(QApplication::activePopupWidget(), nullptr);
            if (offered)
                QCOMPARE(seen.pos, target->mapToGlobal(local)); // its top-left corner at the pointer
            QCOMPARE(s.list().selected_index(), selected); // a right press never selects
            QCOMPARE(s.catalogue().caption(), caption);
        }
    }
}

// Row 1 is selected while the presses land on rows 3 and 4, so a menu working on the entry under
// the pointer would touch another file and be noticed. Copy puts shot 1 into the tool's folder and
// leaves the selection at 1; delete then removes shot 1 and the selection moves to the entry
// above, row 0.
void ActionsTest::menu_acts_on_the_previewed_shot()
{
    GameFixture game(5);
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    s.list().set_selected_index(1);

    SeenMenu menu;
    auto choose_copy = answer_menu_by_keys(menu, {Qt::Key_C});
    right_press_entry(s.list(), 3);
    QVERIFY(!choose_copy->timed_out());
    QCOMPARE(menu.items,
        QStringList({"m_right_view:表示(&V)", "m_right_infoview:情報表示(&V) (hidden)",
            "m_right_copy:フォルダへコピー(&C)", "m_right_h1:-", "m_right_delete:削除(&X)", "m_right_h2:-",
            "m_right_cancel:キャンセル"}));
    QCOMPARE(names_in(game.own_shots()), QStringList{test::shot_name(1)});
    QCOMPARE(read_file(game.own_shots() + "/" + test::shot_name(1)), read_file(game.shot(1)));
    QCOMPARE(s.list().selected_index(), 1);

    SeenBox confirmation;
    // Both answerers have to be in place before the press: X in the menu brings up the question,
    // and both are over by the time right_press_entry returns.
    auto choose_delete = answer_menu_by_keys(menu, {Qt::Key_X});
    auto confirm = answer_confirmation(confirmation, QMessageBox::Yes);
    right_press_entry(s.list(), 4);
    QVERIFY(!choose_delete->timed_out());
    QVERIFY(!confirm->timed_out());
    check_confirmation(confirmation);
    QVERIFY(!QFile::exists(game.shot(1)));
    QVERIFY(QFile::exists(game.shot(4)));
    QCOMPARE(s.list().selected_index(), 0);
    QCOMPARE(s.catalogue().caption(), caption_of(0, test::shot_name(0)));

    // Cancel, the last item, does nothing.
    menu = {};
    // With nothing highlighted, Up goes to the last item of a menu, and Return chooses it. The
    // record was emptied just before, so menu.seen below speaks for this menu and not for an
    // earlier one.
    auto cancel = answer_menu_by_keys(menu, {Qt::Key_Up, Qt::Key_Return});
    right_press_preview(s.preview());
    QVERIFY(!cancel->timed_out());
    QVERIFY(menu.seen);
    // Five shots less the one deleted above; the tool's folder still holds the single copy.
    QCOMPARE(names_in(game.shots()).size(), 4);
    QCOMPARE(names_in(game.own_shots()).size(), 1);
    QCOMPARE(s.list().selected_index(), 0);
}

// After a delete the folder is read again and the entry above the deleted one is selected: row 2
// gives 2 - 1 = 1, and row 0 gives -1, which is no selection. A result past the end becomes the
// last row: row 4 would give 3, but with shot 3 gone as well only rows 0 to 2 are left, so 2 is
// selected.
void ActionsTest::delete_shot_data()
{
    QTest::addColumn<int>("shots");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<int>>("vanish"); // shots removed by someone else after the list was built
    QTest::addColumn<QList<int>>("remaining");
    // A row in the list, while shown_after is a shot number. The two part once a shot in between
    // is gone: without shot 2, row 2 would show shot 3.
    QTest::addColumn<int>("selected_after");
    QTest::addColumn<int>("shown_after"); // the shot in the preview, -1 for a placeholder
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("third of five") << 5 << 2 << true << QList<int>{} << QList<int>{0, 1, 3, 4} << 1 << 1
                                   << "";
    // The placeholder depends on what is left: firstimage.png while the list still has entries,
    // noimage.png once it is empty.
    QTest::newRow("first of five") << 5 << 0 << true << QList<int>{} << QList<int>{1, 2, 3, 4} << -1 << -1
                                   << "firstimage.png";
    QTest::newRow("only shot") << 1 << 0 << true << QList<int>{} << QList<int>{} << -1 << -1 << "noimage.png";
    QTest::newRow("answered No") << 5 << 2 << false << QList<int>{} << QList<int>{0, 1, 2, 3, 4} << 2 << 2
                                 << "";
    QTest::newRow("entry above left meanwhile: the last one")
        << 5 << 4 << true << QList<int>{3} << QList<int>{0, 1, 2} << 2 << 2 << "";
    QTest::newRow("all others left meanwhile")
        << 3 << 2 << true << QList<int>{0, 1} << QList<int>{} << -1 << -1 << "noimage.png";
}

void ActionsTest::delete_shot()
{
    QFETCH(int, shots);
    QFETCH(int, selected);
    QFETCH(bool, yes);
    QFETCH(QList<int>, vanish);
    QFETCH(QList<int>, remaining);
    QFETCH(int, selected_after);
    QFETCH(int, shown_after);
    QFETCH(QString, placeholder);
    GameFixture game(shots);
    StartedWindow s(game);
    s.list().set_selected_index(selected);
    // Removed behind the window's back: the list goes on showing these entries until the delete
    // reads the folder again.
    for (int i : vanish)
        QVERIFY(QFile::remove(game.shot(i)));

    delete_with(s, yes ? QMessageBox::Yes : QMessageBox::No);

    QStringList names;
    for (int i : remaining)
        names << test::shot_name(i);
    QCOMPARE(names_in(game.shots()), names);
    QCOMPARE(s.list().count(), int(remaining.size()));
    // After Yes the total is that of the folder as read again; after No it is the one from
    // start-up, which is 5 in that row.
    QCOMPARE(s.child<QLabel>("lbl_jpg")->text(),
        QStringLiteral("Total Shots : %1").arg(yes ? remaining.size() : shots));
    QCOMPARE(s.list().selected_index(), selected_after);
    // A shot number below zero marks the rows that end without a loaded shot, where the caption
    // has to be empty and cmd_sld disabled.
    if (shown_after >= 0) {
        QCOMPARE(s.catalogue().caption(), caption_of(selected_after, test::shot_name(shown_after)));
        QCOMPARE(s.window->catalogue().current().name, test::shot_name(shown_after));
        QVERIFY(s.child<QPushButton>("cmd_sld")->isEnabled());
    } else {
        QVERIFY(s.catalogue().caption().isEmpty());
        QCOMPARE(s.preview().picture(), resource(placeholder));
        QVERIFY(!s.child<QPushButton>("cmd_sld")->isEnabled());
    }
}

void ActionsTest::failed_delete_data()
{
    QTest::addColumn<DeleteFailure>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("count_after");
    QTest::addColumn<int>("selected_after");
    QTest::addColumn<int>("shown_after");
    // Gone from the list: the entry above, as after a delete that worked. Still there: kept.
    QTest::newRow("already gone") << DeleteFailure::Gone << "ファイルがありません。" << 4 << 1 << 1;
    // A folder is not listed as a shot even under a shot's name, so the count drops to 4 just as
    // when the file is gone.
    QTest::newRow("replaced by a folder")
        << DeleteFailure::Folder << "フォルダは削除できません。" << 4 << 1 << 1;
    QTest::newRow("read-only") << DeleteFailure::ReadOnly << "読み取り専用のファイルです。" << 5 << 2 << 2;
    // The name a_first.jpg is expected to sort before the shots, so the new list has 6 entries and
    // shot 2 moves from row 2 to row 3. The selection has to follow the file and not the row
    // number.
    QTest::newRow("read-only, a shot added above meanwhile")
        << DeleteFailure::ReadOnlyShotAdded << "読み取り専用のファイルです。" << 6 << 3 << 2;
}

void ActionsTest::failed_delete()
{
    QFETCH(DeleteFailure, kind);
    QFETCH(QString, reason);
    QFETCH(int, count_after);
    QFETCH(int, selected_after);
    QFETCH(int, shown_after);
    GameFixture game(5);
    StartedWindow s(game);
    s.list().set_selected_index(2);
    const QString path = game.shot(2);
    const QByteArray bytes = read_file(path);
    // Done after the window has built its list, so that the entry is still there to be deleted
    // when its file no longer is.
    if (kind == DeleteFailure::Gone || kind == DeleteFailure::Folder)
        QVERIFY(QFile::remove(path));
    if (kind == DeleteFailure::Folder)
        QVERIFY(QDir().mkdir(path));
    const bool read_only = kind == DeleteFailure::ReadOnly || kind == DeleteFailure::ReadOnlyShotAdded;
    // On Unix a file's own write permission does not decide whether it can be removed, its
    // folder's does. The refusal expected here therefore depends on the file's permission being
    // looked at as well.
    if (read_only)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    if (kind == DeleteFailure::ReadOnlyShotAdded)
        test::write_jpeg(game.shots() + "/a_first.jpg", {10, 10});

    SeenBox failure;
    // Has to live through delete_with: that helper answers the question, and the failure box comes
    // up before its trigger() returns.
    auto answerer = answer_failure(failure);
    delete_with(s, QMessageBox::Yes);
    QVERIFY(!answerer->timed_out());
    QCOMPARE(failure.title, QStringLiteral("削除"));
    QCOMPARE(failure.icon, QMessageBox::Warning);
    QCOMPARE(failure.buttons, QMessageBox::Ok);
    QCOMPARE(failure.text, "「" + test::shot_name(2) + "」を\n削除できませんでした。\n" + reason);
    QCOMPARE(failure.lines, failure.text.split('\n')); // no line wrapped on screen
    if (kind == DeleteFailure::Folder)
        QVERIFY(QFileInfo(path).isDir());
    if (read_only)
        QCOMPARE(read_file(path), bytes);
    // The neighbours are checked one by one, as the count alone would not show that a different
    // shot had been removed.
    for (int i : {0, 1, 3, 4})
        QVERIFY(QFile::exists(game.shot(i)));
    // Re-read: what is on disk.
    QCOMPARE(s.list().count(), count_after);
    QCOMPARE(s.child<QLabel>("lbl_jpg")->text(), QStringLiteral("Total Shots : %1").arg(count_after));
    QCOMPARE(s.list().selected_index(), selected_after);
    QCOMPARE(s.catalogue().caption(), caption_of(selected_after, test::shot_name(shown_after)));
    QCOMPARE(s.window->catalogue().current().name, test::shot_name(shown_after));
}

// With the folder swapped, the shot asked about is still deleted, in its own folder, which by then
// has another name. With the shot itself swapped, the file at that name is no longer the one asked
// about, and the delete is refused.
void ActionsTest::delete_after_a_swap_data()
{
    QTest::addColumn<Swap>("swap");
    QTest::addColumn<bool>("deleted"); // the shot asked about, in the folder it was in
    QTest::newRow("ScreenShot folder swapped for a link while the menu is up") << Swap::FolderAtMenu << true;
    QTest::newRow("ScreenShot folder swapped for a link while the question is up")
        << Swap::FolderAtQuestion << true;
    QTest::newRow("the shot swapped for a link while the question is up") << Swap::ShotAtQuestion << false;
}

// Another folder holds a file of the shot's name: a link to it, put in the place of the game's
// ScreenShot folder or of the shot itself after the menu opened, never has that file deleted.
void ActionsTest::delete_after_a_swap()
{
    QFETCH(Swap, swap);
    QFETCH(bool, deleted);
#ifdef Q_OS_UNIX
    GameFixture game(3);
    const QString other = game.game() + "/Other";
    // Takes the whole ScreenShot folder, or in the last row just the shot, which is why
    // asked_about below has two forms.
    const QString moved = game.game() + "/ScreenShot.old";
    const QString name = test::shot_name(1);
    QVERIFY(QDir().mkdir(other));
    // Known bytes under the shot's name, so that the check after the delete shows the file behind
    // the link to be both present and unchanged.
    test::write_file(other + "/" + name, "other folder's file");
    StartedWindow s(game);
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    s.catalogue().select(1);
    // The rename has to come first, because a link cannot be made while its name is still taken.
    const auto swap_now = [&] {
        if (swap == Swap::ShotAtQuestion) {
            QVERIFY(QDir().rename(game.shot(1), moved));
            QVERIFY(QFile::link(other + "/" + name, game.shot(1)));
        } else {
            QVERIFY(QDir().rename(game.shots(), moved));
            QVERIFY(QFile::link(other, game.shots()));
        }
    };
    const auto menu = test::answer_menu([&](QMenu* popup) {
        // The menu is already open here, so the swap falls between its opening and the choice of
        // delete.
        if (swap == Swap::FolderAtMenu)
            swap_now();
        QTest::keyClick(popup, Qt::Key_X);
    });
    SeenBox refusal;
    bool asked = false;
    // Handles the question and the refusal in one place, since the swap has to happen while the
    // question is still open, before Yes is clicked.
    ModalAnswerer boxes([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Whatever is not a message box, such as the menu, is left to the other answerer.
        if (box == nullptr)
            return false;
        if (box->text() != confirm_text) {
            // The values go by the order of SeenBox's members, so this line has to follow any
            // change there.
            refusal = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), {}, true, {}};
            box->button(QMessageBox::Ok)->click();
            return true;
        }
        asked = true;
        if (swap != Swap::FolderAtMenu)
            swap_now();
        box->button(QMessageBox::Yes)->click();
        return false; // a refusal may follow
    });
    right_press_entry(s.list(), 1);
    QVERIFY(!menu->timed_out());
    QVERIFY(!boxes.timed_out());
    QVERIFY(asked);

    QCOMPARE(read_file(other + "/" + name), QByteArray("other folder's file"));
    const QString asked_about = swap == Swap::ShotAtQuestion ? moved : moved + "/" + name;
    // The shot asked about is looked for at the place it was moved to; it is there exactly when
    // the delete was refused.
    QCOMPARE(QFileInfo::exists(asked_about), !deleted);
    QCOMPARE(refusal.seen, !deleted);
    if (!deleted) {
        QCOMPARE(refusal.title, QStringLiteral("削除"));
        QCOMPARE(refusal.text,
            "「" + name
                + "」を\n削除できませんでした。\n確認の間にファイルが入れ替わったため、削除しませんでした。");
        // The link stays as well: a refused delete removes neither the moved shot nor what now
        // stands at its name.
        QVERIFY(QFileInfo(game.shot(1)).isSymLink());
    }
#else
    Q_UNUSED(swap);
    Q_UNUSED(deleted);
    QSKIP("links to folders are made differently");
#endif
}

// The last row makes source and target one and the same file: the tool's folder is listed, and its
// only entry is the file that the copy would write.
void ActionsTest::copy_data()
{
    QTest::addColumn<bool>("name_taken");
    QTest::addColumn<bool>("own_folder_listed");
    QTest::newRow("new file") << false << false;
    QTest::newRow("replaces a file of that name") << true << false;
    QTest::newRow("onto itself while the tool's folder is listed") << true << true;
}

void ActionsTest::copy()
{
    QFETCH(bool, name_taken);
    QFETCH(bool, own_folder_listed);
    GameFixture game(3, {64, 48});
    const QString name = test::shot_name(1);
    const QString target = game.own_shots() + "/" + name;
    // Another size and colour than the fixture's shots, so that equal bytes afterwards prove the
    // old file was replaced.
    if (name_taken)
        test::write_jpeg(target, {32, 32}, Qt::red);
    StartedWindow s(game);
    if (own_folder_listed)
        s.window->catalogue().switch_folder();
    // The tool's folder holds just the one file, at row 0, while in the game's folder shot 1 is at
    // row 1.
    s.list().set_selected_index(own_folder_listed ? 0 : 1);
    // Read before the copy: when the shot is copied onto itself, reading it afterwards would
    // compare the file with itself and miss a loss of its content.
    const QByteArray source = read_file(s.window->catalogue().current().path);
    const QDateTime source_time = QFileInfo(s.window->catalogue().current().path).lastModified();
    const QString caption = s.catalogue().caption();
    const QImage picture = s.preview().picture();
    const int count = s.list().count();
    const QByteArray game_shot = read_file(game.shot(1));

    auto box = notice_anything();
    s.window->shot_menu().copy_action->trigger();
    QVERIFY(!box->answered()); // no question, no message
    QCOMPARE(read_file(target), source);
    QCOMPARE(QFileInfo(target).lastModified(), source_time);
    // The whole listing is compared, so a leftover work file beside the copy would fail the test
    // too.
    QCOMPARE(names_in(game.own_shots()), QStringList{name});
    QCOMPARE(read_file(game.shot(1)), game_shot);
    // Nothing else happens: the list is not re-read, the preview is as it was.
    QCOMPARE(s.list().count(), count);
    QCOMPARE(s.catalogue().caption(), caption);
    QCOMPARE(s.preview().picture(), picture);
}

void ActionsTest::failed_copy_data()
{
    // The kind sets up the obstacle in failed_copy, and the reason is the one line of the message
    // that differs between the rows.
    QTest::addColumn<CopyFailure>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the tool's folder missing") << CopyFailure::NoFolder << "コピー先のフォルダがありません。";
    QTest::newRow("name taken by a folder")
        << CopyFailure::NameIsFolder << "コピー先に同じ名前のフォルダがあります。";
    QTest::newRow("source gone") << CopyFailure::SourceGone << "コピー元のファイルがありません。";
    QTest::newRow("target read-only") << CopyFailure::ReadOnly << "コピー先のファイルは読み取り専用です。";
}

void ActionsTest::failed_copy()
{
    QFETCH(CopyFailure, kind);
    QFETCH(QString, reason);
    GameFixture game(3);
    const QString name = test::shot_name(1);
    const QString target = game.own_shots() + "/" + name;
    StartedWindow s(game);
    s.list().set_selected_index(1);
    // The obstacles are put up only after shot 1 is selected, since it has to be loaded before its
    // file or the target folder is tampered with.
    if (kind == CopyFailure::NoFolder)
        QVERIFY(QDir(game.own_shots()).removeRecursively());
    if (kind == CopyFailure::NameIsFolder)
        QVERIFY(QDir().mkdir(target));
    if (kind == CopyFailure::SourceGone)
        QVERIFY(QFile::remove(game.shot(1)));
    QByteArray old_target;
    if (kind == CopyFailure::ReadOnly) {
        test::write_jpeg(target, {20, 20}, Qt::red);
        // Kept so that a target which was emptied or partly written before the failure would be
        // noticed.
        old_target = read_file(target);
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
    }
    // Taken after the obstacle is in place, so the blocking folder or the read-only file is part
    // of what has to stay as it is.
    const QStringList own_before = names_in(game.own_shots());
    const QString caption = s.catalogue().caption();

    test::SeenBox seen;
    auto answerer = test::answer_message_box(seen, QMessageBox::Ok);
    s.window->shot_menu().copy_action->trigger();
    QVERIFY(!answerer->timed_out());
    QCOMPARE(seen.title, QStringLiteral("フォルダへコピー"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.text,
        "「" + name + "」を\nフォルダへコピーできませんでした。\n" + reason + "\nコピー先："
            + QDir::toNativeSeparators(game.own_shots()));
    // The box breaks the sentences only where the text does; the folder's path, as long as the
    // test's temporary folder name happens to draw, may wrap.
    const QStringList written = seen.text.split('\n');
    // The text has four lines, so the first three have to match one to one. If the path in the
    // fourth is wrapped into two, seen.lines has five entries, and the last two joined have to
    // give the fourth again.
    QCOMPARE(seen.lines.mid(0, written.size() - 1), written.mid(0, written.size() - 1));
    QCOMPARE(seen.lines.mid(written.size() - 1).join(QString()), written.last());
    // Nothing lost, nothing made; the program goes on as before.
    QCOMPARE(names_in(game.own_shots()), own_before);
    // A missing folder has to stay missing: the copy reports it and does not create it.
    QCOMPARE(QFileInfo::exists(game.own_shots()), kind != CopyFailure::NoFolder);
    QCOMPARE(QFileInfo(target).isDir(), kind == CopyFailure::NameIsFolder);
    if (kind == CopyFailure::ReadOnly)
        QCOMPARE(read_file(target), old_target);
    QCOMPARE(QFile::exists(game.shot(1)), kind != CopyFailure::SourceGone);
    // This is 3 even when the source file is gone, because a failed copy does not read the folder
    // again.
    QCOMPARE(s.list().count(), 3);
    QCOMPARE(s.list().selected_index(), 1);
    QCOMPARE(s.catalogue().caption(), caption);
}

void ActionsTest::action_for_a_shot_no_longer_shown_data()
{
    QTest::addColumn<ShotAction>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("copy") << ShotAction::Copy
                          << "表示中のスクリーンショットが変わったため、コピーしませんでした。";
    QTest::newRow("delete") << ShotAction::Delete
                            << "表示中のスクリーンショットが変わったため、削除しませんでした。";
}

// The preview moved on between the menu's opening and the action: nothing is done, and a box
// (not the delete's question) says so.
void ActionsTest::action_for_a_shot_no_longer_shown()
{
    QFETCH(ShotAction, action);
    QFETCH(QString, text);
    GameFixture game(3);
    StartedWindow s(game);
    s.list().set_selected_index(1);
    // Stands for the shot a menu was opened on; the selection then moves to shot 2 before the
    // action arrives.
    const QString opened_on = game.shot(1);
    s.list().set_selected_index(2);
    const QByteArray shown = read_file(game.shot(2));

    SeenBox seen;
    // No filter is given, so if the delete's question came up it would be recorded here too and
    // fail the comparisons of buttons and text.
    auto answerer = test::answer_message_box(seen, QMessageBox::Ok);
    if (action == ShotAction::Copy) {
        // The signal is sent by hand with the old path, which gives the order "menu opened,
        // preview changed, action chosen" without a real menu.
        emit s.menu().copy_chosen(opened_on, s.window.get());
    } else {
        emit s.menu().delete_chosen(
            std::make_shared<const platform::FileToDelete>(opened_on), s.window.get());
    }
    QVERIFY(!answerer->timed_out());
    QVERIFY(seen.seen);
    QCOMPARE(
        seen.title, action == ShotAction::Copy ? QStringLiteral("フォルダへコピー") : QStringLiteral("削除"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::Ok);
    QCOMPARE(seen.text, text);
    QVERIFY(names_in(game.own_shots()).isEmpty());
    // Neither the shot the menu was opened on nor the one now shown may be touched.
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::exists(game.shot(i)));
    QCOMPARE(read_file(game.shot(2)), shown);
    QCOMPARE(s.list().selected_index(), 2);
}

// The data settles on a shot at the first request for its content, not when the drag starts. Here
// the drag begins on shot 1, the selection moves to 2, urls() gives shot 2, and after a move to 3
// it still gives shot 2.
void ActionsTest::drag_data_is_lazy()
{
    GameFixture game(4);
    StartedWindow s(game);
    // With the placeholder up no drag starts, from either source.
    emit s.list().drag_requested();
    emit s.preview().drag_requested();
    QVERIFY(drags_from(&s.list()).isEmpty());
    QVERIFY(drags_from(&s.preview()).isEmpty());

    s.list().set_selected_index(1);
    emit s.list().drag_requested();
    const QList<QDrag*> drags = drags_from(&s.list());
    QCOMPARE(drags.size(), 1);
    QCOMPARE(drags[0]->supportedActions(), Qt::CopyAction);
    const QMimeData* data = drags[0]->mimeData();
    // Asking for the formats must not count as that first request: shot 1 is current here, yet the
    // urls below are those of shot 2.
    QCOMPARE(data->formats(), QStringList{"text/uri-list"});

    // Asked after the press: the shot current at the first request, kept from then on.
    s.list().set_selected_index(2);
    QCOMPARE(data->urls(), url_of(game.shot(2)));
    // In text/uri-list each line ends in CR LF, the last one too, and the URL is in its
    // percent-encoded form.
    QCOMPARE(data->data("text/uri-list"), QUrl::fromLocalFile(game.shot(2)).toEncoded() + "\r\n");
    s.list().set_selected_index(3);
    QCOMPARE(data->urls(), url_of(game.shot(2)));

    // The preview carries the same data for the same shot.
    emit s.preview().drag_requested();
    QCOMPARE(drags_from(&s.preview()).size(), 1);
    QCOMPARE(drags_from(&s.preview())[0]->supportedActions(), Qt::CopyAction);
    // A new drag has data of its own, so it gives the shot current now, 3, although the list's
    // earlier drag keeps to 2.
    QCOMPARE(drags_from(&s.preview())[0]->mimeData()->urls(), url_of(game.shot(3)));
    // A drag changes nothing in the program.
    QCOMPARE(s.list().selected_index(), 3);
    QCOMPARE(s.list().count(), 4);
    QCOMPARE(s.catalogue().caption(), caption_of(3, test::shot_name(3)));
    // The pointers in drags and data must not be used after this, since the drags and their data
    // are deleted here.
    drop_finished_drags();

    // An answer given stays valid without the window; one never given is empty, not a crash.
    ShotMimeData asked(s.window->catalogue());
    ShotMimeData never_asked(s.window->catalogue());
    // This request fixes the answer of the first object, while the second is left without one
    // until the window is gone.
    QCOMPARE(asked.urls(), url_of(game.shot(3)));
    // Destroys the window while both data objects live on. From here s.list(), s.catalogue() and
    // the other accessors must not be called, because they go through the window.
    s.window.reset();
    QCOMPARE(asked.urls(), url_of(game.shot(3)));
    QVERIFY(never_asked.urls().isEmpty());
}

void ActionsTest::drag_path_data()
{
    QTest::addColumn<ListedFolder>("folder");
    QTest::newRow("game folder") << ListedFolder::Game;
    QTest::newRow("tool's own folder") << ListedFolder::Own;
    QTest::newRow("game folder named relative to the program's folder") << ListedFolder::GameByRelativePath;
}

void ActionsTest::drag_path()
{
    QFETCH(ListedFolder, folder);
    GameFixture game(2);
    test::write_jpeg(game.own_shots() + "/" + test::shot_name(5), {20, 20});
    // The current folder belongs to the whole process, so it is noted here and put back further
    // down.
    const QString working = QDir::currentPath();
    const QString root = QFileInfo(game.program()).path();
    // The current folder is set to the one above the program's. Taken from there, "../game" would
    // lead one level too high; it names the game's folder only when taken from the program's
    // folder.
    if (folder == ListedFolder::GameByRelativePath) {
        QVERIFY(QDir::setCurrent(root));
        game.write_ini("../game\r\n");
    }
    StartedWindow s(game);
    if (folder == ListedFolder::Own)
        s.window->catalogue().switch_folder();
    // The tool's folder holds just shot 5, which is therefore at row 0.
    s.list().set_selected_index(folder == ListedFolder::Own ? 0 : 1);
    ShotMimeData data(s.window->catalogue());
    const QList<QUrl> urls = data.urls();
    // Put back before the checks, as a failing one returns at once and would leave the later tests
    // in this folder.
    QDir::setCurrent(working);
    const QString expected
        = folder == ListedFolder::Own ? game.own_shots() + "/" + test::shot_name(5) : game.shot(1);
    QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(expected)});
    QVERIFY(QFileInfo(urls[0].toLocalFile()).isAbsolute());
}

void ActionsTest::keys_on_the_list_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Names the one thing the key may bring about; the test also checks that the other two did not
    // happen.
    QTest::addColumn<QString>("effect");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << "viewer";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "viewer";
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << "menu";
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "menu";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "confirm";
}

void ActionsTest::keys_on_the_list()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    // Enough entries that row 45 is out of view when the list is scrolled to its top.
    GameFixture game(60);
    StartedWindow s(game);
    ShotList& list = s.list();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    // The list high on the small offscreen screen, so the menu need not move to fit.
    s.window->move(s.window->pos() + QPoint(100, -250) - list.viewport()->mapToGlobal(QPoint()));
    list.setFocus();
    const auto press = [&] { QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };

    // Nothing loaded: no key opens, offers or asks anything.
    auto nothing = notice_anything();
    press();
    QVERIFY(!nothing->answered());
    QCOMPARE(s.viewer(), nullptr);
    // Has to go before the next press, or it would close the menu or the question that the
    // answerers below are to record.
    nothing.reset();

    list.set_selected_index(45);
    // Moves the selected entry out of view, so that the menu keys have to scroll it back before
    // the menu can open at it.
    list.scrollToTop();
    SeenMenu menu;
    SeenBox confirmation;
    auto menu_answer = answer_menu_by_keys(menu, {Qt::Key_Escape});
    auto confirm = answer_confirmation(confirmation, QMessageBox::No);
    press();
    // Both answerers are installed in every row although at most one gets something to answer; the
    // other has to stay idle without timing out.
    QVERIFY(!menu_answer->timed_out());
    QVERIFY(!confirm->timed_out());
    // The viewer may not have been made at all, so the null pointer is ruled out before asking
    // whether it is visible.
    QCOMPARE(s.viewer() != nullptr && s.viewer()->isVisible(), effect == "viewer");
    QCOMPARE(menu.seen, effect == "menu");
    QCOMPARE(confirmation.seen, effect == "confirm");
    if (menu.seen) {
        // At the selected entry, scrolled into view.
        const QRect entry = list.visualRect(list.model()->index(45, 0));
        QVERIFY(list.viewport()->rect().contains(entry));
        // The entry's corner is turned into screen coordinates, as the menu's position is given in
        // those.
        QVERIFY(QRect(list.viewport()->mapToGlobal(entry.topLeft()), entry.size()).contains(menu.pos));
    }
    QVERIFY(QFile::exists(game.shot(45))); // answered No
    QCOMPARE(list.selected_index(), 45);
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// here, after the declaration.
QTEST_MAIN(ActionsTest)
#include "test_actions.moc"
