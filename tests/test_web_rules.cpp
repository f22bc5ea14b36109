/*
 * Checks the address building, number reading, version notice and clap answer rules from web.h
 * against tables of expected results. QTest calls each _data slot first to fill a table, then runs
 * the slot of the same name once per row, fetching the cells by column name. main starts the
 * application, switches number formatting to German and only then runs the tests, so code that
 * follows the locale gives wrong results in the rows with fractions. The locale is process-wide
 * state that the tests share.
 */
#include "web.h"

#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace kalv;

// QTest stores table cells by meta type, so this type must be declared before it can be a column.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class WebRulesTest : public QObject {
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void leading_number_data();
    void leading_number();
    void version_message_data();
    void version_message();
    void clap_acceptance_data();
    void clap_acceptance();
};

void WebRulesTest::addresses_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("version_check");
    QTest::addColumn<QString>("clap");
    QTest::addColumn<QString>("website");
    QTest::newRow("placeholder host")
        << "kalvenmoor.example"
        << "http://kalvenmoor.example/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst"
        << "http://kalvenmoor.example/cgi-bin/kalv/act.cgi?mode=sst_clap&ref=sst1.03"
        << "http://kalvenmoor.example/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03";
    // The port must stay attached to the host in all three addresses.
    QTest::newRow("host with port") << "127.0.0.1:8080"
                                    << "http://127.0.0.1:8080/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst"
                                    << "http://127.0.0.1:8080/cgi-bin/kalv/act.cgi?mode=sst_clap&ref=sst1.03"
                                    << "http://127.0.0.1:8080/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03";
}

void WebRulesTest::addresses()
{
    QFETCH(QString, host);
    // The version goes into the clap and website addresses as sst1.03, while the version check
    // keeps a bare sst.
    const ServiceAddresses addresses = service_addresses(host, QStringLiteral("1.03"));
    QTEST(addresses.version_check, "version_check");
    QTEST(addresses.clap, "clap");
    QTEST(addresses.website, "website");
}

void WebRulesTest::leading_number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("1.03") << "1.03" << 1.03;
    QTest::newRow("1.1") << "1.1" << 1.1;
    QTest::newRow("2") << "2" << 2.0;
    QTest::newRow("0.99") << "0.99" << 0.99;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("trailing LF") << "1.10\n" << 1.1;
    QTest::newRow("trailing CR LF") << "1.10\r\n" << 1.1;
    QTest::newRow("blank and tab before, letters after") << " \t1.2abc" << 1.2;
    // A carriage return is no blank: it ends the number, or stands before any.
    QTest::newRow("leading CR LF") << "\r\n2.5" << 0.0;
    // Reading has to stop at the CR. Were it skipped like the LF in "1\n2", the digits would join
    // up to 1.031.
    QTest::newRow("CR LF, then more digits") << "1.03\r\n1" << 1.03;
    QTest::newRow("CR inside the number") << "1\r2" << 1.0;
    // Under the German locale a locale-aware reading would give 1.5 here.
    QTest::newRow("comma is no decimal point") << "1,5" << 1.0;
    // Blanks between the characters of a number are passed over, so "1 .5" reads as 1.5 and not 1.
    QTest::newRow("blank inside the number") << "1 .5" << 1.5;
    QTest::newRow("line break inside the number") << "1\n2" << 12.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("words after") << "1.1 beta" << 1.1;
    QTest::newRow("sign") << "-1.5" << -1.5;
    QTest::newRow("plus sign") << "+2" << 2.0;
    QTest::newRow("no integer part") << ".5" << 0.5;
    QTest::newRow("no fraction digits") << "5." << 5.0;
    QTest::newRow("exponent") << "1e2" << 100.0;
    QTest::newRow("negative exponent") << "1E-1" << 0.1;
    // An exponent counts only with digits behind it; otherwise the number ends before the e.
    QTest::newRow("e without digits") << "2e+x" << 2.0;
    // Overflow yields 0, not infinity, so such an answer can't pass for a newer version.
    QTest::newRow("beyond range") << "1e999" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("letter first") << "v1.1" << 0.0;
    QTest::newRow("full-width digit") << "１" << 0.0;
    QTest::newRow("error page") << "<html><body>500</body></html>" << 0.0;
}

void WebRulesTest::leading_number()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The qualifier is needed: inside this class the plain name finds the test slot, not the
    // function under test.
    const double actual = kalv::leading_number(text);
    // Exact: the own and the published number must compare equal when they are written alike.
    QVERIFY2(actual == expected, qPrintable(QString::number(actual, 'g', 17)));
}

