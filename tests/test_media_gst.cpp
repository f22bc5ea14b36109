/*
 * Drives a MediaControl with the text commands play, status and close, and checks its answers
 * against MP3 files whose true lengths are known. initTestCase() makes these files with sox and
 * lame and measures them by decoding, and the data functions and tests then read the paths and
 * lengths from the test object's members. The command parser is also checked directly, without a
 * device. Tests that need a device make a control of their own and reach it through ask(), which
 * turns the answer buffer into a Reply. The last test adds an audio sink to the whole process, and
 * that cannot be undone, so the order of the tests matters.
 */
#include "fixtures.h"
#include "hostile_files.h"
#include "media_command.h"
#include "platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <gst/gst.h>
#include <map>
#include <string>

using namespace kalv::platform;

namespace {

// decoded_ms() divides by this, so it must stay equal to the rate given to sox as "44100" in
// make_fixture().
constexpr int sample_rate = 44100;

// Starts out as a failure: 0 is the result of a command that worked.
struct Reply {
    int result = -1;
    QByteArray text;
};

// Sends one command with room for 64 bytes. The buffer is filled with 'x' and not with zeros, so
// that a missing terminator shows: "playing", a NUL and 56 times 'x' gives "playing", while a
// buffer without any NUL gives a text that no test expects.
Reply ask(MediaControl& media, const QString& command)
{
    QByteArray answer(64, 'x');
    Reply reply;
    reply.result = media.send(command, answer);
    const qsizetype end = answer.indexOf('\0');
    reply.text = end < 0 ? QByteArray("<no NUL>") : answer.first(end);
    return reply;
}

QString quoted(const QString& path)
{
    return '"' + path + '"';
}

// Drops the result code. A failed status still cannot pass for "playing" or "stopped", as its text
// is empty, which unplayable() checks.
QByteArray mode(MediaControl& media, const QString& path)
{
    return ask(media, "status " + quoted(path) + " mode").text;
}

// -1 when the answer is not a number, so that it never passes for a position.
qint64 number(MediaControl& media, const QString& path, const char* item)
{
    const Reply reply = ask(media, "status " + quoted(path) + ' ' + item);
    bool ok = false;
    const qint64 value = reply.text.toLongLong(&ok);
    // A failed toLongLong() gives 0, which would look like the start of a track, so `ok` decides
    // and not the value.
    return reply.result == 0 && ok ? value : -1;
}

// Bytes this process has read through read() so far, whichever thread read them.
qint64 bytes_read()
{
    // The file holds lines such as "rchar: 1234", read here as pairs of a word and a number, the
    // colon being part of the word. The count includes reads served from the page cache, so it
    // does not depend on what is cached. It covers the whole process since its start, so only
    // differences are of use.
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = -1;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

bool has_xing_header(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // In a stereo MPEG-1 file the tag starts at byte 36, after 4 bytes of frame header and 32 of
    // side information, so 64 bytes are enough when the first frame opens the file. lame writes
    // "Xing" for a variable bit rate and "Info" for a constant one.
    const QByteArray head = file.read(64);
    return head.contains("Xing") || head.contains("Info");
}

// An audio sink that autoaudiosink prefers to every real one: a clocked fakesink that has the
// "stream-properties" of the desktop sound servers' sinks and keeps what it was given.
namespace recording_sink {

// GObject keeps property id 0 for itself, so ids start at 1.
enum { stream_properties_id = 1 };

// The structure last set on a recording sink, null until then. It is a copy owned here and shared
// by all instances of the sink.
GstStructure* given = nullptr;

void set_property(GObject*, guint id, const GValue* value, GParamSpec* spec)
{
    if (id != stream_properties_id) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(nullptr, id, spec);
        return;
    }
    if (given != nullptr)
        gst_structure_free(given);
    // Copied because the structure inside `value` belongs to the caller and may be gone after this
    // call.
    given = gst_structure_copy(gst_value_get_structure(value));
}

void get_property(GObject*, guint id, GValue* value, GParamSpec* spec)
{
    if (id == stream_properties_id)
        gst_value_set_structure(value, given);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(nullptr, id, spec);
}

void class_init(gpointer klass, gpointer)
{
    auto* object_class = G_OBJECT_CLASS(klass);
    // The handlers must be in place before the property is installed, since GObject refuses a
    // writable property without a setter. They serve only properties installed by this class:
    // fakesink's own, such as "sync", still go to fakesink's handlers.
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    g_object_class_install_property(object_class, stream_properties_id,
        g_param_spec_boxed("stream-properties", "Stream properties", "What the sound server is told",
            GST_TYPE_STRUCTURE, G_PARAM_READWRITE));
    // autoaudiosink picks its candidates by the class text, so "Sink/Audio" is needed for this
    // element to be considered at all.
    gst_element_class_set_static_metadata(
        GST_ELEMENT_CLASS(klass), "Recording sink", "Sink/Audio", "Keeps its stream properties", "tests");
}

void instance_init(GTypeInstance* instance, gpointer)
{
    // A fakesink does not wait for the clock by default and would swallow the track at once. With
    // "sync" on it takes as long as real playback, so the mode still reads "playing" when the test
    // asks.
    g_object_set(instance, "sync", TRUE, nullptr);
}

gboolean register_elements(GstPlugin* plugin)
{
    GstElementFactory* fake = gst_element_factory_find("fakesink");
    if (fake == nullptr)
        return FALSE;
    // The element type of a factory is known only once its plugin is loaded. Loading returns a
    // reference of its own, so the one from the search is dropped separately.
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(fake)));
    gst_object_unref(fake);
    if (loaded == nullptr)
        return FALSE;
    const GType parent = gst_element_factory_get_element_type(loaded);
    gst_object_unref(loaded);
    // fakesink's structures are in no public header, so their sizes are asked from the type
    // system. The subclass adds no fields, so it can use the parent's sizes unchanged.
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info{};
    info.class_size = guint16(query.class_size);
    info.class_init = class_init;
    info.instance_size = guint16(query.instance_size);
    info.instance_init = instance_init;
    const GType type = g_type_register_static(parent, "KalvRecordingSink", &info, GTypeFlags(0));
    // autoaudiosink tries sinks from the highest rank down, so a rank above primary puts this one
    // first.
    return gst_element_register(plugin, "kalvrecordingsink", GST_RANK_PRIMARY + 100, type);
}

