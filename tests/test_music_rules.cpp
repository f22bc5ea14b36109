/*
 * Checks the fixed track table and the functions that turn a track number, a name or a playing
 * position into a file path, a caption, a bar width and a percentage. QtTest runs each slot ending
 * in _data first, then calls the slot of the same name without the suffix once per row, and that
 * slot fetches its columns by name. The shape check has no rows and loops over the table itself.
 * The slots share no members, so none depends on another having run.
 */
#include "music.h"

#include <QDir>
#include <QSet>
#include <QTest>

using namespace kalv;

class MusicRulesTest : public QObject {
    Q_OBJECT
private slots:
    void track_table_data();
    void track_table();
    void track_table_shape();
    void display_name_data();
    void display_name();
    void track_paths_data();
    void track_paths();
    void redraw_data();
    void redraw();
};

void MusicRulesTest::track_table_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("row 0") << 0 << "BGM_OstrelPort.mp3"
                           << "オストレル港";
    QTest::newRow("row 1") << 1 << "BGM_OstrelField2.mp3"
                           << "オストレル平原2";
    QTest::newRow("row 2") << 2 << "BGM_OstrelField.mp3"
                           << "オストレル平原";
    QTest::newRow("row 3") << 3 << "BGM_Thornhall.mp3"
                           << "古い聖堂？(未実装MAP)";
    QTest::newRow("row 4") << 4 << "BGM_SilentReef.mp3"
                           << "BGM_SilentReef.mp3(求情報)";
    QTest::newRow("row 5") << 5 << "BGM_QRT.mp3"
                           << "BGM_QRT.mp3(求情報)";
    QTest::newRow("row 6") << 6 << "BGM_Title.mp3"
                           << "タイトル";
    QTest::newRow("row 7") << 7 << "BGM_Miraz2.mp3"
                           << "ミラズ城下町2？(未実装MAP)";
    QTest::newRow("row 8") << 8 << "BGM_Miraz.mp3"
                           << "月影の森";
    QTest::newRow("row 9") << 9 << "BGM_MirazGrave.mp3"
                           << "ミラズ城墓地？(未実装MAP)";
    QTest::newRow("row 10") << 10 << "BGM_MirazPort.mp3"
                            << "ミラズ港？(未実装MAP)";
    QTest::newRow("row 11") << 11 << "BGM_Goblin.mp3"
                            << "灰色ゴブリン前哨基地";
    QTest::newRow("row 12") << 12 << "BGM_Canyon.mp3"
                            << "霧雨の渓谷/霧雨の渓谷入口";
    QTest::newRow("row 13") << 13 << "BGM_Belqua.mp3"
                            << "ベルクア";
    QTest::newRow("row 14") << 14 << "BGM_MirazCastle.mp3"
                            << "ミラズ城？(未実装MAP)";
    QTest::newRow("row 15") << 15 << "BGM_Corvenna.mp3"
                            << "コルヴェナ/コルヴェナ前哨基地";
}

void MusicRulesTest::track_table()
{
    QFETCH(int, n);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(track_file(n), file);
    QCOMPARE(track_name(n), name);
    // Every display name differs from its file name, so it is shown whole.
    QCOMPARE(track_display_name(n), name);
}

void MusicRulesTest::track_table_shape()
{
    // The default is found through its file name; with the files all distinct, this ties it to row
    // 6 of the table above.
    QCOMPARE(track_file(default_track), QStringLiteral("BGM_Title.mp3"));
    // A set drops duplicates, so its size equals the track count below only if no two tracks share
    // a file.
    QSet<QString> files;
    QList<int> unmapped;
    QList<int> asked_about;
    for (int n = 0; n < track_count; ++n) {
        files.insert(track_file(n));
        QVERIFY(
            track_file(n).startsWith(QLatin1String("BGM_")) && track_file(n).endsWith(QLatin1String(".mp3")));
        // The full-width question mark belongs to the suffix, so a name with the bracket alone is
        // not collected.
        if (track_name(n).endsWith(QStringLiteral("？(未実装MAP)")))
            unmapped << n;
        // The whole name must be the track's own file name plus the suffix; ending in the suffix
        // is not enough.
        if (track_name(n) == track_file(n) + QStringLiteral("(求情報)"))
            asked_about << n;
    }
    QCOMPARE(files.size(), track_count);
    // The loop collects numbers in ascending order, so these lists must stay sorted when a track
    // is added.
    QCOMPARE(unmapped, QList<int>({3, 7, 9, 10, 14}));
    QCOMPARE(asked_about, QList<int>({4, 5}));
}

