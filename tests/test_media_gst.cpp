/*
 * Plays generated MP3 files through the real media control and compares the length, position and
 * mode it reports with what decoding the same files gives. The files are made once, before the
 * first test, and their paths and measured lengths are shared through the test object. A test
 * makes its own media control, calls play, waits in start_ends for the start to finish or fail,
 * and then looks at the mode. Broken files, a pipe, an endless link and a huge file check that a
 * start fails cleanly or reads little. The last test swaps in a sink that records its stream
 * properties.
 */
#include "fixtures.h"
#include "hostile_files.h"
#include "sound.h"
#include "test_sink.h"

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

Q_DECLARE_METATYPE(kalv::platform::TrackMode)

namespace {

// The rate sox is given for the fixtures. decoded_ms divides by it without asking for a rate in
// its pipeline, so the two must stay the same.
constexpr int sample_rate = 44100;

// Keeps a path with blanks as one value in gst-launch's pipeline syntax. A quote inside the path
// would end it early.
QString quoted(const QString& path)
{
    return '"' + path + '"';
}

// Bytes this process has read through read() so far, whichever thread read them.
qint64 bytes_read()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = -1;
    // The file holds a name with its colon and then a number on each line, so the key compared
    // below includes the colon.
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

// Waits, as the poll would, for the track's start to end: a playable one then knows its length
// (0 before), and an unplayable one has no device. Meanwhile it plays as far as anyone can tell.
bool start_ends(MediaControl& media, const QString& path)
{
    const QDeadlineTimer deadline(10000);
    // A failed start leaves this loop too, through the mode, and also returns true. Callers must
    // check the mode to tell the two apart.
    while (media.length(path) <= 0 && media.mode(path) == TrackMode::playing) {
        if (media.position(path) != 0 || deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// In a 44.1 kHz stereo MP3 the tag follows 4 bytes of frame header and 32 of side information, so
// it ends at byte 40 and 64 bytes hold it, if the file begins with that frame. "Info" is the same
// tag as LAME writes it for a constant bit rate.
bool has_xing_header(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    return head.contains("Xing") || head.contains("Info");
}

// A test sink that has the "stream-properties" of the desktop sound servers' sinks and keeps what
// it was given.
namespace recording_sink {

// Starts at 1 because GObject reserves property id 0.
enum { stream_properties_id = 1 };

// One copy owned here and shared by all sinks of this type; it outlives the sink that was given
// it, and null means none was given.
GstStructure* given = nullptr;

void set_property(GObject*, guint id, const GValue* value, GParamSpec* spec)
{
    if (id != stream_properties_id) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(nullptr, id, spec);
        return;
    }
    if (given != nullptr)
        gst_structure_free(given);
    // Copied because the structure inside the value belongs to the caller.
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
    // Both accessors must be in place before the property is installed: GObject refuses a readable
    // and writable property on a class without them.
    object_class->set_property = set_property;
    object_class->get_property = get_property;
    g_object_class_install_property(object_class, stream_properties_id,
        g_param_spec_boxed("stream-properties", "Stream properties", "What the sound server is told",
            GST_TYPE_STRUCTURE, G_PARAM_READWRITE));
    kalv::test::describe_test_sink(klass);
}

void instance_init(GTypeInstance* instance, gpointer)
{
    kalv::test::clock_test_sink(instance);
}

bool install()
{
    // Static, so the description stays valid after this function has returned.
    static const kalv::test::TestSinkType type{
        "KalvRecordingSink", "kalvrecordingsink", class_init, instance_init};
    return kalv::test::install_test_sink(type);
}

} // namespace recording_sink

} // namespace

// Qt Test runs the slots in the order they are declared, initTestCase first, and runs a test once
// for each row of the _data slot named after it.
class MediaGstTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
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

    // Declared before pipe_, so it is destroyed after it, and the folder is still there when the
    // pipe object goes.
    QTemporaryDir dir_;
    QString plain_;
    QString xing_;
    QString japanese_;
    QString rising_;
    QString huge_;
    std::unique_ptr<kalv::test::GuardedPipe> pipe_;
    // Lengths in milliseconds measured by decoded_ms, which the tests take as the truth.
    double plain_ms_ = 0;
    double xing_ms_ = 0;
    double rising_ms_ = 0;
};

void MediaGstTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The failure comes back as text because QFAIL only returns from the function it stands in, so
    // inside the helper it would not stop this one.
    const QString failure = make_fixture();
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
    // The table rows are named by whether the file has the header. If an encoder's habit changed,
    // those rows would no longer test what they say, so the whole run stops here.
    QVERIFY2(!has_xing_header(plain_), "sox was expected to write no Xing header");
    QVERIFY2(!has_xing_header(rising_), "lame -t was expected to write no Xing header");
    QVERIFY2(has_xing_header(xing_), "lame was expected to write a Xing header");
}