void WebRulesTest::version_message_data()
{
    // An optional without a value stands for a failed request, which differs from an answer of
    // zero bytes.
    QTest::addColumn<std::optional<QByteArray>>("answer");
    QTest::addColumn<QString>("expected"); // empty: no message
    const auto message = [](const char* number) {
        return QStringLiteral("最新バージョン「%1」が公開されました").arg(QLatin1String(number));
    };
    const QString none;
    QTest::newRow("equal") << std::optional<QByteArray>("1.03") << none;
    // 1.1 is above 1.03 and is shown with two decimals and a point, even though the locale's
    // decimal sign is a comma.
    QTest::newRow("1.1 shows 1.10") << std::optional<QByteArray>("1.1") << message("1.10");
    QTest::newRow("2 shows 2.00") << std::optional<QByteArray>("2") << message("2.00");
    QTest::newRow("older") << std::optional<QByteArray>("0.99") << none;
    QTest::newRow("empty") << std::optional<QByteArray>("") << none;
    QTest::newRow("letters") << std::optional<QByteArray>("abc") << none;
    QTest::newRow("line break after") << std::optional<QByteArray>("1.10\r\n") << message("1.10");
    // Reading on past the line break would give 1.031, which is above 1.03, and announce an update
    // by mistake.
    QTest::newRow("equal, then a line with a digit") << std::optional<QByteArray>("1.03\r\n1") << none;
    QTest::newRow("two digits before the point") << std::optional<QByteArray>("12.5") << message("12.50");
    QTest::newRow("failed request") << std::optional<QByteArray>() << none;
}

void WebRulesTest::version_message()
{
    QFETCH(std::optional<QByteArray>, answer);
    const std::optional<QString> message = newer_version_message(QStringLiteral("1.03"), answer);
    // value_or below turns a missing message into an empty string, so a message that is present
    // but empty would pass unnoticed without this check.
    QVERIFY(!message || !message->isEmpty());
    QTEST(message.value_or(QString()), "expected");
}

void WebRulesTest::clap_acceptance_data()
{
    QTest::addColumn<std::optional<QByteArray>>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exact words") << std::optional<QByteArray>("clap ok") << true;
    QTest::newRow("no answer") << std::optional<QByteArray>() << false;
    QTest::newRow("empty answer") << std::optional<QByteArray>("") << false;
    QTest::newRow("trailing LF") << std::optional<QByteArray>("clap ok\n") << false;
    QTest::newRow("trailing CRLF") << std::optional<QByteArray>("clap ok\r\n") << false;
    QTest::newRow("leading blank") << std::optional<QByteArray>(" clap ok") << false;
    QTest::newRow("upper case") << std::optional<QByteArray>("CLAP OK") << false;
    QTest::newRow("longer word") << std::optional<QByteArray>("clap okay") << false;
    QTest::newRow("cut short") << std::optional<QByteArray>("clap o") << false;
    // The explicit length 8 keeps the NUL in the array. Without it the constructor would stop
    // there and leave the accepted words "clap ok".
    QTest::newRow("NUL after the words") << std::optional<QByteArray>(QByteArray("clap ok\0", 8)) << false;
}

void WebRulesTest::clap_acceptance()
{
    QFETCH(std::optional<QByteArray>, answer);
    QTEST(clap_accepted(answer), "accepted");
}

namespace {

// Puts the C library's numbers and Qt's default locale into German (decimal comma), so a reading
// or writing that follows the locale shows. The locale is compiled here when the system lacks it.
bool use_german_numbers(const QString& scratch)
{
    // This reaches only Qt's default-constructed locales; strtod and printf follow setlocale
    // instead.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        const int made = QProcess::execute(
            QStringLiteral("localedef"), {"-i", "de_DE", "-f", "ISO-8859-1", scratch + "/de_DE.ISO-8859-1"});
        // The C library searches LOCPATH for the compiled directory, so it must be set before the
        // second setlocale, whose name matches that directory.
        qputenv("LOCPATH", scratch.toLocal8Bit());
        if (made != 0 || std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") == nullptr)
            return false;
    }
    // Proves the switch took effect: with a decimal point in force, strtod would stop at the comma
    // and return 1.
    return std::strtod("1,5", nullptr) == 1.5;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the locale switch, because on Unix the application's constructor sets the C
    // locale from the environment and would undo it.
    QApplication app(argc, argv);
    const QTemporaryDir scratch;
    // Without the German locale the run fails here, rather than passing without having tested the
    // decimal comma.
    if (!use_german_numbers(scratch.path())) {
        std::fprintf(stderr, "cannot switch to a German locale (localedef and the locales package needed)\n");
        return 1;
    }
    WebRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_web_rules.moc"
