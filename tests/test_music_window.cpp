#include "decode_gate.h"
#include "music_fakes.h"
#include "window.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kalv;
using platform::TrackMode;
using test::GameFixture;
using test::media_call;
using test::RecordingMedia;

namespace {

QString title_name()
{
    return QStringLiteral("タイトル");
}

QString native_track_path(const QString& game, int n)
{
    return track_path(QDir::toNativeSeparators(game), n);
}

QStringList poll_queries(const QString& game, int n)
{
    const QString path = native_track_path(game, n);
    return {media_call("mode", path), media_call("position", path), media_call("length", path)};
}

// A started main window whose poll is driven by the test: poll_timer stays enabled (it is the
// on/off flag) but at an interval that never fires while the test runs.
struct MediaAndGame {
    explicit MediaAndGame(int shots)
        : game(shots)
    {
    }
    RecordingMedia media;
    GameFixture game;
};

struct Started : MediaAndGame, test::StartedWindow {
    explicit Started(int shots = 1)
        : MediaAndGame(shots)
        , StartedWindow(game, Services{&media, nullptr, nullptr, {}, {}, {}})
    {
        music().poll_timer().setInterval(3600 * 1000);
        // The default track starts right after the window's first paint.
        QTRY_VERIFY(media.commands.contains(media_call("play", path(6))));
        media.take();
    }
    MusicPlayer& music() { return window->music(); }
    QLabel* track_label() { return child<QLabel>("lbl_bgm"); }
    QLabel* percent_label() { return child<QLabel>("lbl_bgm_par"); }
    int bar() { return child<QFrame>("shp_move")->width(); }
    int frame() { return child<QFrame>("shp_back")->width(); }
    void double_click_name()
    {
        const QPoint at = track_label()->mapTo(window.get(), QPoint(20, track_label()->height() / 2));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            music().poll();
    }
    QString path(int n) const { return native_track_path(game.game(), n); }
};

// A count taken when the widget it watches is first painted (with `when`, the first time it is
// painted with `when` true); -1 before.
class CountAtFirstPaint final : public QObject {
public:
    explicit CountAtFirstPaint(
        std::function<int()> count, std::function<bool()> when = [] { return true; })
        : count_(std::move(count))
        , when_(std::move(when))
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && count < 0 && when_())
            count = count_();
        return false;
    }
    int count = -1;

private:
    std::function<int()> count_;
    std::function<bool()> when_;
};

QStringList checked_items(MusicPlayer& music)
{
    QStringList checked;
    for (int i = 0; i < track_count; ++i)
        if (music.track_action(i)->isChecked())
            checked << music.track_action(i)->objectName();
    return checked;
}

} // namespace

class MusicWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
    void track_waits_for_the_opening_picture_data();
    void track_waits_for_the_opening_picture();
    void track_after_the_first_down_s_picture();
    void opening_picture_beside_the_window_data();
    void opening_picture_beside_the_window();
    void shutdown_closes_in_every_state_data();
    void shutdown_closes_in_every_state();
    void toggle_and_unpolled_state();
    void restart_on_stopped_data();
    void restart_on_stopped();
    void redraw_on_every_tenth_tick();
    void track_menu_data();
    void track_menu();
    void no_media_control();
};

void MusicWindowTest::startup_data()
{
    QTest::addColumn<QString>("ini"); // %1 is the game folder; empty: no settings file
    QTest::addColumn<bool>("plays");
    QTest::newRow("game folder") << "%1" << true;
    QTest::newRow("no settings file") << "" << false;
    // Of these rows this is the one in which load() stops with a message box.
    QTest::newRow("missing screenshot folder") << "%1/nowhere" << false;
}

