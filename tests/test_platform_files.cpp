#include "hostile_files.h"
#include "platform.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kalv::platform;

class PlatformFilesTest : public QObject {
    Q_OBJECT
private slots:
    void first_item_data();
    void first_item();
    void first_item_of_non_files_data();
    void first_item_of_non_files();
};

void PlatformFilesTest::first_item_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("has_item");
    QTest::addColumn<QString>("item");
    QTest::newRow("plain line") << QByteArray("/games/kalv\r\n") << true << "/games/kalv";
    QTest::newRow("quoted keeps comma") << QByteArray("\"/g/a,b\"\n") << true << "/g/a,b";
    QTest::newRow("unquoted cut at comma") << QByteArray("/g/a,b\n") << true << "/g/a";
    QTest::newRow("trailing separator") << QByteArray("/g/a,\n") << true << "/g/a";
    QTest::newRow("blanks trimmed") << QByteArray("  /g/a  \n") << true << "/g/a";
    QTest::newRow("blank first line") << QByteArray("\n/g/a\n") << true << "";
    QTest::newRow("no line end") << QByteArray("/g/a") << true << "/g/a";
    QTest::newRow("quote without end") << QByteArray("\"/g/a\n") << true << "/g/a";
    QTest::newRow("utf-8") << QByteArray("/g/カルヴェン\n") << true << QString::fromUtf8("/g/カルヴェン");
    QTest::newRow("empty file") << QByteArray() << false << "";
}

void PlatformFilesTest::first_item()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, has_item);
    QFETCH(QString, item);
    const std::optional<QString> parsed = parse_first_item(content);
    QCOMPARE(parsed.has_value(), has_item);
    if (has_item)
        QCOMPARE(*parsed, item);

    QTemporaryDir dir;
    QFile file(dir.filePath("kalv_sst.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(read_first_item(file.fileName()), parsed);
    QVERIFY(!read_first_item(dir.filePath("missing.ini")).has_value());
}

void PlatformFilesTest::first_item_of_non_files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("link to an endless file") << "endless";
    QTest::newRow("folder") << "folder";
}

void PlatformFilesTest::first_item_of_non_files()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("kalv_sst.ini");
    std::unique_ptr<kalv::test::GuardedPipe> pipe;
    if (kind == "pipe") {
        pipe = std::make_unique<kalv::test::GuardedPipe>(path);
        QVERIFY(pipe->made());
    } else if (kind == "endless") {
        QVERIFY(QFile::link(kalv::test::endless_file, path));
    } else {
        QVERIFY(QDir(dir.path()).mkdir("kalv_sst.ini"));
    }
    // Cannot be read: the start-up stops before anything is read, as for a missing file.
    QVERIFY(!read_first_item(path).has_value());
    if (pipe)
        QVERIFY2(!pipe->released(), "the read blocked on the pipe");
}

QTEST_GUILESS_MAIN(PlatformFilesTest)
#include "test_platform_files.moc"
