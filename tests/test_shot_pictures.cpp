// Pictures decoded ahead: handed out only while their file is unchanged, and never more of them
// held than were last asked for; the wanted picture, decoded in the background, handed over only
// while it is still the one asked for last.

#include "catalogue.h"
#include "decode_gate.h"
#include "fixtures.h"
#include "many_scans_jpeg.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <optional>
#ifdef Q_OS_LINUX
#include <sched.h>
#endif

using namespace kalv;

namespace {

// A JPEG of one colour, padded to a fixed length (a decoder stops at the end marker), so two
// colours can take each other's place without the length telling.
QByteArray padded_jpeg(QColor colour)
{
    QByteArray bytes = test::jpeg_of({48, 32}, colour);
    bytes.resize(4096, '\0');
    return bytes;
}

bool shows(const platform::Picture& picture, QColor colour)
{
    if (picture.image.isNull())
        return false;
    const QColor pixel = picture.image.pixelColor(10, 10);
    return qAbs(pixel.red() - colour.red()) < 12 && qAbs(pixel.green() - colour.green()) < 12
        && qAbs(pixel.blue() - colour.blue()) < 12;
}

// Asks for the picture and waits for it; `at_once` tells whether it came before want returned.
ShotPictures::Decoded take(
    ShotPictures& pictures, const ShotPictures::Request& request, bool* at_once = nullptr)
{
    std::optional<ShotPictures::Decoded> shown;
    pictures.want(request, [&](ShotPictures::Decoded picture) { shown = std::move(picture); });
    if (at_once != nullptr)
        *at_once = shown.has_value();
    if (!QTest::qWaitFor([&] { return shown.has_value(); }))
        return {};
    return std::move(*shown);
}

// A progressive JPEG whose second scan asks for a coefficient past the 63 a block has: both
// decoders read its header and are admitted, then fail in its scans.
QByteArray undecodable_jpeg(QSize size)
{
    QByteArray jpeg = test::many_scans_jpeg(size.width(), size.height(), 10);
    const QByteArray scan("\xff\xda", 2);
    const qsizetype second = jpeg.indexOf(scan, jpeg.indexOf(scan) + 2);
    const qsizetype header_end = second + 2 + (uchar(jpeg[second + 2]) << 8 | uchar(jpeg[second + 3]));
    jpeg[header_end - 2] = char(0x7f); // its last coefficient
    return jpeg;
}

#ifdef Q_OS_LINUX
// Keeps this thread, and the threads it starts meanwhile, on the core it runs on, as on a machine
// of one core: they take turns there, any of them preempted at any point.
class OneCore {
public:
    OneCore()
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        pinned_
            = sched_getaffinity(0, sizeof(all_), &all_) == 0 && sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneCore()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof(all_), &all_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t all_{};
    bool pinned_ = false;
};
#endif

} // namespace

class ShotPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void decoded_ahead_data();
    void decoded_ahead();
    void holds_only_the_last_asked();
    void stretched_copy_made_ahead();
    void newest_wanted_wins();
    void wanted_before_ahead();
    void too_large_to_hold_ahead();
    void undecodable_gives_back_its_memory();
    void decoded_before_want_returns();
};

void ShotPicturesTest::decoded_ahead_data()
{
    QTest::addColumn<QString>("change"); // what another program does once the picture is ready
    QTest::addColumn<bool>("old_shown"); // the picture decoded ahead is handed out
    QTest::addColumn<bool>("new_shown"); // what the file holds now is
    QTest::newRow("nothing") << "none" << true << false;
    // Same bytes' length and modification time put back: the change time still tells.
    QTest::newRow("rewritten, its time put back") << "same stamp" << false << true;
    QTest::newRow("rewritten in place") << "rewrite" << false << true;
    QTest::newRow("replaced by another file") << "replace" << false << true;
    QTest::newRow("removed") << "remove" << false << false;
}