void MusicWindowTest::startup()
{
    QFETCH(QString, ini);
    QFETCH(bool, plays);
    GameFixture game(2);
    if (ini.isEmpty())
        QFile::remove(game.program() + "/kalv_sst.ini");
    else
        game.write_ini(QDir::toNativeSeparators(ini.arg(game.game())).toLocal8Bit() + "\r\n");
    RecordingMedia media;
    MainWindow window({&media, nullptr, nullptr, game.program(), {}, read_game_path(game.program())});
    MusicPlayer& music = window.music();
    QCOMPARE(music.track_action(6)->text(), QStringLiteral("6"));
    QVERIFY(music.poll_timer().isActive());
    QCOMPARE(music.poll_timer().interval(), 100);

    test::SeenBox seen;
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    const bool shown = window.load();
    QCOMPARE(seen.seen, !ini.isEmpty() && !plays);
    QCOMPARE(shown, !seen.seen);

    // The menu is set up before anything else, whatever stops the start-up.
    QCOMPARE(music.track_menu().objectName(), QStringLiteral("m_bgm_main"));
    QCOMPARE(music.track_menu().title(), QStringLiteral("BGM"));
    for (int i = 0; i < track_count; ++i)
        QCOMPARE(music.track_action(i)->text(), track_display_name(i));
    QCOMPARE(checked_items(music), QStringList{"m_bgm_6"});
    QCOMPARE(music.current_track(), 6);

    // The track is named for the window's first picture, but nothing is sent before it is up
    // (the poll runs from construction, so a tick may come while the stop box is open).
    auto* label = window.findChild<QLabel*>("lbl_bgm");
    const QString path = native_track_path(plays ? game.game() : QString(), 6);
    QStringList sent = media.take();
    sent.removeIf([](const QString& call) { return !call.startsWith(QLatin1String("play ")); });
    QCOMPARE(sent, QStringList{});
    QCOMPARE(label->text(), plays ? " " + title_name() : QStringLiteral(" BGM:"));
    if (!shown)
        return;

    // Then the track starts, once, after the first paint; the poll runs on its own from the
    // load, with no game path under the bare music folder.
    CountAtFirstPaint first_paint([&media] { return int(media.commands.size()); });
    window.installEventFilter(&first_paint);
    window.show_centred();
    QTRY_VERIFY(first_paint.count >= 0);
    QTRY_VERIFY(media.commands.size() >= (plays ? 7 : 6));
    QVERIFY(!media.commands.mid(0, first_paint.count).contains(media_call("play", path)));
    QCOMPARE(media.commands.count(media_call("play", path)), plays ? 1 : 0);
    media.commands.removeAll(media_call("play", path));
    QCOMPARE(media.commands.mid(0, 3), poll_queries(plays ? game.game() : QString(), 6));
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm_par")->text(), QStringLiteral("100.0%"));
}

void MusicWindowTest::track_waits_for_the_opening_picture_data()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("picture decoded") << true;
    QTest::newRow("picture too slow") << false;
}

// On two cores the track's start slowed the decode the first Down waits for: the track starts
// once that picture is in, or a moment after the paint when it takes long.
void MusicWindowTest::track_waits_for_the_opening_picture()
{
    QFETCH(bool, released);
    GameFixture game(2);
    test::DecodeGate gate;
    gate.hold(game.shot(0));
    RecordingMedia media;
    test::StartedWindow s(game, Services{&media, nullptr, nullptr, {}, {}, {}});
    const auto release = gate.released_at_exit();
    QVERIFY(s.loaded);
    const QString play = media_call("play", native_track_path(game.game(), 6));
    QTRY_VERIFY(gate.started().contains(game.shot(0)));
    QVERIFY(!media.commands.contains(play));
    if (released)
        gate.release(game.shot(0));
    QTRY_VERIFY(media.commands.contains(play));
    gate.release_all();
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    QCOMPARE(media.commands.count(play), 1);
}

// A Down while the opening picture is decoded: its picture is painted before the track starts,
// which on two cores slowed that picture's way to the screen.
void MusicWindowTest::track_after_the_first_down_s_picture()
{
    GameFixture game(2);
    RecordingMedia media;
    MainWindow window({&media, nullptr, nullptr, game.program(), {}, read_game_path(game.program())});
    test::DecodeGate gate; // goes first, letting the window's decodes end
    gate.hold(game.shot(0));
    QVERIFY(window.load());
    window.show_centred();
    QTRY_VERIFY(gate.started().contains(game.shot(0)));
    QTest::keyClick(window.findChild<ShotList*>("lst_jpg"), Qt::Key_Down);
    QCOMPARE(window.catalogue().current().index, 0);
    QVERIFY(!window.catalogue().preview_shows_loaded_shot());

    const QString play = media_call("play", native_track_path(game.game(), 6));
    CountAtFirstPaint plays_at_picture([&] { return int(media.commands.count(play)); },
        [&window] { return window.catalogue().preview_shows_loaded_shot(); });
    window.findChild<PreviewPane*>("img_pre")->installEventFilter(&plays_at_picture);
    gate.release(game.shot(0));
    QTRY_VERIFY(media.commands.contains(play));
    QCOMPARE(plays_at_picture.count, 0);
    QCOMPARE(media.commands.count(play), 1);
    QCOMPARE(gate.started().count(game.shot(0)), 1);
}