// Returns an empty string on success, or else the first failure: each later tool runs only while
// the text is still empty.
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
    if (failure.isEmpty())
        failure = kalv::test::run_tool("sox",
            {"-n", "-r", "44100", "-c", "2", rising_wav, "synth", "10", "sine", "440", "vol", "0.001", ":",
                "synth", "10", "whitenoise", "vol", "0.5"});
    // A variable bit rate spends little on the quiet first 10 s and much on the noise after it, so
    // a rate taken from the beginning gives far too long a track.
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

    // Blanks and Japanese stand in both the folder and the file name. The file is a plain copy, so
    // plain_ms_ is its true length as well.
    const QString folder = dir_.filePath(QStringLiteral("曲 フォルダ"));
    japanese_ = folder + QStringLiteral("/背景 音楽.mp3");
    if (!QDir().mkpath(folder) || !QFile::copy(plain_, japanese_))
        return "cannot copy to " + japanese_;

    QFile random(dir_.filePath("random.mp3"));
    QFile empty(dir_.filePath("empty.mp3"));
    if (!random.open(QIODevice::WriteOnly) || !empty.open(QIODevice::WriteOnly))
        return "cannot write the broken files";
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    QByteArray bytes(16 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    random.write(bytes);

    // Kept in a member because unplayable later asks it whether a play was blocked.
    pipe_ = std::make_unique<kalv::test::GuardedPipe>(dir_.filePath("pipe.mp3"));
    if (!pipe_->made() || !QFile::link(kalv::test::endless_file, dir_.filePath("endless.mp3")))
        return "cannot make the pipe or the link";
    // Far longer than any track: the same frames again and again, 48 MB.
    huge_ = dir_.filePath("huge.mp3");
    QFile huge(huge_);
    QFile plain(plain_);
    if (!huge.open(QIODevice::WriteOnly) || !plain.open(QIODevice::ReadOnly))
        return "cannot write " + huge_;
    const QByteArray frames = plain.readAll();
    // The size is checked before a whole copy is written, so the file ends on a complete copy and
    // passes the limit by less than one.
    while (huge.size() < 48 * 1024 * 1024)
        huge.write(frames);
    return {};
}

// Decodes to 16-bit stereo, 4 bytes a frame, and turns the size of the result into time: 176,400
// bytes are 44,100 frames, or 1000 ms. The value is set even when the tool failed, so the returned
// text must be checked first.
QString MediaGstTest::decoded_ms(const QString& path, double& ms)
{
    const QString raw = path + ".raw";
    const QString failure = kalv::test::run_tool("gst-launch-1.0",
        {"-q", "filesrc", "location=" + quoted(path), "!", "decodebin", "!", "audioconvert", "!",
            "audio/x-raw,format=S16LE,channels=2", "!", "filesink", "location=" + quoted(raw)});
    ms = double(QFileInfo(raw).size()) / 4 * 1000 / sample_rate;
    // A tool that reports success but leaves no samples counts as a failure too; otherwise the
    // tests would compare with a length of 0.
    return failure.isEmpty() && ms <= 0 ? "nothing decoded from " + path : failure;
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
    QVERIFY(media->play(path));
    QVERIFY(start_ends(*media, path));
    const double length = media->length(path);
    // One MP3 frame is 1152 samples, about 26 ms at this rate, so a length wrong by a single frame
    // already fails the 5 ms limit.
    QVERIFY2(qAbs(length - true_ms) < 5, qPrintable(QString("length %1, true %2").arg(length).arg(true_ms)));
    QCOMPARE(media->mode(path), TrackMode::playing);
}

void MediaGstTest::playback_data()
{
    add_tracks(false); // the long one would take 20 s to play through
}

