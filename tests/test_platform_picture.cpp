#include "files.h"
#include "fixtures.h"
#include "pictures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kalv;

class PlatformPictureTest : public QObject {
    Q_OBJECT
private slots:
    void picture_data();
    void picture();
    void reduced_for_a_box_data();
    void reduced_for_a_box();
    void stamp_follows_the_file();
    void decoded_alike_after_a_damaged_one();
};

void PlatformPictureTest::picture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // 0 x 0: cannot be decoded
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    const QByteArray jpeg = test::encoded(image, "JPEG", 95);
    QImage big(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    const QByteArray big_jpeg = test::encoded(big, "JPEG", 95);
    const QByteArray png = test::encoded(image, "PNG", -1);
    // A valid header that claims 60000 x 60000 pixels.
    QByteArray bomb = jpeg;
    const qsizetype sof = bomb.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    bomb[sof + 5] = char(0xEA);
    bomb[sof + 6] = char(0x60);
    bomb[sof + 7] = char(0xEA);
    bomb[sof + 8] = char(0x60);

    QTest::newRow("jpeg") << jpeg << QSize(64, 48);
    QTest::newRow("png named jpg") << png << QSize(64, 48);
    QTest::newRow("truncated keeps what decoded")
        << big_jpeg.left(big_jpeg.size() * 2 / 3) << QSize(320, 240);
    QTest::newRow("bomb") << bomb << QSize(0, 0);
    QTest::newRow("empty") << QByteArray() << QSize(0, 0);
    QTest::newRow("garbage") << QByteArray(5000, 'z') << QSize(0, 0);
    QTest::newRow("header only") << jpeg.left(20) << QSize(0, 0);
}

void PlatformPictureTest::picture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_file(path, bytes);
    const QImage image = platform::load_picture(path);
    QCOMPARE(image.size(), size);
    if (QByteArray(QTest::currentDataTag()) == "jpeg") {
        const QColor pixel = image.pixelColor(32, 24);
        QVERIFY2(qAbs(pixel.red() - 200) < 8 && qAbs(pixel.green() - 40) < 8 && qAbs(pixel.blue() - 10) < 8,
            qPrintable(pixel.name()));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
    }
    QVERIFY(platform::load_picture(dir.filePath("gone.jpg")).isNull());
}

void PlatformPictureTest::reduced_for_a_box_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("box"); // empty: the natural size asked for
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("natural size asked") << QSize(3840, 2160) << QSize() << QSize(3840, 2160);
    QTest::newRow("4K for the preview") << QSize(3840, 2160) << QSize(801, 601) << QSize(1920, 1080);
    QTest::newRow("4K for the preview at 2x") << QSize(3840, 2160) << QSize(1602, 1202) << QSize(3840, 2160);
    // Half of 1080 rows would not cover 601: the preview needs every row.
    QTest::newRow("1080p for the preview") << QSize(1920, 1080) << QSize(801, 601) << QSize(1920, 1080);
    QTest::newRow("an eighth covers") << QSize(6416, 4816) << QSize(801, 601) << QSize(802, 602);
    QTest::newRow("a quarter covers") << QSize(3300, 2500) << QSize(801, 601) << QSize(825, 625);
    QTest::newRow("smaller than the box") << QSize(320, 240) << QSize(801, 601) << QSize(320, 240);
}

void PlatformPictureTest::reduced_for_a_box()
{
    QFETCH(QSize, natural);
    QFETCH(QSize, box);
    QFETCH(QSize, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_jpeg(path, natural, QColor(30, 160, 90));
    const platform::Picture picture = platform::read_picture(path, box);
    QCOMPARE(picture.image.size(), decoded);
    QCOMPARE(picture.reduced, decoded != natural);
    const QColor pixel = picture.image.pixelColor(decoded.width() / 2, decoded.height() / 2);
    QVERIFY2(qAbs(pixel.green() - 160) < 8, qPrintable(pixel.name()));
}

void PlatformPictureTest::stamp_follows_the_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.jpg");
    test::write_jpeg(path, {32, 24});
    const std::optional<platform::FileStamp> first = platform::file_stamp(path);
    QVERIFY(first);
    QCOMPARE(platform::read_picture(path).stamp, first);
    QCOMPARE(platform::file_stamp(path), first);
    // Rewritten in place, with the same length: the modification time tells.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    QTest::qWait(20);
    file.seek(0);
    file.write(bytes);
    file.close();
    const std::optional<platform::FileStamp> rewritten = platform::file_stamp(path);
    QVERIFY(rewritten && rewritten != first);
    // Rewritten again with the same length and its modification time put back: the change time tells.
    test::rewrite_keeping_size_and_time(path, {16, 12}, Qt::red);
    const std::optional<platform::FileStamp> put_back = platform::file_stamp(path);
    QVERIFY(put_back && put_back != rewritten);
    QCOMPARE(put_back->size, rewritten->size);
    QCOMPARE(put_back->modified_ns, rewritten->modified_ns);
    QCOMPARE(platform::read_picture(path).stamp, put_back);
    // Replaced by another file with the same bytes and time: another inode.
    const QString other = dir.filePath("other.jpg");
    QVERIFY(QFile::copy(path, other));
    QFile copy(other);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    QVERIFY(copy.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime));
    copy.close();
    QVERIFY(QFile::remove(path) && QFile::rename(other, path));
    const std::optional<platform::FileStamp> replaced = platform::file_stamp(path);
    QVERIFY(replaced && replaced != put_back);
    QVERIFY(QFile::remove(path));
    QCOMPARE(platform::file_stamp(path), std::nullopt);
    QCOMPARE(platform::read_picture(path).stamp, std::nullopt);
}

void PlatformPictureTest::decoded_alike_after_a_damaged_one()
{
    QImage busy(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < busy.height(); ++y)
        for (int x = 0; x < busy.width(); ++x)
            busy.setPixel(x, y, qRgb(x / 3, y / 2, (x * 7 + y * 13) % 256));
    const QByteArray jpeg = test::encoded(busy, "JPEG", 85);
    // Damaged tables, and a header claiming more rows and columns than the scan holds.
    QByteArray bad_tables = jpeg;
    for (qsizetype i = jpeg.indexOf("\xff\xdb") + 5; i < jpeg.indexOf("\xff\xda"); i += 23)
        bad_tables[i] = char(bad_tables[i] ^ 0x24);
    QByteArray claims_more = jpeg;
    const qsizetype sof = claims_more.indexOf("\xff\xc0");
    claims_more[sof + 5] = char(2000 >> 8);
    claims_more[sof + 6] = char(2000 & 0xff);
    claims_more[sof + 7] = char(2000 >> 8);
    claims_more[sof + 8] = char(2000 & 0xff);
    const QSize box(801, 601);
    const QImage alone = platform::decode_picture(claims_more, platform::max_picture_pixels, box);
    QCOMPARE(alone.size(), QSize(1000, 1000));
    platform::decode_picture(bad_tables, platform::max_picture_pixels, box);
    QCOMPARE(platform::decode_picture(claims_more, platform::max_picture_pixels, box), alone);
}

QTEST_GUILESS_MAIN(PlatformPictureTest)
#include "test_platform_picture.moc"
