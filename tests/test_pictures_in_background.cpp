// Shots decoded in the background: while a picture is being decoded the window answers input and
// timers, keeps the picture it shows, and never shows a picture of a shot no longer selected;
// the viewer opened on, or stepped onto, such a shot shows it as the file holds it once decoded.

#include "decode_gate.h"
#include "viewer.h"
#include "window.h"

#include <QTest>
#include <QTimer>
#include <array>

using namespace kalv;
using test::GameFixture;
using test::StartedWindow;

namespace {

constexpr std::array<Qt::GlobalColor, 5> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};

// Shots larger than the preview, each of its own colour, so the preview holds a reduced copy and
// the viewer has to decode the natural size.
struct ColouredShots {
    explicit ColouredShots(QSize size)
    {
        for (std::size_t i = 0; i < colours.size(); ++i)
            test::write_jpeg(game.shot(int(i)), size, colours[i]);
    }
    GameFixture game{0};
};

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

int colour_shown(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QColor seen = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (near(seen, colours[i]))
            return int(i);
    return -1;
}

// Counts a fast timer's ticks: the event loop runs while a decode is held.
struct Ticks {
    Ticks()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start();
    }
    QTimer timer;
    int count = 0;
};

} // namespace

class PicturesInBackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void first_shot_decoded_once_the_window_is_up();
    void list_answers_while_decoding();
    void viewer_opened_on_a_slow_shot();
    void viewer_opened_with_nothing_to_show();
    void viewer_stepped_onto_a_slow_shot();
};

void PicturesInBackgroundTest::first_shot_decoded_once_the_window_is_up()
{
    ColouredShots shots({160, 120});
    StartedWindow s(shots.game);
    QVERIFY(s.loaded);
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    QTRY_COMPARE(s.catalogue().pictures().held(), 1);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    // The first Down selects entry 1, whose picture is shown before the key's handling ends.
    s.list().setFocus();
    QTest::keyClick(&s.list(), Qt::Key_Down);
    QCOMPARE(s.list().selected_index(), 0);
    QCOMPARE(colour_shown(s.preview().picture()), 0);
}

void PicturesInBackgroundTest::list_answers_while_decoding()
{
    ColouredShots shots({160, 120});
    StartedWindow s(shots.game);
    QVERIFY(s.loaded);
    ShotList& list = s.list();
    list.setFocus();
    list.set_selected_index(0);
    QTRY_COMPARE(colour_shown(s.preview().picture()), 0);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());

    test::DecodeGate gate;
    const int last = int(colours.size()) - 1;
    gate.hold(shots.game.shot(last));
    Ticks ticks;
    QTest::keyClick(&list, Qt::Key_End);
    // The jump is taken at once; its picture is on its way, the old one stays meanwhile.
    QCOMPARE(list.selected_index(), last);
    QCOMPARE(s.catalogue().caption(), test::caption_of(last, test::shot_name(last)));
    QTRY_VERIFY(ticks.count >= 5);
    QCOMPARE(colour_shown(s.preview().picture()), 0);
    // The next key is handled too, and its shot, decoded at once, is shown.
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(list.selected_index(), last - 1);
    QTRY_COMPARE(colour_shown(s.preview().picture()), last - 1);
    // The jump's decode ends later: its picture never comes, the selected shot's stays.
    gate.release(shots.game.shot(last));
    QTest::qWait(100);
    QCOMPARE(colour_shown(s.preview().picture()), last - 1);
    QCOMPARE(list.selected_index(), last - 1);
}

void PicturesInBackgroundTest::viewer_opened_on_a_slow_shot()
{
    const QSize size(1200, 900);
    ColouredShots shots(size);
    StartedWindow s(shots.game);
    QVERIFY(s.loaded);
    s.list().set_selected_index(1);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    QVERIFY(s.preview().picture().size() != size); // reduced to the box

    test::DecodeGate gate;
    gate.hold(shots.game.shot(1));
    Ticks ticks;
    test::double_click(&s.preview());
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    // Open at the shot's size with the preview's picture stretched to it, answering meanwhile.
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->size(), size);
    QCOMPARE(colour_shown(viewer->full_picture()->grab().toImage()), 1);
    QVERIFY(!viewer->shows_current_shot());
    QTRY_VERIFY(ticks.count >= 5);

    gate.release(shots.game.shot(1));
    QTRY_VERIFY(viewer->shows_current_shot());
    // Once shown, the viewer's pixels are the file's.
    QImage file = platform::load_picture(shots.game.shot(1));
    QCOMPARE(viewer->full_picture()->picture(), file);
    QCOMPARE(viewer->full_picture()->grab().toImage().convertToFormat(file.format()), file);
    QVERIFY(viewer->overlay_shown());
}

void PicturesInBackgroundTest::viewer_opened_with_nothing_to_show()
{
    // The preview still shows the shot before while the selected one is decoded: the viewer has
    // no stand-in, and comes up only once its picture is drawn, also when asked again meanwhile.
    const QSize size(1200, 900);
    ColouredShots shots(size);
    StartedWindow s(shots.game);
    QVERIFY(s.loaded);
    s.list().set_selected_index(0);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    test::DecodeGate gate;
    gate.hold(shots.game.shot(3));
    s.list().set_selected_index(3); // beyond the two decoded ahead
    QCOMPARE(colour_shown(s.preview().picture()), 0);
    test::double_click(&s.preview());
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    QVERIFY(!viewer->isVisible());
    test::double_click(&s.preview());
    QCOMPARE(s.viewer(), viewer);
    QVERIFY(!viewer->isVisible());

    gate.release(shots.game.shot(3));
    QTRY_VERIFY(viewer->isVisible());
    QVERIFY(viewer->shows_current_shot());
    QCOMPARE(viewer->size(), size);
    QCOMPARE(colour_shown(viewer->full_picture()->grab().toImage()), 3);
}

void PicturesInBackgroundTest::viewer_stepped_onto_a_slow_shot()
{
    ColouredShots shots({1200, 900});
    StartedWindow s(shots.game);
    QVERIFY(s.loaded);
    s.list().set_selected_index(0);
    QTRY_VERIFY(s.catalogue().pictures().all_ready());
    test::DecodeGate gate;
    // The shot after the first is held as it is decoded ahead, and then wanted.
    gate.hold(shots.game.shot(1));
    test::double_click(&s.preview());
    ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    QTRY_VERIFY(viewer->shows_current_shot());
    const qint64 first = viewer->full_picture()->picture().cacheKey();

    Ticks ticks;
    QVERIFY(viewer->step_shot(ViewerWindow::Direction::Forward));
    QCOMPARE(s.list().selected_index(), 1);
    // The first shot stays on screen, no longer offered to the menu's file actions.
    QCOMPARE(viewer->full_picture()->picture().cacheKey(), first);
    QVERIFY(!viewer->shows_current_shot());
    QTRY_VERIFY(ticks.count >= 5);

    gate.release(shots.game.shot(1));
    QTRY_VERIFY(viewer->shows_current_shot());
    QCOMPARE(viewer->full_picture()->picture(), platform::load_picture(shots.game.shot(1)));
    QCOMPARE(colour_shown(viewer->full_picture()->grab().toImage()), 1);
}

QTEST_MAIN(PicturesInBackgroundTest)
#include "test_pictures_in_background.moc"
