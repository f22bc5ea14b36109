// The real window with the real media backend and generated tracks: the default track loops.

#include "fixtures.h"
#include "mainwindow.h"
#include "music_fakes.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <cmath>

using namespace kalv;
using test::GameFixture;
using test::RecordingMedia;

namespace {

// The QVERIFY2 and QCOMPARE in here only return from this helper, so a caller goes on after a
// failure unless it asks QTest::currentTestFailed(). The tone lasts one second, which the length
// check in the test relies on.
void write_tone(const QString& path, int hz)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
        {"-V1", "-n", "-r", "44100", "-c", "2", path, "synth", "1", "sine", QString::number(hz)});
    QVERIFY2(sox.waitForFinished(10000), "sox (with libsox-fmt-mp3) is needed");
    QCOMPARE(sox.exitCode(), 0);
}

// The command writes its text into the 20-byte buffer and the part before the first NUL is
// returned. The result code of send() is dropped, so a test that cares whether the command failed
// calls send() itself.
QByteArray answer_to(platform::MediaControl& media, const QString& command)
{
    QByteArray answer(20, '\0');
    media.send(command, answer);
    return answer.left(answer.indexOf('\0'));
}

} // namespace

class MusicPlaybackTest : public QObject {
    Q_OBJECT
private slots:
    void default_track_loops();
};

void MusicPlaybackTest::default_track_loops()
{
    GameFixture game(1);
    const QString music = game.game() + "/Data/Sound/BGM";
    QVERIFY(QDir().mkpath(music));
    write_tone(music + "/BGM_Title.mp3", 440);
    write_tone(music + "/BGM_OstrelPort.mp3", 660);
    // A failure inside write_tone() has only left that helper; without this the window would be
    // started with no usable tracks.
    if (QTest::currentTestFailed())
        return;

    // Declared before the wrapper and the window, so it is destroyed after both of them.
    const std::unique_ptr<platform::MediaControl> backend = platform::make_media_control();
    RecordingMedia media(backend.get());
    MainWindow window({&media, nullptr, nullptr, game.program(), {}});
    QVERIFY(window.load());
    window.show_centred();
    const QString path = bgm_path(QDir::toNativeSeparators(game.game()), 6);

    // The start-up play and two restarts: two whole passes have ended.
    QTRY_VERIFY_WITH_TIMEOUT(media.commands.count(play_command(path)) >= 3, 8000);
    QCOMPARE(answer_to(*backend, status_command(path, StatusItem::Mode)), QByteArray("playing"));
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm")->text(), QStringLiteral(" タイトル"));

    // Right after a redraw the strip shows what the tick's own answers give.
    QTRY_VERIFY_WITH_TIMEOUT(window.music().bgm_tick() == 0, 3000);
    // Commands and answers are read with the same index. One tick asks for the position and then
    // the length, so the last position query and its successor belong to the same redraw.
    const qsizetype at = media.commands.lastIndexOf(status_command(path, StatusItem::Position));
    QCOMPARE(media.commands.at(at + 1), status_command(path, StatusItem::Length));
    const double position = read_number(media.answers.at(at));
    const double length = read_number(media.answers.at(at + 1));
    QVERIFY2(length >= 1000 && length < 1100, media.answers.at(at + 1)); // with the encoder's padding
    const double p = position / length;
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm_par")->text(), percent_label(p));
    const int back = window.findChild<QFrame*>("shp_back")->width();
    QCOMPARE(window.findChild<QFrame*>("shp_move")->width(), int(std::lround(bar_width(float(back), p))));

    // A track from the menu replaces the old one, and the shut-down closes it.
    QByteArray answer(20, '\0');
    // Track 0 is the second tone written above, BGM_OstrelPort.mp3.
    window.music().choose_track(0);
    const QString other = bgm_path(QDir::toNativeSeparators(game.game()), 0);
    QCOMPARE(answer_to(*backend, status_command(other, StatusItem::Mode)), QByteArray("playing"));
    // A non-zero result for a status query is taken as the sign that the track is closed; the
    // answer text is not looked at.
    QVERIFY(backend->send(status_command(path, StatusItem::Mode), answer) != 0);
    window.close();
    QVERIFY(backend->send(status_command(other, StatusItem::Mode), answer) != 0);
}

QTEST_MAIN(MusicPlaybackTest)
#include "test_music_playback.moc"
