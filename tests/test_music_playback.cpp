// The real window with the real media backend and generated tracks: the default track loops,
// whatever the game folder's name holds.

#include "fixtures.h"
#include "mainwindow.h"
#include "music_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <cmath>

using namespace kalv;
using test::GameFixture;
using test::media_call;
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

} // namespace

class MusicPlaybackTest : public QObject {
    Q_OBJECT
private slots:
    void default_track_loops_data();
    void default_track_loops();
};

void MusicPlaybackTest::default_track_loops_data()
{
    QTest::addColumn<QString>("folder"); // the game folder's name
    QTest::newRow("plain") << "game";
    QTest::newRow("blanks and Japanese") << QStringLiteral("ゲーム フォルダ");
    // Nothing on this side quotes the path, so a quote in it plays like any other character.
    QTest::newRow("quote") << R"(a"b)";
    QTest::newRow("quote and blank") << R"(x" wait)";
    QTest::newRow("shell characters") << "h#s%20q?x&y;z$(id)";
}

void MusicPlaybackTest::default_track_loops()
{
    QFETCH(QString, folder);
    GameFixture fixture(1);
    const QString game_folder = QFileInfo(fixture.game()).dir().filePath(folder);
    QVERIFY(folder == "game" || QDir().rename(fixture.game(), game_folder));
    fixture.write_ini(QFile::encodeName(QDir::toNativeSeparators(game_folder)) + "\r\n");
    const QString music = game_folder + "/Data/Sound/BGM";
    QVERIFY(QDir().mkpath(music));
    write_tone(music + "/BGM_Title.mp3", 440);
    write_tone(music + "/BGM_OstrelPort.mp3", 660);
    if (QTest::currentTestFailed())
        return;

    const std::unique_ptr<platform::MediaControl> backend = platform::make_media_control();
    RecordingMedia media(backend.get());
    MainWindow window({&media, nullptr, nullptr, fixture.program(), {}, read_game_path(fixture.program())});
    QVERIFY(window.load());
    window.show_centred();
    const QString path = track_path(QDir::toNativeSeparators(game_folder), 6);

    // The start-up play and two restarts: two whole passes have ended.
    QTRY_VERIFY_WITH_TIMEOUT(media.commands.count(media_call("play", path)) >= 3, 8000);
    QCOMPARE(backend->mode(path), platform::TrackMode::playing);
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm")->text(), QStringLiteral(" タイトル"));

    // Right after a redraw the strip shows what the tick's own answers give. A tick that has
    // just restarted the track, still starting, has no length and keeps the strip as it was.
    const auto last_length = [&] {
        const qsizetype at = media.commands.lastIndexOf(media_call("length", path));
        return at < 0 ? 0.0 : media.answers.at(at).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(window.music().ticks_since_redraw() == 0 && last_length() > 0, 5000);
    const qsizetype at = media.commands.lastIndexOf(media_call("position", path));
    QCOMPARE(media.commands.at(at + 1), media_call("length", path));
    const double position = media.answers.at(at).toDouble();
    const double length = media.answers.at(at + 1).toDouble();
    QVERIFY2(
        length >= 1000 && length < 1100, qPrintable(media.answers.at(at + 1))); // with the encoder's padding
    const double p = position / length;
    QCOMPARE(window.findChild<QLabel*>("lbl_bgm_par")->text(), percent_text(p));
    const int back = window.findChild<QFrame*>("shp_back")->width();
    QCOMPARE(window.findChild<QFrame*>("shp_move")->width(), int(std::lround(bar_width(float(back), p))));

    // A track from the menu replaces the old one, and the shut-down closes it.
    window.music().choose_track(0);
    const QString other = track_path(QDir::toNativeSeparators(game_folder), 0);
    QCOMPARE(backend->mode(other), platform::TrackMode::playing);
    QCOMPARE(backend->mode(path), platform::TrackMode::none);
    window.close();
    QCOMPARE(backend->mode(other), platform::TrackMode::none);
}

QTEST_MAIN(MusicPlaybackTest)
#include "test_music_playback.moc"
