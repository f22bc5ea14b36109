// Pictures decoded ahead: handed out only while their file is unchanged, and never more of them
// held than were last asked for.

#include "catalogue.h"
#include "fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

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

} // namespace

class ShotPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void decoded_ahead_data();
    void decoded_ahead();
    void holds_only_the_last_asked();
    void stretched_copy_made_ahead();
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
    const platform::Picture picture = pictures.take({path, {}});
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
    QVERIFY(!pictures.take(all[0]).image.isNull());
    QCOMPARE(pictures.held(), 2);
    // A natural-size one serves a box too (it is stretched as it is painted).
    const platform::Picture natural = pictures.take({all[1].path, QSize(400, 300)});
    QCOMPARE(natural.image.size(), QSize(1200, 900));
    QVERIFY(!natural.reduced);
    QCOMPARE(pictures.held(), 1);
    // Asked for in a box, a larger picture comes stretched to it.
    const platform::Picture boxed = pictures.take({all[4].path, QSize(400, 300)});
    QCOMPARE(boxed.image.size(), QSize(400, 300));
    QVERIFY(boxed.reduced);
    pictures.decode_ahead({{all[3].path, QSize(400, 300)}});
    QCOMPARE(pictures.held(), 1);
    QCOMPARE(pictures.take({all[3].path, QSize(400, 300)}).image.size(), QSize(400, 300));
    QCOMPARE(pictures.take(all[4]).image.size(), QSize(1200, 900));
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
    const ShotPictures::Decoded ahead = pictures.take(request);
    QCOMPARE(ahead.image.size(), QSize(1200, 900));
    QCOMPARE(ahead.stretched.size(), QSize(400, 300));
    QVERIFY(shows(ahead, QColor(Qt::red)));
    // Decoded at once on the UI thread, the copy is left to the preview, which makes it only
    // when it can be seen.
    QVERIFY(pictures.take(request).stretched.isNull());
}

QTEST_GUILESS_MAIN(ShotPicturesTest)
#include "test_shot_pictures.moc"