bool install()
{
    // Registering a plugin needs GStreamer to be initialised; calling gst_init() again after
    // someone else has done so does nothing.
    gst_init(nullptr, nullptr);
    return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "kalvrecording",
        "A sink for tests", register_elements, "1.0", "LGPL", "tests", "kalv", "tests");
}

} // namespace recording_sink

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot's _data partner
// for its rows. Helpers stay outside the slots section, or they would be run as tests.
class MediaGstTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void answer_capacity();
    void length_data();
    void length();
    void playback_data();
    void playback();
    void two_devices();
    void unplayable_data();
    void unplayable();
    void huge_track();
    // Last: from here on every stream goes to the recording sink.
    void stream_named_for_mixers();

private:
    QString make_fixture();
    void add_tracks(bool with_long_one);
    // What GStreamer decodes from the file, independent of any header: the true length.
    QString decoded_ms(const QString& path, double& ms);

    // Holds all generated files and removes them at the end. Members are destroyed in reverse
    // order, so pipe_ goes while this folder still exists.
    QTemporaryDir dir_;
    QString plain_;
    QString xing_;
    // A copy of plain_ under a path with blanks and Japanese characters, so plain_ms_ is its
    // length too.
    QString japanese_;
    QString rising_;
    QString huge_;
    std::unique_ptr<kalv::test::GuardedPipe> pipe_;
    // Measured and not taken from the sox arguments, because MP3 stores whole frames of 1152
    // samples: one second is 44100 samples and needs at least 39 frames, which untrimmed last
    // about 1019 ms.
    double plain_ms_ = 0;
    double xing_ms_ = 0;
    double rising_ms_ = 0;
};

// When this fails, Qt Test runs none of the tests, so they can rely on the files and lengths being
// there.
void MediaGstTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QString failure = make_fixture();
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
    // The rows named for a header or for its absence mean something only if the encoders really
    // behaved this way.
    QVERIFY2(!has_xing_header(plain_), "sox was expected to write no Xing header");
    QVERIFY2(!has_xing_header(rising_), "lame -t was expected to write no Xing header");
    QVERIFY2(has_xing_header(xing_), "lame was expected to write a Xing header");
}