// Follows one track through its whole life: start, steady play to the end, a play that must not
// restart it, then a close after which play begins anew.
void MediaGstTest::playback()
{
    QFETCH(QString, path);
    QFETCH(double, true_ms);
    const std::unique_ptr<MediaControl> media = make_media_control();

    QElapsedTimer clock;
    // Started before play, so the time measured also holds the start and can only be longer than
    // the sound itself.
    clock.start();
    QVERIFY(media->play(path));
    QVERIFY(start_ends(*media, path));
    QVERIFY2(qAbs(media->length(path) - true_ms) < 5,
        qPrintable(QString("length %1, true %2").arg(media->length(path)).arg(true_ms)));
    QCOMPARE(media->mode(path), TrackMode::playing);

    QList<double> positions;
    // The true length plus 5 s, so a 1 s track gets about 6 s. If it runs out, the loop ends with
    // the mode still playing and the comparison after it fails.
    const QDeadlineTimer deadline(qint64(true_ms) + 5000);
    while (media->mode(path) == TrackMode::playing && !deadline.hasExpired()) {
        positions.append(media->position(path));
        QThread::msleep(20);
    }
    const qint64 played_ms = clock.elapsed();
    QCOMPARE(media->mode(path), TrackMode::stopped);
    QVERIFY2(played_ms > true_ms - 100, qPrintable(QString("stopped after %1 ms").arg(played_ms)));
    // Equal neighbours are allowed, but a position that steps back is not.
    QVERIFY(std::is_sorted(positions.cbegin(), positions.cend()));
    QVERIFY(!positions.isEmpty() && positions.first() >= 0);
    // At least one reading must lie inside the track; a position that jumped from 0 straight to
    // the end would pass the other checks.
    QVERIFY(
        std::any_of(positions.cbegin(), positions.cend(), [&](double p) { return p > 0 && p < true_ms; }));

    const double length = media->length(path);
    QVERIFY(qAbs(length - true_ms) < 5);
    QCOMPARE(media->position(path), length);
    // An ended track stays open at its end: play accepts it but does not rewind it. Whoever wants
    // it again must close it first.
    QVERIFY(media->play(path));
    QCOMPARE(media->mode(path), TrackMode::stopped);
    QCOMPARE(media->position(path), length);

    QVERIFY(media->close(path));
    QCOMPARE(media->mode(path), TrackMode::none);
    QCOMPARE(media->position(path), 0.0);
    QVERIFY(media->play(path));
    QVERIFY(start_ends(*media, path));
    QCOMPARE(media->mode(path), TrackMode::playing);
    const double restarted = media->position(path);
    // Half the track leaves room for a slow reading, yet a start that resumed from the old end
    // would fail.
    QVERIFY2(restarted >= 0 && restarted < length / 2, qPrintable(QString("restarted at %1").arg(restarted)));
    QVERIFY(media->close(path));
    // The first close removed the device, so a second has nothing to close and says so.
    QVERIFY(!media->close(path));
}

void MediaGstTest::two_devices()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    QVERIFY(media->play(plain_));
    QVERIFY(media->play(xing_));
    QVERIFY(start_ends(*media, plain_));
    QVERIFY(start_ends(*media, xing_));
    QCOMPARE(media->mode(plain_), TrackMode::playing);
    QCOMPARE(media->mode(xing_), TrackMode::playing);
    QVERIFY(qAbs(media->length(plain_) - plain_ms_) < 5);
    QVERIFY(qAbs(media->length(xing_) - xing_ms_) < 5);

    QVERIFY(media->close(plain_));
    QCOMPARE(media->mode(plain_), TrackMode::none);
    // Read after the other track was closed, so any growth seen next shows that this one went on
    // playing.
    const double before = media->position(xing_);
    QTRY_VERIFY_WITH_TIMEOUT(media->position(xing_) > before, 2000);
    QCOMPARE(media->mode(xing_), TrackMode::playing);
}

void MediaGstTest::unplayable_data()
{
    QTest::addColumn<QString>("path");
    // Whether play can tell at once, by the file alone, or only once GStreamer has read it.
    QTest::addColumn<bool>("refused_at_once");
    QTest::newRow("missing") << dir_.filePath("missing.mp3") << true;
    QTest::newRow("random bytes") << dir_.filePath("random.mp3") << false;
    QTest::newRow("empty") << dir_.filePath("empty.mp3") << false;
    QTest::newRow("folder") << dir_.path() << true;
    QTest::newRow("named pipe") << dir_.filePath("pipe.mp3") << true;
    QTest::newRow("link to an endless file") << dir_.filePath("endless.mp3") << false;
}