void MusicRulesTest::display_name_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("name differs") << "BGM_Title.mp3"
                                  << "タイトル"
                                  << "タイトル";
    // Equal names lose four characters at each end: the 13 of BGM_Title.mp3 leave the 5 of Title.
    QTest::newRow("name equals file") << "BGM_Title.mp3"
                                      << "BGM_Title.mp3"
                                      << "Title";
    QTest::newRow("letter case counts") << "BGM_Title.mp3"
                                        << "bgm_title.mp3"
                                        << "bgm_title.mp3";
    QTest::newRow("nine characters") << "BGM_X.mp3"
                                     << "BGM_X.mp3"
                                     << "X";
    // Five characters are fewer than the eight to be cut, and the result is empty.
    QTest::newRow("too short to cut") << "A.mp3"
                                      << "A.mp3"
                                      << "";
}

void MusicRulesTest::display_name()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(track_display_name(file, name), shown);
}

void MusicRulesTest::track_paths_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("path");
    const QString sep = QDir::separator();
    // The plus signs bind tighter than the stream operator, so the whole concatenation fills the
    // one path column.
    QTest::newRow("blanks and Japanese") << "/home/me/My Games/カルヴェン 1"
                                         << QDir::toNativeSeparators("/home/me/My Games/カルヴェン 1") + sep
            + "Data" + sep + "Sound" + sep + "BGM" + sep + "BGM_Title.mp3";
    // An empty game folder still gets the separator, so the path starts with it.
    QTest::newRow("no game path") << "" << sep + "Data" + sep + "Sound" + sep + "BGM" + sep + "BGM_Title.mp3";
}

void MusicRulesTest::track_paths()
{
    QFETCH(QString, game);
    QFETCH(QString, path);
    QCOMPARE(track_path(QDir::toNativeSeparators(game), default_track), path);
}

// The bar and the label round differently. The played share is cut to whole percents for the bar
// and to tenths for the label, then taken from 100: 0.1239 gives 12 and 12.3, so 88 % of the width
// beside 87.7%.
void MusicRulesTest::redraw_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<float>("width");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0.0 << 3015.0f << "100.0%";
    QTest::newRow("0.1239") << 0.1239 << 3015.0f * 0.88f << "87.7%";
    QTest::newRow("0.334") << 0.334 << 3015.0f * 0.67f << "66.6%";
    QTest::newRow("0.99999") << 0.99999 << 3015.0f * 0.01f << "0.1%";
    QTest::newRow("1") << 1.0 << 0.0f << "0.0%";
    // Quotients whose products with 100 or 1000 land just below a whole number.
    QTest::newRow("290/1000") << 290.0 / 1000.0 << 3015.0f * 0.71f << "71.0%";
    QTest::newRow("0.29") << 0.29 << 3015.0f * 0.71f << "71.0%";
    QTest::newRow("57/100") << 57.0 / 100.0 << 3015.0f * 0.43f << "43.0%";
    QTest::newRow("0.583") << 0.583 << 3015.0f * 0.42f << "41.7%";
    // Bounds the allowance made for the rows above: 28.99999 must still count as 28, leaving 72 %
    // of the width, and 289.9999 as 289, leaving 71.1%.
    QTest::newRow("just under a step") << 0.2899999 << 3015.0f * 0.72f << "71.1%";
    // Shares outside 0 to 1 give the same results as the nearest end.
    QTest::newRow("past the end") << 1.7 << 0.0f << "0.0%";
    QTest::newRow("negative") << -0.2 << 3015.0f << "100.0%";
}

void MusicRulesTest::redraw()
{
    QFETCH(double, p);
    QFETCH(float, width);
    QFETCH(QString, label);
    // QCOMPARE on floats allows a small relative difference, which absorbs rounding in the
    // expected products; an expected width of 0 has to be met exactly.
    QCOMPARE(bar_width(3015.0f, p), width);
    QCOMPARE(percent_text(p), label);
}

// No application object is created, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(MusicRulesTest)
#include "test_music_rules.moc"
