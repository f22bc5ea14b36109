// The Windows backend for real: the Qt side of the media control and of the URL opener runs here,
// their Win32 calls run in the Windows program that tests/win32/backend_server.cpp makes of the
// platform layer's Win32 sources, under Wine (started by wine_session.sh with a null sound sink,
// the Japanese code page and a stand-in for the browser). The two halves talk through the
// server's pipe, so every command text, code-page conversion and answer buffer is the program's.
#include "desktop.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "mci_text.h"
#include "mci_win.h"
#include "music.h"
#include "music_fakes.h"
#include "shell_win.h"
#include "sound.h"
#include "web.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>

using namespace kalv;
using namespace kalv::platform;

namespace {

// Win32's extended window styles, which this side has no header for.
constexpr unsigned ws_ex_toolwindow = 0x80;
constexpr unsigned ws_ex_appwindow = 0x40000;
// Wine's position runs on past the length until its end of stream arrives, later under load.
constexpr int wine_overrun_ms = 2000;

// The Windows program under Wine, one request and one answer a line.
class WineSide {
public:
    QString start()
    {
        const QByteArray wine = qgetenv("KALV_WINE");
        const QByteArray program = qgetenv("KALV_WINE_SERVER");
        if (wine.isEmpty() || program.isEmpty())
            return "KALV_WINE and KALV_WINE_SERVER are unset: run through wine_session.sh";
        // Wine's own complaints (GStreamer on broken files, ALSA without MIDI) go to a log.
        process_.setStandardErrorFile(qEnvironmentVariable("KALV_WINE_LOG", "/dev/null"));
        process_.start(QString::fromLocal8Bit(wine), {QString::fromLocal8Bit(program)});
        if (!process_.waitForStarted(10000))
            return "cannot start " + QString::fromLocal8Bit(wine);
        return ask("unknown") == "unknown request" ? QString() : "the Windows program does not answer";
    }
    void stop()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    // The answer line, or a text no request ever gets back when none comes.
    QByteArray ask(const QByteArray& request)
    {
        process_.write(request + '\n');
        const QDeadlineTimer deadline(15000);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running
                || !process_.waitForReadyRead(int(deadline.remainingTime())))
                return "<no answer to " + request + '>';
        }
        return process_.readLine().chopped(1);
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

WineSide& wine_side()
{
    static WineSide side;
    return side;
}
// What went wrong between the two halves: each test function checks it is empty at its end.
QString bridge_failure;

QList<QByteArray> ask_fields(const QByteArray& request, qsizetype count)
{
    const QByteArray answer = wine_side().ask(request);
    QList<QByteArray> fields = answer.split('\t');
    if (fields.size() != count) {
        bridge_failure = "unexpected answer " + QString::fromUtf8(answer);
        fields = QList<QByteArray>(count);
        fields[0] = "-1";
    }
    return fields;
}

QString windows_path(const QString& path)
{
    return "Z:" + QString(path).replace(u'/', u'\\');
}

// One mciSendStringA as the Windows program made it: the command text, the answer buffer before
// and after the call (empty when none was handed in), and the result.
struct MciCall {
    QString command;
    QByteArray before;
    QByteArray after;
    int result = -1;
};
QList<MciCall> mci_calls;

// A position or length as the program reads it, or -1 when the answer buffer held anything but
// digits up to the NUL that ends them.
double number(MediaControl& media, const QString& path, bool length)
{
    const double read = length ? media.length(path) : media.position(path);
    const MciCall& call = mci_calls.constLast();
    const qsizetype nul = call.after.indexOf('\0');
    const QByteArray text = call.after.first(nul < 0 ? 0 : nul);
    const bool decimal = call.result == 0 && !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return decimal ? read : -1;
}
double position(MediaControl& media, const QString& path)
{
    return number(media, path, false);
}
double length(MediaControl& media, const QString& path)
{
    return number(media, path, true);
}

} // namespace