// Returns an empty string on success, else the first failure. Each tool runs only while `failure`
// is empty, so a later step neither works on a missing file nor hides the first message.
QString MediaGstTest::make_fixture()
{
    const QString wav = dir_.filePath("sine.wav");
    plain_ = dir_.filePath("plain.mp3");
    xing_ = dir_.filePath("xing.mp3");
    const QStringList sine{"synth", "1", "sine", "440"};
    QString failure = kalv::test::run_tool("sox", QStringList{"-n", "-r", "44100", "-c", "2", wav} + sine);
    if (failure.isEmpty())
        failure = kalv::test::run_tool("sox", QStringList{"-n", "-r", "44100", "-c", "2", plain_} + sine);
    if (failure.isEmpty())
        failure = kalv::test::run_tool("lame", {"-b", "128", "--quiet", wav, xing_});
    // Near silence, then noise: without a Xing header the early bit rate misleads any estimate.
    const QString rising_wav = dir_.filePath("rising.wav");
    rising_ = dir_.filePath("rising.mp3");
    // The ":" starts a second chain of effects whose sound follows the first in the same file, 20
    // s in all. The quiet half gets a low variable bit rate, so dividing the file size by the rate
    // of the first frames gives far more than 20 s.
    if (failure.isEmpty())
        failure = kalv::test::run_tool("sox",
            {"-n", "-r", "44100", "-c", "2", rising_wav, "synth", "10", "sine", "440", "vol", "0.001", ":",
                "synth", "10", "whitenoise", "vol", "0.5"});
    if (failure.isEmpty())
        failure = kalv::test::run_tool("lame", {"-V", "2", "-t", "--quiet", rising_wav, rising_});
    if (failure.isEmpty())
        failure = decoded_ms(plain_, plain_ms_);
    if (failure.isEmpty())
        failure = decoded_ms(xing_, xing_ms_);
    if (failure.isEmpty())
        failure = decoded_ms(rising_, rising_ms_);
    if (!failure.isEmpty())
        return failure;

    const QString folder = dir_.filePath(QStringLiteral("曲 フォルダ"));
    japanese_ = folder + QStringLiteral("/背景 音楽.mp3");
    // QFile::copy() makes no folders, so the folder has to come first.
    if (!QDir().mkpath(folder) || !QFile::copy(plain_, japanese_))
        return "cannot copy to " + japanese_;

    QFile random(dir_.filePath("random.mp3"));
    QFile empty(dir_.filePath("empty.mp3"));
    if (!random.open(QIODevice::WriteOnly) || !empty.open(QIODevice::WriteOnly))
        return "cannot write the broken files";
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. Opening the
    // other file for writing is all it takes to make it exist with no bytes.
    QRandomGenerator generator(7);
    QByteArray bytes(16 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    random.write(bytes);

    pipe_ = std::make_unique<kalv::test::GuardedPipe>(dir_.filePath("pipe.mp3"));
    if (!pipe_->made() || !QFile::link(kalv::test::endless_file, dir_.filePath("endless.mp3")))
        return "cannot make the pipe or the link";
    // Far longer than any track: the same frames again and again, 48 MB.
    huge_ = dir_.filePath("huge.mp3");
    QFile huge(huge_);
    QFile plain(plain_);
    if (!huge.open(QIODevice::WriteOnly) || !plain.open(QIODevice::ReadOnly))
        return "cannot write " + huge_;
    // Cannot be empty, or the loop below would never end: decoded_ms() has already found sound in
    // this file. Whole copies are appended, so huge_track() can work out the true length from the
    // two file sizes.
    const QByteArray frames = plain.readAll();
    while (huge.size() < 48 * 1024 * 1024)
        huge.write(frames);
    return {};
}

QString MediaGstTest::decoded_ms(const QString& path, double& ms)
{
    const QString raw = path + ".raw";
    const QString failure = kalv::test::run_tool("gst-launch-1.0",
        {"-q", "filesrc", "location=" + quoted(path), "!", "decodebin", "!", "audioconvert", "!",
            "audio/x-raw,format=S16LE,channels=2", "!", "filesink", "location=" + quoted(raw)});
    // A sample takes 2 bytes in each of 2 channels, so 4 bytes per moment: 176400 bytes are 44100
    // moments, or 1000 ms. A missing output file has size 0 and gives 0 ms.
    ms = double(QFileInfo(raw).size()) / 4 * 1000 / sample_rate;
    // An error from the tool goes first; a tool that succeeds but decodes nothing is a failure
    // too, as a length of 0 would be useless to compare with.
    return failure.isEmpty() && ms <= 0 ? "nothing decoded from " + path : failure;
}

void MediaGstTest::accepted_data()
{
    // The enums travel through the table as int and accepted() turns them back. The paths need not
    // exist, since these rows only reach the parser.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("item");
    const auto verb = [](MediaVerb v) { return int(v); };
    const auto item = [](MediaItem i) { return int(i); };
    const QString p = "/m/a.mp3";
    QTest::newRow("play") << R"(play "/m/a.mp3")" << verb(MediaVerb::Play) << p << item(MediaItem::None);
    QTest::newRow("close") << R"(close "/m/a.mp3")" << verb(MediaVerb::Close) << p << item(MediaItem::None);
    QTest::newRow("mode") << R"(status "/m/a.mp3" mode)" << verb(MediaVerb::Status) << p
                          << item(MediaItem::Mode);
    QTest::newRow("position") << R"(status "/m/a.mp3" position)" << verb(MediaVerb::Status) << p
                              << item(MediaItem::Position);
    QTest::newRow("length") << R"(status "/m/a.mp3" length)" << verb(MediaVerb::Status) << p
                            << item(MediaItem::Length);
    QTest::newRow("upper case") << R"(PLAY "/m/a.mp3")" << verb(MediaVerb::Play) << p
                                << item(MediaItem::None);
    QTest::newRow("mixed case") << R"(Status "/m/a.mp3" LENGTH)" << verb(MediaVerb::Status) << p
                                << item(MediaItem::Length);
    // Keywords match in any case, but the path must come back exactly as written, as file names
    // can differ by case alone.
    QTest::newRow("path keeps case") << R"(play "/M/A.mp3")" << verb(MediaVerb::Play) << "/M/A.mp3"
                                     << item(MediaItem::None);
    QTest::newRow("blanks and Japanese")
        << QStringLiteral(R"(play "/曲 一/b  c.mp3")") << verb(MediaVerb::Play)
        << QStringLiteral("/曲 一/b  c.mp3") << item(MediaItem::None);
    QTest::newRow("relative") << R"(close "a.mp3")" << verb(MediaVerb::Close) << "a.mp3"
                              << item(MediaItem::None);
}

void MediaGstTest::accepted()
{
    QFETCH(QString, command);
    QFETCH(int, verb);
    QFETCH(QString, path);
    QFETCH(int, item);
    const std::optional<MediaCommand> parsed = parse_media_command(command);
    QVERIFY(parsed.has_value());
    // The inner parentheses keep the macro from taking the commas between the braces for its own.
    QCOMPARE(*parsed, (MediaCommand{MediaVerb(verb), path, MediaItem(item)}));
}

void MediaGstTest::refused_data()
{
    // %1 is a real, playable file: a refused command must not open it.
    QTest::addColumn<QString>("command");
    // The rows break the form shown in accepted_data(): a verb, one blank, a quoted path that is
    // not empty and, for status alone, one more blank and a single item, with nothing before or
    // after.
    QTest::newRow("unknown verb") << R"(pause "%1")";
    QTest::newRow("open verb") << R"(open "%1")";
    QTest::newRow("verb only") << "play";
    QTest::newRow("empty") << "";
    QTest::newRow("missing quotes") << "play %1";
    QTest::newRow("missing closing quote") << R"(play "%1)";
    QTest::newRow("quote inside path") << R"(play "%1"x")";
    QTest::newRow("second path") << R"(play "%1" "%1")";
    QTest::newRow("trailing garbage") << R"(play "%1" now)";
    QTest::newRow("trailing blank") << R"(play "%1" )";
    QTest::newRow("two blanks") << R"(play  "%1")";
    QTest::newRow("leading blank") << R"( play "%1")";
    QTest::newRow("tab") << "play\t\"%1\"";
    QTest::newRow("no blank") << R"(play"%1")";
    QTest::newRow("empty path") << R"(play "")";
    QTest::newRow("line break in path") << "play \"%1\n\"";
    QTest::newRow("close with item") << R"(close "%1" mode)";
    QTest::newRow("status without item") << R"(status "%1")";
    QTest::newRow("status volume") << R"(status "%1" volume)";
    QTest::newRow("status two items") << R"(status "%1" mode length)";
    // Unicode case folding would take these for keywords; winmm's ANSI comparison does not.
    QTest::newRow("long s in verb") << QStringLiteral(u"ſtatus \"%1\" mode");
    QTest::newRow("long s in item") << QStringLiteral(u"status \"%1\" poſition");
    QTest::newRow("long s in close") << QStringLiteral(u"cloſe \"%1\"");
}