void MusicWindowTest::opening_picture_beside_the_window_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<bool>("before_the_paint");
    QTest::newRow("two cores") << 2 << false;
    QTest::newRow("four cores") << 4 << true;
}

// With a core to spare entry 1 is decoded while the window is made; on two it waits for the
// window's first paint to begin, where beside the window's making its decode took a core from it.
// Either way the window comes first, then the track, and the first Down finds its picture decoded.
void MusicWindowTest::opening_picture_beside_the_window()
{
    QFETCH(int, cores);
    QFETCH(bool, before_the_paint);
    GameFixture game(2);
    RecordingMedia media;
    MainWindow window({&media, nullptr, nullptr, game.program(), {}, read_game_path(game.program()), cores});
    test::DecodeGate gate; // goes first, letting the window's decodes end
    gate.hold(game.shot(0));
    QVERIFY(window.load());
    QCOMPARE(window.catalogue().pictures().held(), before_the_paint ? 1 : 0);
    if (before_the_paint)
        QTRY_VERIFY(gate.started().contains(game.shot(0)));

    CountAtFirstPaint first_paint([&media] { return int(media.commands.size()); });
    window.installEventFilter(&first_paint);
    CountAtFirstPaint held_at_paint([&window] { return window.catalogue().pictures().held(); });
    window.findChild<PreviewPane*>("img_pre")->installEventFilter(&held_at_paint);
    window.show_centred();
    QTRY_VERIFY(first_paint.count >= 0);
    QCOMPARE(held_at_paint.count, 1);
    QTRY_VERIFY(gate.started().contains(game.shot(0)));
    const QString play = media_call("play", native_track_path(game.game(), 6));
    QVERIFY(!media.commands.contains(play));
    gate.release(game.shot(0));
    QTRY_VERIFY(media.commands.contains(play));
    QTRY_VERIFY(window.catalogue().pictures().all_ready());

    QTest::keyClick(window.findChild<ShotList*>("lst_jpg"), Qt::Key_Down);
    QCOMPARE(window.catalogue().current().index, 0);
    QVERIFY(window.catalogue().preview_shows_loaded_shot());
    QCOMPARE(gate.started().count(game.shot(0)), 1);
}

void MusicWindowTest::shutdown_closes_in_every_state_data()
{
    QTest::addColumn<bool>("stop_first");
    QTest::addColumn<bool>("choose_while_off");
    QTest::newRow("playing") << false << false;
    QTest::newRow("stopped") << true << false;
    QTest::newRow("playing unpolled") << true << true;
}

void MusicWindowTest::shutdown_closes_in_every_state()
{
    QFETCH(bool, stop_first);
    QFETCH(bool, choose_while_off);
    Started s;
    if (stop_first)
        s.music().toggle();
    if (choose_while_off)
        s.music().choose_track(2);
    s.media.take();
    s.window->close();
    QCOMPARE(s.media.take(), QStringList{media_call("close", s.path(choose_while_off ? 2 : 6))});
}