// The Win32 calls of the platform layer, carried out by the Windows program.
namespace kalv::platform {

int mci_send(const char16_t* command, char* answer, unsigned capacity)
{
    MciCall call{QString::fromUtf16(command), QByteArray(answer, qsizetype(capacity)), {}, -1};
    const QList<QByteArray> fields
        = ask_fields("mci\t" + call.before.toHex() + '\t' + call.command.toUtf8(), 2);
    call.after = QByteArray::fromHex(fields[1]);
    if (call.after.size() == call.before.size())
        std::copy(call.after.begin(), call.after.end(), answer);
    else if (bridge_failure.isEmpty())
        bridge_failure = "the answer buffer changed its size";
    call.result = fields[0].toInt();
    mci_calls << call;
    return call.result;
}

int shell_open(const char16_t* url, const char16_t* folder, void*)
{
    QByteArray request = "shell\t" + QString::fromUtf16(url).toUtf8();
    if (folder)
        request += '\t' + QString::fromUtf16(folder).toUtf8();
    return ask_fields(request, 1)[0].toInt();
}

} // namespace kalv::platform

class WineBackendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void command_texts_data();
    void command_texts();
    void plays_to_the_end_data();
    void plays_to_the_end();
    void close_rewinds_data();
    void close_rewinds();
    void player_loops();
    void paths_data();
    void paths();
    void unspellable_path_refused_data();
    void unspellable_path_refused();
    void unplayable_data();
    void unplayable();
    void open_website_data();
    void open_website();
    void taskbar_data();
    void taskbar();

private:
    QString make_tracks();
    QString sine(const QString& name, double seconds);

    QTemporaryDir dir_;
    QString plain_;
    QString xing_;
};

void WineBackendTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QString failure = make_tracks();
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
    const QString started = wine_side().start();
    if (!started.isEmpty())
        QFAIL(qPrintable(started));
}

void WineBackendTest::cleanupTestCase()
{
    wine_side().stop();
}

void WineBackendTest::cleanup()
{
    QVERIFY2(wine_side().running(), "the Windows program has ended");
    const QString failure = std::exchange(bridge_failure, QString());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QString WineBackendTest::sine(const QString& name, double seconds)
{
    const QString path = dir_.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    return test::run_tool(
        "sox", {"-n", "-r", "44100", "-c", "2", path, "synth", QString::number(seconds), "sine", "440"});
}

QString WineBackendTest::make_tracks()
{
    plain_ = dir_.filePath("BGM_Title.mp3");
    xing_ = dir_.filePath("BGM_Xing.mp3");
    QString failure = sine("BGM_Title.mp3", 3);
    if (failure.isEmpty())
        failure = sine("sine.wav", 2.5);
    if (failure.isEmpty())
        failure = test::run_tool("lame", {"-b", "128", "--quiet", dir_.filePath("sine.wav"), xing_});
    // Lengths 0.2 s apart or more, so the length answer tells which file was opened.
    const std::pair<const char16_t*, double> named[] = {
        {u"曲,フォルダ/背景音楽.mp3", 0.6},
        {u"曲 フォルダ,一/背景 音楽,2.mp3", 0.9},
        {u"café.mp3", 1.9},
        {u"cafe.mp3", 2.1},
        {u"노래.mp3", 2.3},
    };
    for (const auto& [name, seconds] : named) {
        if (failure.isEmpty())
            failure = sine(QString::fromUtf16(name), seconds);
    }
    QRandomGenerator generator(7);
    QByteArray bytes(16 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(255));
    test::write_file(dir_.filePath("random.mp3"), bytes);
    test::write_file(dir_.filePath("empty.mp3"), {});
    return failure;
}

void WineBackendTest::command_texts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("sent");
    QTest::newRow("plain") << "BGM_Title.mp3" << true;
    // Windows allows no quote in a file name, and the quoted text could not carry one.
    QTest::newRow("quote") << R"(a"b.mp3)" << false;
    QTest::newRow("quote and blank") << R"(x" wait.mp3)" << false;
}

