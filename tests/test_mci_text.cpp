// The command strings and answer buffers of Windows' media control interface, as the Windows
// backend speaks them.
#include "mci_text.h"

#include <QTest>

using namespace kalv::platform;

// Pins down the text exchanged with the media control interface: the commands built from a file
// path, and the mode or number read out of an answer buffer. Qt Test runs each slot once per row
// that its _data partner fills in, and the slot fetches the columns by name. Only strings and byte
// arrays go through the functions under test, so no sound device or application object is needed.
class MciTextTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void mode_answer_data();
    void mode_answer();
    void number_answer_data();
    void number_answer();
};

void MciTextTest::commands_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("quotable");
    QTest::newRow("blanks and Japanese")
        << QStringLiteral(u"C:\\My Games\\カルヴェン 1\\BGM_Title.mp3") << true;
    QTest::newRow("shell characters") << R"(C:\h#s%20q?x&y;z$(id)\a.mp3)" << true;
    QTest::newRow("quote") << R"(C:\a"b\BGM_Title.mp3)" << false;
    // The quote would close the path early: play "C:\x" wait\BGM_Title.mp3" leaves wait standing
    // outside it as a word of the command.
    QTest::newRow("quote and blank") << R"(C:\x" wait\BGM_Title.mp3)" << false;
    // An ordinary literal, not a raw one, so \n is a real line break here.
    QTest::newRow("line break") << "C:\\a\nb.mp3" << false;
    QTest::newRow("empty") << "" << false;
}

void MciTextTest::commands()
{
    QFETCH(QString, path);
    QFETCH(bool, quotable);
    QCOMPARE(mci_quotable(path), quotable);
    // The builders run for the unquotable rows too and must wrap the path unchanged, neither
    // escaping nor rejecting it; an empty path gives play "". Callers therefore have to ask
    // mci_quotable first.
    QCOMPARE(mci_command("play", path), "play \"" + path + "\"");
    QCOMPARE(mci_command("close", path), "close \"" + path + "\"");
    QCOMPARE(mci_status(path, "mode"), "status \"" + path + "\" mode");
    QCOMPARE(mci_status(path, "position"), "status \"" + path + "\" position");
    QCOMPARE(mci_status(path, "length"), "status \"" + path + "\" length");
}

void MciTextTest::mode_answer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("mode");
    // The explicit length keeps the bytes after the NUL, where a plain literal would be cut at it.
    QTest::newRow("stopped") << QByteArray("stopped\0           ", 20) << "STOPPED";
    QTest::newRow("any letter case") << QByteArray("Stopped\0           ", 20) << "STOPPED";
    QTest::newRow("more after it") << QByteArray("stopped x\0         ", 20) << "STOPPED X";
    QTest::newRow("cut at the first NUL") << QByteArray("playing\0stopped\0   ", 20) << "PLAYING";
    // Blanks are trimmed only when the buffer holds no NUL; text ended by one keeps them.
    QTest::newRow("blanks before the NUL stay") << QByteArray("stopped \0          ", 20) << "STOPPED ";
    QTest::newRow("untouched buffer") << QByteArray(20, ' ') << "";
    QTest::newRow("no NUL: whole buffer, trimmed") << QByteArray("  Stopped           ") << "STOPPED";
    QTest::newRow("error answer") << QByteArray("\0                   ", 20) << "";
}

void MciTextTest::mode_answer()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, mode);
    QCOMPARE(read_mci_mode(answer), mode);
}

void MciTextTest::number_answer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("number");
    QTest::newRow("milliseconds") << QByteArray("123456\0\0\0\0", 10) << 123456.0;
    QTest::newRow("all NUL") << QByteArray(20, '\0') << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("no number") << QByteArray("stopped\0", 8) << 0.0;
    QTest::newRow("number then text") << QByteArray("42ms\0", 5) << 42.0;
    QTest::newRow("no NUL") << QByteArray("1500") << 1500.0;
    QTest::newRow("leading blanks") << QByteArray("  77\0", 5) << 77.0;
    QTest::newRow("decimal") << QByteArray("12.5\0", 5) << 12.5;
    QTest::newRow("trailing point") << QByteArray("5.\0", 3) << 5.0;
    QTest::newRow("lone point") << QByteArray(".\0", 2) << 0.0;
    QTest::newRow("lone sign") << QByteArray("-\0", 2) << 0.0;
    QTest::newRow("exponent") << QByteArray("1.5e3\0", 6) << 1500.0;
    // The longest prefix that forms a number counts, so an e without digits is dropped and 7
    // remains.
    QTest::newRow("e without digits") << QByteArray("7e\0", 3) << 7.0;
    // Beyond the range of a double, the result must be 0, not infinity.
    QTest::newRow("too large") << QByteArray("1e999\0", 6) << 0.0;
}

void MciTextTest::number_answer()
{
    QFETCH(QByteArray, answer);
    QFETCH(double, number);
    QCOMPARE(read_mci_number(answer), number);
}

QTEST_APPLESS_MAIN(MciTextTest)
#include "test_mci_text.moc"