void MediaGstTest::refused()
{
    QFETCH(QString, command);
    command.replace("%1", plain_);
    QVERIFY(!parse_media_command(command).has_value());

    // The parser's refusal is not enough: the control must fail as well, clear the answer and
    // leave no device behind. The last check catches a command that was reported as refused but
    // still started the track.
    const std::unique_ptr<MediaControl> media = make_media_control();
    const Reply reply = ask(*media, command);
    QVERIFY(reply.result != 0);
    QCOMPARE(reply.text, QByteArray());
    QVERIFY2(ask(*media, "status " + quoted(plain_) + " mode").result != 0, "a device was opened");
}

// The size of the array is the room for the answer, terminator included. A text that does not fit
// is cut and the command still succeeds: "playing" becomes "pla" and a NUL in 4 bytes, a lone NUL
// in 1 byte, and nothing is written into 0 bytes.
void MediaGstTest::answer_capacity()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    QByteArray none;
    QCOMPARE(media->send("play " + quoted(plain_), none), 0);
    const QString status = "status " + quoted(plain_) + " mode";
    QCOMPARE(media->send(status, none), 0);
    QCOMPARE(none.size(), 0);
    QByteArray small(4, 'x');
    QCOMPARE(media->send(status, small), 0);
    // The length is given because the constructor would otherwise stop at the NUL and compare only
    // 3 bytes.
    QCOMPARE(small, QByteArray("pla\0", 4));
    QByteArray one(1, 'x');
    QCOMPARE(media->send(status, one), 0);
    QCOMPARE(one, QByteArray(1, '\0'));
    QByteArray failed(8, 'x');
    QVERIFY(media->send("status " + quoted(plain_) + " volume", failed) != 0);
    // A failed command also ends its answer at the first byte, so a caller does not read what the
    // buffer held before.
    QCOMPARE(failed.at(0), '\0');
}