void WineBackendTest::command_texts()
{
    QFETCH(QString, file);
    QFETCH(bool, sent);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString path = windows_path(dir_.filePath(file));
    mci_calls.clear();
    QCOMPARE(media->play(path), sent);
    QCOMPARE(media->mode(path), sent ? TrackMode::playing : TrackMode::none);
    media->position(path);
    media->length(path);
    QCOMPARE(media->close(path), sent);
    QStringList commands;
    QList<QByteArray> buffers;
    for (const MciCall& call : std::as_const(mci_calls)) {
        commands << call.command;
        buffers << call.before;
    }
    const QString quoted = '"' + path + '"';
    const QStringList expected{"play " + quoted, "status " + quoted + " mode",
        "status " + quoted + " position", "status " + quoted + " length", "close " + quoted};
    QCOMPARE(commands, sent ? expected : QStringList());
    // The mode's buffer 20 blanks, the numbers' 20 NULs, none for play and close.
    const QList<QByteArray> expected_buffers{{}, QByteArray(mci_answer_capacity, ' '),
        QByteArray(mci_answer_capacity, '\0'), QByteArray(mci_answer_capacity, '\0'), {}};
    QCOMPARE(buffers, sent ? expected_buffers : QList<QByteArray>());
}

void WineBackendTest::plays_to_the_end_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("seconds");
    QTest::newRow("sox, no Xing header") << "BGM_Title.mp3" << 3.0;
    QTest::newRow("lame, Xing header") << "BGM_Xing.mp3" << 2.5;
}

void WineBackendTest::plays_to_the_end()
{
    QFETCH(QString, file);
    QFETCH(double, seconds);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString track = windows_path(dir_.filePath(file));

    QVERIFY(media->play(track));
    QCOMPARE(media->mode(track), TrackMode::playing);
    const double full = length(*media, track);
    QVERIFY2(qAbs(full - seconds * 1000) < 80, qPrintable(QString::number(full)));
    double at = 0;
    double furthest = 0; // the track may end between the mode and the position read
    QDeadlineTimer deadline(int(seconds * 1000) + 8000);
    QDeadlineTimer overrun = QDeadlineTimer::Forever;
    QElapsedTimer played;
    played.start();
    QStringList seen; // for the failure messages
    while (media->mode(track) == TrackMode::playing && !deadline.hasExpired()) {
        at = position(*media, track);
        seen << QStringLiteral("%1 ms: %2").arg(played.elapsed()).arg(at);
        QVERIFY2(at >= 0, qPrintable(QString::number(at)));
        furthest = std::max(furthest, at);
        if (at > full && overrun.isForever())
            overrun.setRemainingTime(wine_overrun_ms);
        QVERIFY2(!overrun.hasExpired(), "the position has passed the length, and the track plays on");
        QThread::msleep(100);
    }
    seen << QStringLiteral("%1 ms: mode %2").arg(played.elapsed()).arg(int(media->mode(track)));
    QVERIFY2(furthest > 0, qPrintable("the position never moved: " + seen.join(", ")));
    // The poll restarts a track exactly when its mode reads this.
    QCOMPARE(media->mode(track), TrackMode::stopped);
    at = position(*media, track);
    QVERIFY2(at >= 0 && at <= full, qPrintable(QString::number(at)));
    QCOMPARE(length(*media, track), full);
    QVERIFY(media->close(track));
}

void WineBackendTest::close_rewinds_data()
{
    QTest::addColumn<bool>("by_close_command");
    QTest::newRow("close command") << true;
    // At the program's end the media control closes what is still open.
    QTest::newRow("media control ended") << false;
}