void ShotPicturesTest::decoded_ahead()
{
    QFETCH(QString, change);
    QFETCH(bool, old_shown);
    QFETCH(bool, new_shown);
    const QColor red(220, 30, 30);
    const QColor blue(30, 30, 220);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_file(path, padded_jpeg(red));
    const auto stamped = std::filesystem::last_write_time(QFile::encodeName(path).constData());

    ShotPictures pictures;
    pictures.decode_ahead({{path, {}}});
    QTRY_VERIFY(pictures.all_ready());
    const QByteArray other = padded_jpeg(blue);
    if (change == "same stamp") {
        QTest::qWait(20);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(other);
        file.close();
        std::filesystem::last_write_time(QFile::encodeName(path).constData(), stamped);
    } else if (change == "rewrite") {
        QTest::qWait(20);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(other);
    } else if (change == "replace") {
        test::write_file(dir.filePath("new.jpg"), other);
        std::filesystem::last_write_time(QFile::encodeName(dir.filePath("new.jpg")).constData(), stamped);
        QVERIFY(QFile::remove(path) && QFile::rename(dir.filePath("new.jpg"), path));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    bool at_once = false;
    const platform::Picture picture = take(pictures, {path, {}}, &at_once);
    // Only the picture decoded ahead comes before want returns; what the file holds now is
    // decoded in the background.
    QCOMPARE(at_once, old_shown);
    QCOMPARE(shows(picture, red), old_shown);
    QCOMPARE(shows(picture, blue), new_shown);
    QCOMPARE(pictures.held(), 0);
}

void ShotPicturesTest::holds_only_the_last_asked()
{
    QTemporaryDir dir;
    QList<ShotPictures::Request> all;
    for (int i = 0; i < 5; ++i) {
        all << ShotPictures::Request{dir.filePath(QStringLiteral("%1.jpg").arg(i)), {}};
        test::write_jpeg(all.last().path, {1200, 900}, QColor::fromHsv(i * 60, 200, 200));
    }
    ShotPictures pictures;
    pictures.decode_ahead({all[0], all[1]});
    pictures.decode_ahead({all[1], all[2]});
    QCOMPARE(pictures.held(), 2);
    QTRY_VERIFY(pictures.all_ready());
    // The one given up is decoded again when it is asked for after all.
    QVERIFY(!take(pictures, all[0]).image.isNull());
    QCOMPARE(pictures.held(), 2);
    // A natural-size one serves a box too (it is stretched as it is painted).
    const platform::Picture natural = take(pictures, {all[1].path, QSize(400, 300)});
    QCOMPARE(natural.image.size(), QSize(1200, 900));
    QVERIFY(!natural.reduced);
    QCOMPARE(pictures.held(), 1);
    // Asked for in a box, a larger picture comes stretched to it.
    const platform::Picture boxed = take(pictures, {all[4].path, QSize(400, 300)});
    QCOMPARE(boxed.image.size(), QSize(400, 300));
    QVERIFY(boxed.reduced);
    pictures.decode_ahead({{all[3].path, QSize(400, 300)}});
    QCOMPARE(pictures.held(), 1);
    QCOMPARE(take(pictures, {all[3].path, QSize(400, 300)}).image.size(), QSize(400, 300));
    QCOMPARE(take(pictures, all[4]).image.size(), QSize(1200, 900));
    QCOMPARE(pictures.held(), 0);
}

void ShotPicturesTest::stretched_copy_made_ahead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_jpeg(path, {1200, 900}, Qt::red);
    // Natural size for the viewer, and a copy at the preview's size beside it.
    const ShotPictures::Request request{path, {}, QSize(400, 300)};
    ShotPictures pictures;
    pictures.decode_ahead({request});
    QTRY_VERIFY(pictures.all_ready());
    const ShotPictures::Decoded ahead = take(pictures, request);
    QCOMPARE(ahead.image.size(), QSize(1200, 900));
    QCOMPARE(ahead.stretched.size(), QSize(400, 300));
    QVERIFY(shows(ahead, QColor(Qt::red)));
    // Wanted, it goes on screen without waiting for the copy: that is left to the preview, which
    // makes it only when it can be seen.
    QVERIFY(take(pictures, request).stretched.isNull());
}

void ShotPicturesTest::newest_wanted_wins()
{
    QTemporaryDir dir;
    const QString older = dir.filePath("older.jpg");
    const QString newer = dir.filePath("newer.jpg");
    test::write_jpeg(older, {64, 48}, Qt::red);
    test::write_jpeg(newer, {64, 48}, Qt::blue);
    test::DecodeGate gate;
    gate.hold(older);
    ShotPictures pictures;
    const auto release = gate.released_at_exit();
    QStringList shown;
    pictures.want({older, {}}, [&](const ShotPictures::Decoded&) { shown << older; });
    QTRY_VERIFY(gate.started().contains(older));
    pictures.want({newer, {}}, [&](const ShotPictures::Decoded& picture) {
        QVERIFY(shows(picture, QColor(Qt::blue)));
        shown << newer;
    });
    QTRY_COMPARE(shown, QStringList{newer});
    // The older decode ends after the newer one was shown: it is never handed over.
    gate.release(older);
    QTest::qWait(50);
    QVERIFY(pictures.all_ready());
    QCOMPARE(shown, QStringList{newer});
    // Nor when it ends first, while the newer one is still being decoded.
    shown.clear();
    gate.hold(older);
    gate.hold(newer);
    pictures.want({older, {}}, [&](const ShotPictures::Decoded&) { shown << older; });
    QTRY_VERIFY(gate.started().count(older) == 2);
    pictures.want({newer, {}}, [&](const ShotPictures::Decoded& picture) {
        QVERIFY(shows(picture, QColor(Qt::blue)));
        shown << newer;
    });
    gate.release(older);
    QTest::qWait(50);
    QVERIFY(shown.isEmpty());
    gate.release(newer);
    QTRY_COMPARE(shown, QStringList{newer});
    // Given up before it came, a wanted picture never comes.
    gate.hold(older);
    pictures.want({older, {}}, [&](const ShotPictures::Decoded&) { shown << older; });
    QVERIFY(!pictures.all_ready());
    pictures.give_up_wanted();
    gate.release(older);
    QTest::qWait(50);
    QCOMPARE(shown, QStringList{newer});
}