void MusicWindowTest::toggle_and_unpolled_state()
{
    Started s;
    s.media.position_answer = 500;
    s.media.length_answer = 1000;
    s.ticks(10);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("50.0%"));
    QCOMPARE(s.bar(), 101); // 201 × 0.5, rounded
    s.media.take();

    // Playing → Stopped: the bar shows full and the poll stops; the check mark stays.
    s.double_click_name();
    QCOMPARE(s.media.take(), QStringList{media_call("close", s.path(6))});
    QCOMPARE(s.track_label()->text(), " Not Play/" + title_name());
    QCOMPARE(s.bar(), s.frame());
    QCOMPARE(s.percent_label()->text(), QStringLiteral("100.0%"));
    QVERIFY(!s.music().music_on() && !s.music().poll_timer().isActive());
    QCOMPARE(checked_items(s.music()), QStringList{"m_bgm_6"});

    // Stopped → Playing: the track starts again and the poll runs.
    s.music().track_action(6)->setChecked(false);
    s.double_click_name();
    QCOMPARE(s.media.take(), QStringList{media_call("play", s.path(6))});
    QCOMPARE(s.track_label()->text(), " " + title_name());
    QVERIFY(s.music().music_on() && s.music().poll_timer().isActive());
    QCOMPARE(checked_items(s.music()), QStringList{"m_bgm_6"});
    QCOMPARE(s.percent_label()->text(), QStringLiteral("100.0%")); // until the next redraw

    // Stopped, then a track chosen: it plays without the poll, and the strip stays full.
    s.double_click_name();
    s.music().choose_track(12);
    QCOMPARE(s.media.take(),
        (QStringList{
            media_call("close", s.path(6)), media_call("close", s.path(6)), media_call("play", s.path(12))}));
    QCOMPARE(s.track_label()->text(), QStringLiteral(" 霧雨の渓谷/霧雨の渓谷入口"));
    QVERIFY(!s.music().music_on() && !s.music().poll_timer().isActive());
    QCOMPARE(s.bar(), s.frame());
    QCOMPARE(s.percent_label()->text(), QStringLiteral("100.0%"));

    // Playing unpolled → Playing: play again, poll on; only the next double-click stops.
    s.double_click_name();
    QCOMPARE(s.media.take(), QStringList{media_call("play", s.path(12))});
    QVERIFY(s.music().music_on() && s.music().poll_timer().isActive());
    s.double_click_name();
    QCOMPARE(s.media.take(), QStringList{media_call("close", s.path(12))});
    QCOMPARE(s.track_label()->text(), QStringLiteral(" Not Play/霧雨の渓谷/霧雨の渓谷入口"));
    QVERIFY(!s.music().music_on() && !s.music().poll_timer().isActive());
}

void MusicWindowTest::restart_on_stopped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("stopped") << int(TrackMode::stopped) << true;
    QTest::newRow("playing") << int(TrackMode::playing) << false;
    QTest::newRow("no device") << int(TrackMode::none) << false;
}

void MusicWindowTest::restart_on_stopped()
{
    QFETCH(int, mode);
    QFETCH(bool, restarts);
    Started s;
    s.music().choose_track(3);
    s.track_label()->setText("x");
    s.media.take();
    s.media.mode_answer = TrackMode(mode);
    s.music().poll();
    const QStringList queries = poll_queries(s.game.game(), 3);
    // A restart comes before the position is read, so that tick reads the new pass.
    const QStringList expected = restarts ? QStringList{queries[0], media_call("close", s.path(3)),
                                     media_call("play", s.path(3)), queries[1], queries[2]}
                                          : queries;
    QCOMPARE(s.media.take(), expected);
    QCOMPARE(
        s.track_label()->text(), restarts ? QStringLiteral(" 古い聖堂？(未実装MAP)") : QStringLiteral("x"));
    QCOMPARE(s.music().ticks_since_redraw(), 1);
}

void MusicWindowTest::redraw_on_every_tenth_tick()
{
    Started s;
    s.media.position_answer = 250;
    s.media.length_answer = 1000;
    for (int tick = 1; tick <= 9; ++tick) {
        s.music().poll();
        QCOMPARE(s.music().ticks_since_redraw(), tick);
        QCOMPARE(s.bar(), s.frame());
        QCOMPARE(s.percent_label()->text(), QStringLiteral("100.0%"));
    }
    s.music().poll();
    QCOMPARE(s.music().ticks_since_redraw(), 0);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("75.0%"));
    QCOMPARE(s.bar(), 151); // 201 × 0.75, rounded
    QCOMPARE(s.child<QFrame>("shp_move")->x(), s.child<QFrame>("shp_back")->x());

    // 290 / 1000 × 100 lands just below 29 in floating point; 29 % have been played all the same.
    s.media.position_answer = 290;
    s.media.length_answer = 1000;
    s.ticks(10);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("71.0%"));
    QCOMPARE(s.bar(), 143); // 201 × 0.71

    // No length: the strip keeps what it shows, nothing divides by zero.
    s.media.length_answer = 0;
    s.ticks(10);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("71.0%"));
    QCOMPARE(s.bar(), 143);

    // The count goes on where it was when the music was turned off.
    s.media.length_answer = 1000;
    s.media.position_answer = 1000;
    s.ticks(3);
    s.music().toggle();
    s.music().toggle();
    s.ticks(6);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("100.0%"));
    s.ticks(1);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("0.0%"));
    QCOMPARE(s.bar(), 0);
}