void WineBackendTest::close_rewinds()
{
    QFETCH(bool, by_close_command);
    std::unique_ptr<MediaControl> media = make_media_control();
    const QString track = windows_path(plain_);
    QVERIFY(media->play(track));
    QTRY_VERIFY_WITH_TIMEOUT(position(*media, track) >= 600, 8000);
    if (by_close_command)
        QVERIFY(media->close(track));
    else
        media = make_media_control();
    // Wine starts a play from the beginning even on an open device, so the mode tells first: a
    // status query finds a closed file stopped.
    QVERIFY(media->mode(track) != TrackMode::playing);
    QVERIFY(media->play(track));
    const double at = position(*media, track);
    QVERIFY2(at >= 0 && at < 400, qPrintable(QString::number(at)));
    QVERIFY(media->close(track));
}

void WineBackendTest::player_loops()
{
    const QString music = dir_.filePath("game/Data/Sound/BGM");
    QVERIFY(QDir().mkpath(music) && QFile::copy(plain_, music + '/' + track_file(default_track)));
    QWidget strip;
    auto* track_label = new QLabel(&strip);
    auto* progress_frame = new QFrame(&strip);
    auto* progress_fill = new QFrame(&strip);
    auto* percent = new QLabel(&strip);
    progress_frame->resize(201, 17);
    const std::unique_ptr<MediaControl> backend = make_media_control();
    test::RecordingMedia media(backend.get());
    MusicPlayer player({track_label, progress_frame, progress_fill}, &media);
    connect(&player, &MusicPlayer::percent_changed, percent, &QLabel::setText);
    // The track path joins the game folder with this system's '/', which Wine reads as '\\'.
    player.set_music_folder(music_folder(windows_path(dir_.filePath("game"))));
    player.set_up_tracks();
    player.play_track();
    const QString track = player.track_path(default_track);
    const QString play = test::media_call("play", track);

    // The poll has found the end and played the track again: a mode read as stopped, the close.
    QTRY_VERIFY_WITH_TIMEOUT(media.commands.count(play) >= 2, 15000);
    const qsizetype again = media.commands.indexOf(play, 1);
    QCOMPARE(media.commands.at(again - 1), test::media_call("close", track));
    QCOMPARE(media.commands.at(again - 2), test::media_call("mode", track));
    QCOMPARE(media.answers.at(again - 2), "stopped");
    // The strip follows the new pass from the real position and length.
    QTRY_VERIFY_WITH_TIMEOUT(percent->text() != percent_text(0), 6000);
    QVERIFY(progress_fill->width() < progress_frame->width());
}

void WineBackendTest::paths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("open_first");
    QTest::newRow("comma and Japanese") << QStringLiteral(u"曲,フォルダ/背景音楽.mp3") << 0.6 << false;
    // Wine opens a device by itself from an unquoted copy of the path, so a blank splits it (error
    // 281): an explicit open stands in for that step there. Windows keeps the quotes.
    QTest::newRow("blanks, commas and Japanese")
        << QStringLiteral(u"曲 フォルダ,一/背景 音楽,2.mp3") << 0.9 << true;
}

void WineBackendTest::paths()
{
    QFETCH(QString, file);
    QFETCH(double, seconds);
    QFETCH(bool, open_first);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString track = windows_path(dir_.filePath(file));
    if (open_first) {
        const QString open = "open \"" + track + '"';
        QCOMPARE(mci_send(reinterpret_cast<const char16_t*>(open.utf16()), nullptr, 0), 0);
    }
    QVERIFY(media->play(track));
    QCOMPARE(media->mode(track), TrackMode::playing);
    const double full = length(*media, track);
    QVERIFY2(qAbs(full - seconds * 1000) < 80, qPrintable(QString::number(full)));
    QVERIFY(media->close(track));
}

void WineBackendTest::unspellable_path_refused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("look_alike");
    // The Japanese code page has neither; Wine's best fit would make cafe.mp3 of the first.
    QTest::newRow("accented Latin") << QStringLiteral(u"café.mp3") << "cafe.mp3";
    QTest::newRow("Korean") << QStringLiteral(u"노래.mp3") << "??.mp3";
}

