/*
 * Checks how a shot's list entry is worded and how ShotFolder turns a directory into a flat list
 * model. The entry text is tested as a plain function of index and name, one data row per case.
 * The folder tests work on real files in a temporary directory: set_folder makes the first
 * listing, and refresh must be called before a file removed since then drops out of the count,
 * paths and indexes.
 */
#include "catalogue.h"
#include "files.h"
#include "fixtures.h"
#include "unreadable_folder.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDir>
#include <QTest>

using namespace kalv;

class CatalogueRulesTest : public QObject {
    Q_OBJECT
private slots:
    void entry_text_data();
    void entry_text();
    void missing_folder();
    void folder_paths();
    void folder_is_a_sound_model();
};

void CatalogueRulesTest::entry_text_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 0 << "xxxxxxxx090625_032319.jpg"
                           << "0001|09/06/25 03:23:19";
    // The number is the zero-based index plus one, padded to four digits: 9998 gives 9999. Four is
    // a minimum width, so 9999 in the next row gives 10000 uncut.
    QTest::newRow("9999th") << 9998 << "xxxxxxxx090625_032319.jpg"
                            << "9999|09/06/25 03:23:19";
    QTest::newRow("10000th") << 9999 << "xxxxxxxx090625_032319.jpg"
                             << "10000|09/06/25 03:23:19";
    // A name that ends early leaves its pieces empty, but the separators stay.
    QTest::newRow("a.jpg") << 0 << "a.jpg"
                           << "0001|// ::";
    QTest::newRow("short") << 2 << "abcdefgh0906"
                           << "0003|09/06/ ::";
    QTest::newRow("cut in time") << 0 << "abcdefgh090625_0323"
                                 << "0001|09/06/25 03:23:";
    // Pieces are taken by position, with no check for digits. The prefix here has nine characters
    // instead of eight, so its last one opens the date, and the 5 falls on the skipped place where
    // the underscore normally stands.
    QTest::newRow("japanese") << 0 << "スクリーンショット090625_032319.jpg"
                              << "0001|ト0/90/62 _0:32:31";
    // Seven letters and the emoji make the eight skipped characters. Counted in UTF-16 units they
    // would be nine, and every piece would shift by one.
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

void CatalogueRulesTest::missing_folder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const test::UnreadableFolder locked(dir.filePath("locked")); // there, never readable
    for (const char* name : {"nope", "locked"}) {
        ShotFolder folder;
        QVERIFY(!folder.set_folder(dir.filePath(name)));
        // Both folders fail to open, but only the one that exists may report itself unreadable.
        QCOMPARE(folder.unreadable(), QByteArray(name) == "locked");
        QCOMPARE(folder.count(), 0);
    }
}

void CatalogueRulesTest::folder_paths()
{
    QTemporaryDir dir;
    for (const char* name : {"b.jpg", "a.jpg"})
        test::write_file(dir.filePath(name), "x");
    ShotFolder folder;
    QVERIFY(folder.set_folder(dir.path()));
    // Written b first, yet b is entry 1: the listing is sorted by name.
    QCOMPARE(folder.path_of(1), platform::join_path(dir.path(), QStringLiteral("b.jpg")));
    QFile::remove(dir.filePath("b.jpg"));
    QVERIFY(folder.refresh());
    QCOMPARE(folder.count(), 1);
    QCOMPARE(folder.path_of(0), platform::join_path(dir.path(), QStringLiteral("a.jpg")));
}

void CatalogueRulesTest::folder_is_a_sound_model()
{
    QTemporaryDir dir;
    for (const char* name : {"b.jpg", "a.jpg", "c.jpg"})
        test::write_file(dir.filePath(name), "x");
    ShotFolder folder;
    // Checks every index the model hands out, and again after each change of the listing.
    QAbstractItemModelTester tester(&folder, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(folder.set_folder(dir.path()));
    const QModelIndex last = folder.index(2, 0);
    QCOMPARE(last.data().toString(), shot_entry_text(2, QStringLiteral("c.jpg")));
    // In turn: before the first row, past the last, a second column, and a child of an entry,
    // which a flat list never has.
    for (const QModelIndex& outside :
        {folder.index(-1, 0), folder.index(3, 0), folder.index(0, 1), folder.index(0, 0, last)})
        QVERIFY(!outside.isValid());
    QFile::remove(dir.filePath("c.jpg"));
    QVERIFY(folder.refresh());
    QVERIFY(!folder.index(2, 0).isValid());
}

QTEST_GUILESS_MAIN(CatalogueRulesTest)
#include "test_catalogue_rules.moc"
