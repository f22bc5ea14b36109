#include "fixtures.h"
#include "platform.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

using namespace kalv;

class PlatformPictureTest : public QObject {
    Q_OBJECT
private slots:
    void picture_data();
    void picture();
};

void PlatformPictureTest::picture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // 0 x 0: cannot be decoded
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 95);
    }
    QImage big(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    QByteArray big_jpeg;
    {
        QBuffer buffer(&big_jpeg);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "JPEG", 95);
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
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

QTEST_GUILESS_MAIN(PlatformPictureTest)
#include "test_platform_picture.moc"