void WineBackendTest::unspellable_path_refused()
{
    QFETCH(QString, file);
    QFETCH(QString, look_alike);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString track = windows_path(dir_.filePath(file));
    const QString other = windows_path(dir_.filePath(look_alike));

    // The Windows side refuses the text before winmm sees it (error 261, unrecognised command).
    mci_calls.clear();
    QVERIFY(!media->play(track));
    QCOMPARE(media->mode(track), TrackMode::none);
    QCOMPARE(media->position(track), 0.0);
    QCOMPARE(media->length(track), 0.0);
    QVERIFY(!media->close(track));
    for (const MciCall& call : std::as_const(mci_calls)) {
        QCOMPARE(call.result, 261);
        QVERIFY(call.after.isEmpty() || call.after.at(0) == '\0' || call.after == call.before);
    }
    // A status query opens a closed file by itself, but only a play makes it play.
    QVERIFY2(media->mode(other) != TrackMode::playing, "the look-alike plays");
}

void WineBackendTest::unplayable_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing") << "missing.mp3";
    // Random bytes holding no MPEG frame sync: Wine takes random bytes that happen to hold some for
    // a track that ends at once.
    QTest::newRow("bytes without a frame") << "random.mp3";
    QTest::newRow("empty") << "empty.mp3";
}

void WineBackendTest::unplayable()
{
    QFETCH(QString, file);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString track = windows_path(dir_.filePath(file));
    QVERIFY(!media->play(track));
    QCOMPARE(media->mode(track), TrackMode::none);
    QCOMPARE(media->position(track), 0.0);
    QCOMPARE(media->length(track), 0.0);
    media->close(track);
    // The same backend still plays a good track afterwards.
    const QString good = windows_path(plain_);
    QVERIFY(media->play(good));
    QVERIFY(media->close(good));
}

void WineBackendTest::open_website_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("program folder") << "program";
    QTest::newRow("Japanese program folder") << QStringLiteral(u"プログラム 一");
    // Left out, as the code page cannot spell it: the page opens all the same.
    QTest::newRow("folder the code page cannot spell") << QStringLiteral(u"프로그램");
    QTest::newRow("no folder") << QString();
}

void WineBackendTest::open_website()
{
    QFETCH(QString, folder);
    const QString log = qEnvironmentVariable("KALV_BROWSER_LOG");
    QVERIFY2(!log.isEmpty(), "KALV_BROWSER_LOG is unset: run through wine_session.sh");
    QFile::remove(log);
    QString working_folder;
    if (!folder.isEmpty()) {
        QVERIFY(QDir().mkpath(dir_.filePath(folder)));
        working_folder = windows_path(dir_.filePath(folder));
    }
    const QString address = service_addresses(QStringLiteral(KALV_SERVICE_HOST), version_tag).website;

    make_url_opener()->open(address, working_folder);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 15000);
    QFile opened(log);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(opened.readAll()), address + '\n');
}

void WineBackendTest::taskbar_data()
{
    QTest::addColumn<unsigned>("ex_style");
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << 0u << true;
    QTest::newRow("not shown yet") << 0u << false;
    QTest::newRow("shown, asking for a task-bar button") << ws_ex_appwindow << true;
}

void WineBackendTest::taskbar()
{
    QFETCH(unsigned, ex_style);
    QFETCH(bool, shown);
    const QList<QByteArray> fields = ask_fields(
        "taskbar\t" + QByteArray::number(ex_style, 16) + '\t' + QByteArray::number(shown ? 1 : 0), 2);
    bool ok = false;
    const unsigned style = fields[0].toUInt(&ok, 16);
    QVERIFY2(ok, fields[0].constData());
    QVERIFY(style & ws_ex_toolwindow);
    QVERIFY(!(style & ws_ex_appwindow));
    QCOMPARE(fields[1], QByteArray(shown ? "1" : "0"));
}

QTEST_MAIN(WineBackendTest)
#include "test_wine_backend.moc"
