#include "catalogue.h"
#include "fixtures.h"
#include "platform.h"

#include <QBuffer>
#include <QDir>
#include <QTest>

using namespace kalv;

class CatalogueRulesTest : public QObject {
    Q_OBJECT
private slots:
    void entry_text_data();
    void entry_text();
    void listing_data();
    void listing();
    void missing_folder();
    void picture_data();
    void picture();
    void folder_current_entry();
};

void CatalogueRulesTest::entry_text_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 0 << "xxxxxxxx090625_032319.jpg"
                           << "0001|09/06/25 03:23:19";
    QTest::newRow("9999th") << 9998 << "xxxxxxxx090625_032319.jpg"
                            << "9999|09/06/25 03:23:19";
    QTest::newRow("10000th") << 9999 << "xxxxxxxx090625_032319.jpg"
                             << "10000|09/06/25 03:23:19";
    QTest::newRow("a.jpg") << 0 << "a.jpg"
                           << "0001|// ::";
    QTest::newRow("short") << 2 << "abcdefgh0906"
                           << "0003|09/06/ ::";
    QTest::newRow("cut in time") << 0 << "abcdefgh090625_0323"
                                 << "0001|09/06/25 03:23:";
    QTest::newRow("japanese") << 0 << "スクリーンショット090625_032319.jpg"
                              << "0001|ト0/90/62 _0:32:31";
    QTest::newRow("emoji is one character") << 0 << "kalvsho😀090625_032319.jpg"
                                            << "0001|09/06/25 03:23:19";
    QTest::newRow("emoji in a piece") << 0 << "kalvshot😀90625_0323📷.jpg"
                                      << "0001|😀9/06/25 03:23:📷.";
}

void CatalogueRulesTest::entry_text()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(shot_entry_text(index, name), text);
}

void CatalogueRulesTest::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("order ignores case") << QStringList{"b.jpg", "A.jpg", "c.JPG", "a2.Jpg"}
                                        << QStringList{"A.jpg", "a2.Jpg", "b.jpg", "c.JPG"};
    QTest::newRow("hidden and other types left out")
        << QStringList{".x.jpg", "x.jpeg", "x.png", "xjpg", "x.jpg.bak", "x.jpg"} << QStringList{"x.jpg"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
    QTest::newRow("non-ascii") << QStringList{"ゲーム.jpg", "z.jpg"} << QStringList{"z.jpg", "ゲーム.jpg"};
}

void CatalogueRulesTest::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    for (const QString& name : files)
        test::write_file(dir.filePath(name), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")); // a folder is never a shot
    const std::optional<QStringList> names = platform::list_jpg_files(dir.path());
    QVERIFY(names.has_value());
    QCOMPARE(*names, listed);
}

void CatalogueRulesTest::missing_folder()
{
    QTemporaryDir dir;
    test::write_file(dir.filePath("file"), "x");
    // A link to itself is there but can never be read, whoever runs the test.
    QVERIFY(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
    const struct {
        const char* name;
        platform::ListingFailure failure;
    } cases[] = {
        {"nope", platform::ListingFailure::missing},
        {"file", platform::ListingFailure::missing},
        {"loop", platform::ListingFailure::unreadable},
    };
    for (const auto& c : cases) {
        platform::ListingFailure failure{};
        QVERIFY2(!platform::list_jpg_files(dir.filePath(c.name), &failure).has_value(), c.name);
        QVERIFY2(failure == c.failure, c.name);

        ShotFolder folder;
        QVERIFY(!folder.set_folder(dir.filePath(c.name)));
        QCOMPARE(folder.unreadable(), c.failure == platform::ListingFailure::unreadable);
        QCOMPARE(folder.count(), 0);
        QCOMPARE(folder.current_path(), QString());
    }
}

void CatalogueRulesTest::picture_data()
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

void CatalogueRulesTest::picture()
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

void CatalogueRulesTest::folder_current_entry()
{
    QTemporaryDir dir;
    for (const char* name : {"b.jpg", "a.jpg"})
        test::write_file(dir.filePath(name), "x");
    ShotFolder folder;
    QVERIFY(folder.set_folder(dir.path()));
    folder.set_current(1);
    QCOMPARE(folder.current_path(), platform::join_path(dir.path(), QStringLiteral("b.jpg")));
    QFile::remove(dir.filePath("b.jpg"));
    QVERIFY(folder.refresh());
    QCOMPARE(folder.count(), 1);
    QCOMPARE(folder.current(), 0); // a current entry never points past the listing
}

QTEST_GUILESS_MAIN(CatalogueRulesTest)
#include "test_catalogue_rules.moc"