void MediaGstTest::add_tracks(bool with_long_one)
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("true_ms");
    QTest::newRow("no Xing header") << plain_ << plain_ms_;
    QTest::newRow("Xing header") << xing_ << xing_ms_;
    QTest::newRow("blanks and Japanese") << japanese_ << plain_ms_;
    if (with_long_one)
        QTest::newRow("no Xing header, bit rate rising") << rising_ << rising_ms_;
}

void MediaGstTest::length_data()
{
    add_tracks(true);
}

void MediaGstTest::length()
{
    QFETCH(QString, path);
    QFETCH(double, true_ms);
    const std::unique_ptr<MediaControl> media = make_media_control();
    QCOMPARE(ask(*media, "play " + quoted(path)).result, 0);
    // Asked right after play without waiting, so the length must be known by then, with or without
    // a header. A failed query gives -1 and misses the true length by far.
    const qint64 length = number(*media, path, "length");
    // A frame lasts 1152 / 44100 s, about 26 ms, so a count that is wrong by a single frame
    // already fails.
    QVERIFY2(qAbs(length - true_ms) < 5, qPrintable(QString("length %1, true %2").arg(length).arg(true_ms)));
    QCOMPARE(mode(*media, path), QByteArray("playing"));
}

void MediaGstTest::playback_data()
{
    add_tracks(false); // the long one would take 20 s to play through
}