void MediaGstTest::unplayable()
{
    QFETCH(QString, path);
    QFETCH(bool, refused_at_once);
    const std::unique_ptr<MediaControl> media = make_media_control();
    // The column holds the opposite of play's answer: random bytes have false there, so play
    // returns true and the failure shows only later.
    QCOMPARE(media->play(path), !refused_at_once);
    // No device stays open, so nothing reads "stopped" and the poll does not reload it.
    QVERIFY(start_ends(*media, path));
    QCOMPARE(media->mode(path), TrackMode::none);
    QCOMPARE(media->length(path), 0.0);
    QCOMPARE(media->position(path), 0.0);
    // Asked again to show that the first failure left nothing behind that changes the answer.
    QCOMPARE(media->play(path), !refused_at_once);
    QVERIFY(start_ends(*media, path));
    QVERIFY(!media->close(path));
    // Closed unasked once its start has failed (a track started after it plays), it had none.
    QCOMPARE(media->play(path), !refused_at_once);
    QVERIFY(media->play(plain_));
    QVERIFY(start_ends(*media, plain_));
    QVERIFY(!media->close(path));
    // Checked after all three plays of this path, so it covers each of them.
    if (QFileInfo(path).fileName() == "pipe.mp3")
        QVERIFY2(!pipe_->released(), "a play blocked on the pipe");
}

// A track far longer than any game's starts without its length being scanned, and the scan,
// when a length is asked for, reads a bounded part of it; the stream then gives the length.
void MediaGstTest::huge_track()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    const qint64 before = bytes_read();
    QVERIFY(media->play(huge_));
    // Taken as soon as play returns. The limit is a twelfth of the file.
    const qint64 to_start = bytes_read() - before;
    QVERIFY2(to_start < 4 * 1024 * 1024, qPrintable(QString("%1 bytes read to start").arg(to_start)));
    // The file is n whole copies of plain.mp3, so the ratio of the sizes is n and the length n
    // times the length of one copy.
    const double true_ms = plain_ms_ * double(QFileInfo(huge_).size()) / double(QFileInfo(plain_).size());
    // The stream knows its length once it has seen a few frames.
    double length = 0;
    // The assignment inside the condition keeps the value that ended the wait for the checks
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((length = media->length(huge_)) > 0, 5000);
    const qint64 to_length = bytes_read() - before;
    // Half of the file, counted from before play, so a scan of the whole track would go over it.
    QVERIFY2(to_length < 24 * 1024 * 1024, qPrintable(QString("%1 bytes read to the length").arg(to_length)));
    // Allows 2 %, since this length need not come from a full scan: at 3,000,000 ms it may be
    // 60,000 ms off.
    QVERIFY2(qAbs(length - true_ms) < true_ms / 50,
        qPrintable(QString("length %1, true %2").arg(length).arg(true_ms)));
    QCOMPARE(media->mode(huge_), TrackMode::playing);
}

void MediaGstTest::stream_named_for_mixers()
{
    // Must come before play, because the sink is chosen while the track starts.
    QVERIFY(recording_sink::install());
    const std::unique_ptr<MediaControl> media = make_media_control();
    QVERIFY(media->play(plain_));
    QVERIFY(start_ends(*media, plain_));
    QCOMPARE(media->mode(plain_), TrackMode::playing);
    // Borrowed from the recording sink, which frees it when new properties arrive; no other track
    // is started while it is in use.
    const GstStructure* given = recording_sink::given;
    QVERIFY2(given != nullptr, "the sink was not given stream properties");
    const std::map<QByteArray, QByteArray> expected{
        {"media.role", "music"},
        {"application.name", "Kalvenmoor SS Tool"},
        {"application.icon_name", "io.github.kalvenmoor.sstool"},
    };
    // Further fields are allowed. A missing one gives a null string, which becomes an empty
    // QByteArray and fails the comparison.
    for (const auto& [name, value] : expected)
        QCOMPARE(QByteArray(gst_structure_get_string(given, name.constData())), value);
    QVERIFY(media->close(plain_));
}

QTEST_GUILESS_MAIN(MediaGstTest)
#include "test_media_gst.moc"
