/*
 * Qt Test cases for three viewer functions: overlay_text, slideshow_number and
 * read_slideshow_answer. Qt Test runs each _data slot first to fill a table, then calls the slot
 * of the plain name once per row. QFETCH finds a column by name and type, so the two slots of a
 * pair must change together.
 */
#include "catalogue.h"
#include "slideshow_answers.h"
#include "viewer.h"

#include <QTest>
#include <cmath>

using namespace kalv;

class ViewerRulesTest : public QObject {
    Q_OBJECT
private slots:
    void overlay_text_data();
    void overlay_text();
    void slideshow_number_data();
    void slideshow_number();
    void slideshow_answer_data();
    void slideshow_answer();
};

void ViewerRulesTest::overlay_text_data()
{
    const QString name = QStringLiteral("xxxxxxxx090625_032319.jpg");
    // Captions are built by shot_entry_text itself, so a change in its format can fail these rows
    // too.
    const auto caption = [&](int index) { return shot_entry_text(index, name) + " - " + name; };
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    // The index is zero-based while the text counts from one: index 2 of 12 gives "[3/12]".
    QTest::newRow("third of twelve") << 2 << 12 << caption(2) << "[3/12] 09/06/25 03:23:19 - " + name;
    QTest::newRow("only entry") << 0 << 1 << caption(0) << "[1/1] 09/06/25 03:23:19 - " + name;
    QTest::newRow("9999th") << 9998 << 10000 << caption(9998) << "[9999/10000] 09/06/25 03:23:19 - " + name;
    // Together with the row before, this pins the boundary: the bar is absent at 9999 and stays at
    // five digits.
    QTest::newRow("10000th keeps its bar")
        << 9999 << 10000 << caption(9999) << "[10000/10000] |09/06/25 03:23:19 - " + name;
}

void ViewerRulesTest::overlay_text()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    // The kalv:: prefix is needed because the slot of the same name hides the function here.
    QCOMPARE(kalv::overlay_text(index, count, caption), text);
}

void ViewerRulesTest::slideshow_number_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Characters consumed, leading blanks included: " \t 12" gives 5. Zero means no number was
    // found.
    QTest::addColumn<int>("used");
    QTest::newRow("integer") << "5000" << 5000.0 << 4;
    QTest::newRow("blanks first") << " \t 12" << 12.0 << 5;
    QTest::newRow("stops at text") << "12abc" << 12.0 << 2;
    QTest::newRow("plus") << "+7" << 7.0 << 2;
    QTest::newRow("minus") << "-5" << -5.0 << 2;
    QTest::newRow("fraction") << "2.5" << 2.5 << 3;
    QTest::newRow("leading point") << ".5" << 0.5 << 2;
    QTest::newRow("trailing point") << "5." << 5.0 << 2;
    QTest::newRow("second point stops") << "1.2.3" << 1.2 << 3;
    QTest::newRow("exponent") << "1e3" << 1000.0 << 3;
    QTest::newRow("signed exponent") << "25E-1x" << 2.5 << 5;
    // An exponent without digits is left unread, so only the "1" counts.
    QTest::newRow("bare e is not an exponent") << "1e" << 1.0 << 1;
    QTest::newRow("e and sign only") << "1e+" << 1.0 << 1;
    QTest::newRow("inner blank stops") << "1 000" << 1.0 << 1;
    QTest::newRow("hex is a zero") << "0x10" << 0.0 << 1;
    QTest::newRow("empty") << "" << 0.0 << 0;
    QTest::newRow("blank") << "   " << 0.0 << 0;
    QTest::newRow("text") << "abc" << 0.0 << 0;
    QTest::newRow("sign only") << "-" << 0.0 << 0;
    QTest::newRow("point only") << "." << 0.0 << 0;
    QTest::newRow("inf is text") << "inf" << 0.0 << 0;
    QTest::newRow("nan is text") << "nan" << 0.0 << 0;
    // Overflow yields infinity, yet the whole number still counts as consumed.
    QTest::newRow("too large") << "1e400" << inf << 5;
    QTest::newRow("too large, negative") << "-1e400" << -inf << 6;
    QTest::newRow("long digits") << QString(400, QLatin1Char('9')) << inf << 400;
}

void ViewerRulesTest::slideshow_number()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, used);
    // No row expects -1, so a call that leaves the count unset fails.
    qsizetype read = -1;
    QCOMPARE(kalv::slideshow_number(text, &read), value);
    QCOMPARE(read, qsizetype(used));
}

void ViewerRulesTest::slideshow_answer_data()
{
    // The shared helper must supply the columns answer, kind and interval.
    test::add_slideshow_answer_rows();
}

void ViewerRulesTest::slideshow_answer()
{
    QFETCH(QString, answer);
    QFETCH(SlideshowAnswer::Kind, kind);
    QFETCH(int, interval);
    const SlideshowAnswer read = read_slideshow_answer(answer);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.interval_ms, interval);
}

// No application object is created, so the tested functions must work without one.
QTEST_APPLESS_MAIN(ViewerRulesTest)
#include "test_viewer_rules.moc"
