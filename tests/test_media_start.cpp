// A track's start never holds its caller: the caller goes on while the start is held inside
// GStreamer, and a close, or a new choice, made meanwhile wins over what was started before.

#include "fixtures.h"
#include "sound.h"
#include "test_sink.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <mutex>

using namespace kalv::platform;

Q_DECLARE_METATYPE(kalv::platform::TrackMode)

namespace {

// A test sink whose first step (made ready, as autoaudiosink makes each sink it tries) waits at a
// gate the test opens; it counts the sinks made and those playing.
namespace gated_sink {

std::mutex lock;
std::condition_variable changed;
bool shut = false;
int waiting = 0;
int made = 0;
int playing = 0;
// A gate nobody opens gives way after this, so a start held on the test's own thread ends.
constexpr auto give_way = std::chrono::seconds(10);
bool gave_way = false;
GstElementClass* parent = nullptr;

GstStateChangeReturn change_state(GstElement* element, GstStateChange transition)
{
    {
        std::unique_lock held(lock);
        if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
            ++waiting;
            changed.notify_all();
            gave_way = gave_way || !changed.wait_for(held, give_way, [] { return !shut; });
            --waiting;
        }
        if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING)
            ++playing;
        if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED)
            --playing;
    }
    return parent->change_state(element, transition);
}

void class_init(gpointer klass, gpointer)
{
    parent = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GST_ELEMENT_CLASS(klass)->change_state = change_state;
    kalv::test::describe_test_sink(klass);
}

void instance_init(GTypeInstance* instance, gpointer)
{
    kalv::test::clock_test_sink(instance);
    const std::lock_guard held(lock);
    ++made;
}

void set_shut(bool to)
{
    const std::lock_guard held(lock);
    shut = to;
    changed.notify_all();
}

template <typename T> T read(const T& value)
{
    const std::lock_guard held(lock);
    return value;
}

} // namespace gated_sink

} // namespace

class MediaStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void start_holds_no_caller();
    void last_choice_wins_data();
    void last_choice_wins();

private:
    QTemporaryDir dir_;
    QStringList tracks_;
};

void MediaStartTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    static const kalv::test::TestSinkType type{
        "KalvGatedSink", "kalvgatedsink", gated_sink::class_init, gated_sink::instance_init};
    QVERIFY(kalv::test::install_test_sink(type));
    // Long enough that none ends while a test looks at it.
    for (const char* name : {"a.mp3", "b.mp3"}) {
        tracks_ << dir_.filePath(name);
        const QString failure = kalv::test::run_tool(
            "sox", {"-n", "-r", "44100", "-c", "2", tracks_.last(), "synth", "20", "sine", "440"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
}

void MediaStartTest::init()
{
    const std::lock_guard held(gated_sink::lock);
    gated_sink::made = 0;
    gated_sink::gave_way = false;
}

void MediaStartTest::cleanup()
{
    gated_sink::set_shut(false);
}

void MediaStartTest::start_holds_no_caller()
{
    const std::unique_ptr<MediaControl> media = make_media_control();
    const QString& track = tracks_.at(0);
    gated_sink::set_shut(true);
    QVERIFY(media->play(track));
    // The start is under way, held at the gate, and the caller has it back.
    QTRY_COMPARE(gated_sink::read(gated_sink::waiting), 1);
    QVERIFY(!gated_sink::read(gated_sink::gave_way));
    // Starting, it plays as far as the poll can tell, with nothing to show yet.
    QCOMPARE(media->mode(track), TrackMode::playing);
    QCOMPARE(media->position(track), 0.0);
    QCOMPARE(media->length(track), 0.0);
    QVERIFY(media->play(track));

    gated_sink::set_shut(false);
    QTRY_VERIFY(media->length(track) > 0);
    QCOMPARE(media->mode(track), TrackMode::playing);
    QTRY_VERIFY(media->position(track) > 0);
    QCOMPARE(gated_sink::read(gated_sink::made), 1);
}

void MediaStartTest::last_choice_wins_data()
{
    // Plays (+) and closes (-) of tracks a and b, made while the first start is held; the last
    // play is the track that must play in the end.
    QTest::addColumn<QString>("steps");
    // How many sinks are made in all: a start closed before it has begun is skipped.
    QTest::addColumn<int>("starts");
    QTest::newRow("closed while starting, then another") << "a+ a- b+" << 2;
    QTest::newRow("quick choices") << "a+ a- b+ b- a+" << 2;
    QTest::newRow("toggled") << "a+ a- a+ a- a+" << 2;
    QTest::newRow("two at once, one closed") << "a+ b+ a-" << 2;
}

void MediaStartTest::last_choice_wins()
{
    QFETCH(QString, steps);
    QFETCH(int, starts);
    const std::unique_ptr<MediaControl> media = make_media_control();
    const auto path = [&](QChar name) { return tracks_.at(name.unicode() - 'a'); };
    gated_sink::set_shut(true);
    QMap<QChar, bool> open;
    QString last;
    for (const QString& step : steps.split(' ')) {
        if (step[1] == '+') {
            last = path(step[0]);
            QVERIFY(media->play(last));
        } else {
            QVERIFY(media->close(path(step[0])));
        }
        open[step[0]] = step[1] == '+';
        // The first start is held at the gate before anything else is asked.
        QTRY_COMPARE(gated_sink::read(gated_sink::waiting), 1);
    }
    gated_sink::set_shut(false);

    // The last play is the last start of all: once it plays, every start asked before has ended.
    QTRY_VERIFY(media->length(last) > 0);
    int open_count = 0;
    for (auto track = open.cbegin(); track != open.cend(); ++track) {
        QCOMPARE(media->mode(path(track.key())), track.value() ? TrackMode::playing : TrackMode::none);
        open_count += track.value() ? 1 : 0;
    }
    // A close made after the last play may still be tearing its track down.
    QTRY_COMPARE(gated_sink::read(gated_sink::playing), open_count);
    QCOMPARE(gated_sink::read(gated_sink::made), starts);
    QVERIFY(!gated_sink::read(gated_sink::gave_way));
}

QTEST_GUILESS_MAIN(MediaStartTest)
#include "test_media_start.moc"