// Follows one device through its life: it plays to the end, stays open as stopped, ignores another
// play, and starts again only after a close.
void MediaGstTest::playback()
{
    QFETCH(QString, path);
    QFETCH(double, true_ms);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString play = "play " + quoted(path);

    QElapsedTimer clock;
    // Started before the play command, so that the time measured includes the start and cannot
    // come out shorter than the playback itself.
    clock.start();
    QCOMPARE(ask(*media, play).result, 0);
    QVERIFY2(qAbs(number(*media, path, "length") - true_ms) < 5,
        qPrintable(QString("length %1, true %2").arg(number(*media, path, "length")).arg(true_ms)));
    QCOMPARE(mode(*media, path), QByteArray("playing"));

    QList<qint64> positions;
    // Ends the loop if the track never stops; the mode check after the loop then fails instead of
    // the test hanging.
    const QDeadlineTimer deadline(qint64(true_ms) + 5000);
    while (mode(*media, path) == "playing" && !deadline.hasExpired()) {
        positions.append(number(*media, path, "position"));
        QThread::msleep(20);
    }
    const qint64 played_ms = clock.elapsed();
    QCOMPARE(mode(*media, path), QByteArray("stopped"));
    QVERIFY2(played_ms > true_ms - 100, qPrintable(QString("stopped after %1 ms").arg(played_ms)));
    // Equal neighbours are allowed, as two samples 20 ms apart may read the same position. A
    // failed query in the middle would be -1 and break the order.
    QVERIFY(std::is_sorted(positions.cbegin(), positions.cend()));
    QVERIFY(!positions.isEmpty() && positions.first() >= 0);
    // At least one position must lie strictly inside the track, or a device that jumps from 0 to
    // the end would pass.
    QVERIFY(
        std::any_of(positions.cbegin(), positions.cend(), [&](qint64 p) { return p > 0 && p < true_ms; }));

    const qint64 length = number(*media, path, "length");
    QVERIFY(qAbs(length - true_ms) < 5);
    // At the end the position is exactly the length, so a caller can compare the two. Another play
    // succeeds but changes neither mode nor position.
    QCOMPARE(number(*media, path, "position"), length);
    QCOMPARE(ask(*media, play).result, 0);
    QCOMPARE(mode(*media, path), QByteArray("stopped"));
    QCOMPARE(number(*media, path, "position"), length);

    QCOMPARE(ask(*media, "close " + quoted(path)).result, 0);
    QVERIFY(ask(*media, "status " + quoted(path) + " position").result != 0);
    QCOMPARE(ask(*media, play).result, 0);
    QCOMPARE(mode(*media, path), QByteArray("playing"));
    const qint64 restarted = number(*media, path, "position");
    // Less than half the length shows a start from the beginning: a device that kept its old state
    // would answer with the full length.
    QVERIFY2(restarted >= 0 && restarted < length / 2, qPrintable(QString("restarted at %1").arg(restarted)));
    QCOMPARE(ask(*media, "close " + quoted(path)).result, 0);
    QVERIFY(ask(*media, "close " + quoted(path)).result != 0);
}

// Devices are told apart by their path: both tracks play at once on one control, and closing one
// must not stop or rewind the other.
void MediaGstTest::two_devices()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    QCOMPARE(ask(*media, "play " + quoted(plain_)).result, 0);
    QCOMPARE(ask(*media, "play " + quoted(xing_)).result, 0);
    QCOMPARE(mode(*media, plain_), QByteArray("playing"));
    QCOMPARE(mode(*media, xing_), QByteArray("playing"));
    QVERIFY(qAbs(number(*media, plain_, "length") - plain_ms_) < 5);
    QVERIFY(qAbs(number(*media, xing_, "length") - xing_ms_) < 5);

    QCOMPARE(ask(*media, "close " + quoted(plain_)).result, 0);
    QVERIFY(ask(*media, "status " + quoted(plain_) + " mode").result != 0);
    const qint64 before = number(*media, xing_, "position");
    // Waits for the position to grow, since two quick queries may give the same value. The track
    // lasts only about a second, and the mode check after this needs it to be still playing.
    QTRY_VERIFY_WITH_TIMEOUT(number(*media, xing_, "position") > before, 2000);
    QCOMPARE(mode(*media, xing_), QByteArray("playing"));
}

