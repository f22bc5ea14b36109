#include "files.h"
#include "fixtures.h"
#include "unreadable_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kalv;

class PlatformListingTest : public QObject {
    Q_OBJECT
private slots:
    void listing_data();
    void listing();
    void unlistable_folder_data();
    void unlistable_folder();
    void listing_ahead();
};

void PlatformListingTest::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("order ignores case") << QStringList{"b.jpg", "A.jpg", "c.JPG", "a2.Jpg"}
                                        << QStringList{"A.jpg", "a2.Jpg", "b.jpg", "c.JPG"};
    QTest::newRow("hidden and other types left out")
        << QStringList{".x.jpg", "x.jpeg", "x.png", "xjpg", "x.jpg.bak", "x.jpg"} << QStringList{"x.jpg"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
    QTest::newRow("non-ascii") << QStringList{"ゲーム.jpg", "z.jpg"} << QStringList{"z.jpg", "ゲーム.jpg"};
    // ASCII letters fold to lower case, so "_" sorts before them; other bytes compare as they
    // are; names equal but for case keep the raw byte order; a shorter name comes first.
    QTest::newRow("folding and ties")
        << QStringList{"b.jpg", "_x.jpg", "B.jpg", "Z.jpg", "a.jpg", "a_b.jpg", "A.JPG", "shot9.jpg",
               "Shot10.jpg", "é.jpg", "É.jpg", "ab.jpg", "Ab.jpg", "[.jpg", "0.jpg"}
        << QStringList{"0.jpg", "[.jpg", "_x.jpg", "A.JPG", "a.jpg", "a_b.jpg", "Ab.jpg", "ab.jpg", "B.jpg",
               "b.jpg", "Shot10.jpg", "shot9.jpg", "Z.jpg", "É.jpg", "é.jpg"};
    // The game's names share a long start; these differ within the eight bytes that follow it
    // and after them, in case only, and where one name is the start of another.
    QTest::newRow("a long shared start")
        << QStringList{"kalvshot090610_000010.jpg", "kalvshot090610_2.jpg", "KALVSHOT090610_1.jpg",
               "kalvshot090610_1.jpg", "kalvshot090610_000009.jpg", "kalvshot0906.jpg",
               "kalvshot090610_00000010.jpg", "kalvshot090610_00000009.JPG", "kalvshot090610_1_.jpg",
               "kalvshot090610_1a.jpg", "Kalvshot090610_000010.jpg", "kalvshot0906.jpg.jpg"}
        << QStringList{"kalvshot0906.jpg", "kalvshot0906.jpg.jpg", "kalvshot090610_00000009.JPG",
               "kalvshot090610_00000010.jpg", "kalvshot090610_000009.jpg", "Kalvshot090610_000010.jpg",
               "kalvshot090610_000010.jpg", "KALVSHOT090610_1.jpg", "kalvshot090610_1.jpg",
               "kalvshot090610_1_.jpg", "kalvshot090610_1a.jpg", "kalvshot090610_2.jpg"};
}

void PlatformListingTest::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    for (const QString& name : files)
        test::write_file(dir.filePath(name), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")); // a folder is never a shot
    const std::optional<platform::FileNames> names = platform::list_jpg_files(dir.path());
    QVERIFY(names.has_value());
    QCOMPARE(names->to_list(), listed);
}

void PlatformListingTest::unlistable_folder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("missing"); // else there but unreadable
    QTest::newRow("no such folder") << "nope" << true;
    QTest::newRow("a file") << "file" << true;
    // A link to itself leads to no folder.
    QTest::newRow("a loop of links") << "loop" << true;
    QTest::newRow("a name of 256 bytes") << QString(256, 'n') << true;
    QTest::newRow("a path over 64 KiB") << QString("a/").repeated(33 * 1024) << true;
    QTest::newRow("a folder without permissions") << "locked" << false;
}

void PlatformListingTest::unlistable_folder()
{
    QFETCH(QString, name);
    QFETCH(bool, missing);
    QTemporaryDir dir;
    test::write_file(dir.filePath("file"), "x");
    QVERIFY(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const test::UnreadableFolder locked(dir.filePath("locked"));
    QVERIFY(!platform::list_jpg_files(dir.filePath(name)).has_value());
    auto failure = platform::ListingFailure(-1);
    QVERIFY(!platform::list_jpg_files(dir.filePath(name), &failure).has_value());
    QVERIFY(failure == (missing ? platform::ListingFailure::missing : platform::ListingFailure::unreadable));
}

void PlatformListingTest::listing_ahead()
{
    QTemporaryDir dir;
    const QString game = dir.filePath(QStringLiteral("game"));
    const QString other = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(game);
    QDir().mkpath(other);
    test::write_file(game + QStringLiteral("/a.jpg"), "x");
    test::write_file(other + QStringLiteral("/o.jpg"), "x");
    platform::list_jpg_files_ahead(game);
    // Another folder is listed as it is, and the listing ahead waits for its own folder.
    QCOMPARE(platform::list_jpg_files(other), std::optional(platform::FileNames(QStringList{"o.jpg"})));
    QCOMPARE(platform::list_jpg_files(game), std::optional(platform::FileNames(QStringList{"a.jpg"})));
    // Taken once: the next listing sees the folder as it is now.
    test::write_file(game + QStringLiteral("/b.jpg"), "x");
    QCOMPARE(
        platform::list_jpg_files(game), std::optional(platform::FileNames(QStringList{"a.jpg", "b.jpg"})));
    platform::list_jpg_files_ahead(dir.filePath(QStringLiteral("nope")));
    QVERIFY(!platform::list_jpg_files(dir.filePath(QStringLiteral("nope"))).has_value());
    // A folder that cannot be listed ahead tells why, as one listed at once does.
    platform::list_jpg_files_ahead(dir.filePath(QStringLiteral("nope")));
    auto failure = platform::ListingFailure(-1);
    QVERIFY(!platform::list_jpg_files(dir.filePath(QStringLiteral("nope")), &failure).has_value());
    QVERIFY(failure == platform::ListingFailure::missing);
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("loop")), dir.filePath(QStringLiteral("loop"))));
    platform::list_jpg_files_ahead(dir.filePath(QStringLiteral("loop")));
    failure = platform::ListingFailure(-1);
    QVERIFY(!platform::list_jpg_files(dir.filePath(QStringLiteral("loop")), &failure).has_value());
    QVERIFY(failure == platform::ListingFailure::missing);
}

QTEST_GUILESS_MAIN(PlatformListingTest)
#include "test_platform_listing.moc"