void ShotPicturesTest::wanted_before_ahead()
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(QStringLiteral("%1.jpg").arg(i));
        test::write_jpeg(paths.last(), {64, 48}, Qt::green);
    }
    test::DecodeGate gate;
    gate.hold(paths[0]);
    ShotPictures pictures;
    const auto release = gate.released_at_exit();
    bool shown = false;
    pictures.want({paths[0], {}}, [&](const ShotPictures::Decoded&) { shown = true; });
    pictures.decode_ahead({{paths[1], {}}, {paths[2], {}}});
    // The shots ahead wait for the wanted one, so it has the machine to itself.
    QTest::qWait(50);
    QCOMPARE(gate.started(), QStringList{paths[0]});
    gate.release(paths[0]);
    QTRY_VERIFY(pictures.all_ready());
    QVERIFY(shown);
    QCOMPARE(gate.started().size(), 3);
    QCOMPARE(pictures.held(), 2);
}

void ShotPicturesTest::too_large_to_hold_ahead()
{
    // Larger than half of what is held ahead: decoded only once it is wanted.
    const QSize large(4200, 2400);
    QVERIFY(qint64(large.width()) * large.height() * 4 > ShotPictures::ahead_bytes / 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("large.jpg");
    test::write_jpeg(path, large, Qt::red);
    ShotPictures pictures;
    pictures.decode_ahead({{path, {}}});
    QTRY_VERIFY(pictures.all_ready());
    bool at_once = true;
    const ShotPictures::Decoded picture = take(pictures, {path, {}}, &at_once);
    QVERIFY(!at_once);
    QCOMPARE(picture.image.size(), large);
    QVERIFY(shows(picture, QColor(Qt::red)));
    // Asked for in the preview's box it is small enough to be held ahead.
    pictures.decode_ahead({{path, QSize(400, 300)}});
    QTRY_VERIFY(pictures.all_ready());
    QCOMPARE(take(pictures, {path, QSize(400, 300)}, &at_once).image.size(), QSize(400, 300));
    QVERIFY(at_once);
}

void ShotPicturesTest::undecodable_gives_back_its_memory()
{
    // Had each decode of it kept what its first decoder was admitted with, these would hold more
    // than all decodes may, and no picture would come again.
    const QSize size(1920, 1080);
    const int rounds = int(ShotPictures::decoding_bytes / (qint64(size.width()) * size.height() * 4)) + 1;
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.jpg");
    test::write_file(damaged, undecodable_jpeg(size));
    const QString good = dir.filePath("good.jpg");
    test::write_jpeg(good, size, Qt::red);
    ShotPictures pictures;
    for (int i = 0; i < rounds; ++i) {
        std::optional<bool> null;
        pictures.want(
            {damaged, {}}, [&null](const ShotPictures::Decoded& picture) { null = picture.image.isNull(); });
        QTRY_VERIFY2_WITH_TIMEOUT(null.has_value(), qPrintable(QStringLiteral("round %1").arg(i)), 2000);
        QVERIFY(*null);
    }
    QVERIFY(shows(take(pictures, {good, {}}), QColor(Qt::red)));
}

// A decode that ends at once (its file gone, or tiny) may end before want returns, when the thread
// that asks is preempted meanwhile; its picture still comes from the event loop. On one core, with
// the pool's threads still busy on asks given up (as a held key gives them up), that thread is
// preempted at any point.
void ShotPicturesTest::decoded_before_want_returns()
{
#ifdef Q_OS_LINUX
    const OneCore one_core;
    QVERIFY(one_core.pinned());
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.jpg");
    const QString tiny = dir.filePath("tiny.jpg");
    test::write_jpeg(tiny, {8, 8}, Qt::red);
    const auto path_of = [&](int i) { return i % 2 == 0 ? gone : tiny; };
    ShotPictures pictures;
    bool given_up_shown = false;
    for (int i = 0; i < 1000; ++i)
        pictures.want({path_of(i), {}}, [&](const ShotPictures::Decoded&) { given_up_shown = true; });
    QVERIFY(!given_up_shown);
    for (int i = 0; i < 100; ++i) {
        bool at_once = true;
        const ShotPictures::Decoded picture = take(pictures, {path_of(i), {}}, &at_once);
        QVERIFY2(!at_once, qPrintable(QStringLiteral("ask %1").arg(i)));
        QCOMPARE(picture.image.isNull(), path_of(i) == gone);
    }
    QVERIFY(!given_up_shown);
#else
    QSKIP("threads are kept on one core only on Linux");
#endif
}

QTEST_GUILESS_MAIN(ShotPicturesTest)
#include "test_shot_pictures.moc"