void MediaGstTest::unplayable_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << dir_.filePath("missing.mp3");
    QTest::newRow("random bytes") << dir_.filePath("random.mp3");
    QTest::newRow("empty") << dir_.filePath("empty.mp3");
    QTest::newRow("folder") << dir_.path();
    QTest::newRow("named pipe") << dir_.filePath("pipe.mp3");
    QTest::newRow("link to an endless file") << dir_.filePath("endless.mp3");
}

void MediaGstTest::unplayable()
{
    QFETCH(QString, path);
    const std::unique_ptr<MediaControl> media = make_media_control();
    QVERIFY(ask(*media, "play " + quoted(path)).result != 0);
    // No device stays open: every query fails with an empty answer, so nothing reads "stopped".
    for (const char* item : {" mode", " length", " position"}) {
        const Reply reply = ask(*media, "status " + quoted(path) + item);
        QVERIFY(reply.result != 0);
        QCOMPARE(reply.text, QByteArray());
    }
    // A failed play must leave nothing half open that would let a second one succeed or give close
    // something to close.
    QVERIFY(ask(*media, "play " + quoted(path)).result != 0);
    QVERIFY(ask(*media, "close " + quoted(path)).result != 0);
    if (QFileInfo(path).fileName() == "pipe.mp3")
        QVERIFY2(!pipe_->released(), "a play blocked on the pipe");
}

// A track far longer than any game's starts without its length being scanned, and the scan,
// when a length is asked for, reads a bounded part of it; the stream then gives the length.
void MediaGstTest::huge_track()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    const qint64 before = bytes_read();
    QCOMPARE(ask(*media, "play " + quoted(huge_)).result, 0);
    const qint64 to_start = bytes_read() - before;
    // The file has at least 48 MB, so reading under 4 MB shows that play does not scan it.
    QVERIFY2(to_start < 4 * 1024 * 1024, qPrintable(QString("%1 bytes read to start").arg(to_start)));
    // The file is the same frames repeated, so length grows with size: 3000 times the bytes play
    // 3000 times as long.
    const double true_ms = plain_ms_ * double(QFileInfo(huge_).size()) / double(QFileInfo(plain_).size());
    // The stream knows its length once it has seen a few frames.
    qint64 length = 0;
    // The macro evaluates the expression again and again, and the assignment keeps the last answer
    // for the checks below. Both 0 and the -1 of a failed query mean waiting on.
    QTRY_VERIFY_WITH_TIMEOUT((length = number(*media, huge_, "length")) > 0, 5000);
    const qint64 to_length = bytes_read() - before;
    // Counted from before the play, so it includes the bytes read to start, and the limit is half
    // of the file's minimum size.
    QVERIFY2(to_length < 24 * 1024 * 1024, qPrintable(QString("%1 bytes read to the length").arg(to_length)));
    // The tolerance is 2 percent and not 5 ms, because this length comes from the stream and not
    // from a full scan: for a track of 50 minutes that is one minute.
    QVERIFY2(qAbs(length - true_ms) < true_ms / 50,
        qPrintable(QString("length %1, true %2").arg(length).arg(true_ms)));
    QCOMPARE(mode(*media, huge_), QByteArray("playing"));
}

void MediaGstTest::stream_named_for_mixers()
{
    // Must come before the play, so that the sink is registered when the stream looks for its
    // output.
    QVERIFY(recording_sink::install());
    const std::unique_ptr<MediaControl> media = make_media_control();
    QCOMPARE(ask(*media, "play " + quoted(plain_)).result, 0);
    QCOMPARE(mode(*media, plain_), QByteArray("playing"));
    const GstStructure* given = recording_sink::given;
    QVERIFY2(given != nullptr, "the sink was not given stream properties");
    const std::map<QByteArray, QByteArray> expected{
        {"media.role", "music"},
        {"application.name", "Kalvenmoor SS Tool"},
        {"application.icon_name", "io.github.kalvenmoor.sstool"},
    };
    for (const auto& [name, value] : expected)
        QCOMPARE(QByteArray(gst_structure_get_string(given, name.constData())), value);
    QCOMPARE(ask(*media, "close " + quoted(plain_)).result, 0);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(MediaGstTest)
#include "test_media_gst.moc"