// A track of -1 means that nothing is chosen: the cancel item and leaving the menu must have the
// same effect.
void MusicWindowTest::track_menu_data()
{
    QTest::addColumn<QString>("item"); // empty: the menu is left without a choice
    QTest::addColumn<int>("track");
    QTest::newRow("another track") << "m_bgm_3" << 3;
    QTest::newRow("the current track") << "m_bgm_6" << 6;
    QTest::newRow("the last track") << "m_bgm_15" << 15;
    QTest::newRow("cancel") << "m_bgm_cancel" << -1;
    QTest::newRow("left") << "" << -1;
}

void MusicWindowTest::track_menu()
{
    QFETCH(QString, item);
    QFETCH(int, track);
    Started s;
    s.media.position_answer = 500;
    s.media.length_answer = 1000;
    s.ticks(14);
    s.media.take();

    QStringList captions;
    QStringList checked;
    QStringList marked; // items drawn with anything in the check column
    QString title;
    auto answer = test::answer_menu([&](QMenu* menu) {
        title = menu->objectName();
        const QImage drawn = menu->grab().toImage();
        for (QAction* action : menu->actions()) {
            captions << (action->isSeparator() ? action->objectName() : action->text());
            if (action->isChecked())
                checked << action->objectName();
            const QRect row = menu->actionGeometry(action);
            const QRect column
                = QRect(row.left(), row.top(), row.height(), row.height()).adjusted(2, 2, -2, -2);
            const QRgb background = drawn.pixel(column.topLeft() * drawn.devicePixelRatio());
            bool mark = false;
            for (int y = column.top(); y <= column.bottom(); ++y)
                for (int x = column.left(); x <= column.right(); ++x)
                    mark = mark || drawn.pixel(QPoint(x, y) * drawn.devicePixelRatio()) != background;
            if (mark && !action->isSeparator())
                marked << action->objectName();
        }
        if (item.isEmpty()) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        auto* chosen = menu->findChild<QAction*>(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    });
    QTest::mousePress(s.track_label(), Qt::RightButton, {}, QPoint(20, 8));
    QVERIFY(answer->answered());
    QCOMPARE(title, QStringLiteral("m_bgm_main"));
    QStringList expected;
    for (int i = 0; i < track_count; ++i)
        expected << track_display_name(i);
    expected << "m_bgm_h0"
             << "キャンセル";
    QCOMPARE(captions, expected);
    QCOMPARE(checked, QStringList{"m_bgm_6"});
    QCOMPARE(marked, QStringList{"m_bgm_6"});

    const int now = track < 0 ? 6 : track;
    const QStringList sent = track < 0
        ? QStringList{}
        : QStringList{media_call("close", s.path(6)), media_call("play", s.path(track))};
    QCOMPARE(s.media.take(), sent);
    QCOMPARE(s.music().current_track(), now);
    QCOMPARE(checked_items(s.music()), QStringList{QStringLiteral("m_bgm_%1").arg(now)});
    QCOMPARE(s.track_label()->text(), " " + track_display_name(now));
    // The choice leaves the poll's count and the strip alone.
    QCOMPARE(s.music().ticks_since_redraw(), 4);
    QCOMPARE(s.percent_label()->text(), QStringLiteral("50.0%"));
    QVERIFY(s.music().music_on() && s.music().poll_timer().isActive());
}

void MusicWindowTest::no_media_control()
{
    GameFixture game(1);
    MainWindow window({nullptr, nullptr, nullptr, game.program(), {}, read_game_path(game.program())});
    QVERIFY(window.load());
    window.music().poll_timer().setInterval(1);
    window.show_centred();
    QTest::qWait(30);
    window.music().toggle();
    window.music().toggle();
    window.music().choose_track(1);
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm")->text(), QStringLiteral(" オストレル平原2"));
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm_par")->text(), QStringLiteral("100.0%"));
    window.close();
}

QTEST_MAIN(MusicWindowTest)
#include "test_music_window.moc"
