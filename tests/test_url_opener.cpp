#include "desktop.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalv::platform;

class UrlOpenerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reaches_xdg_open_data();
    void reaches_xdg_open();

private:
    QTemporaryDir bin_;
    QString record_;
};

void UrlOpenerTest::initTestCase()
{
    QVERIFY(bin_.isValid());
    record_ = bin_.filePath("xdg-open.args");
    // Stands in for xdg-open: writes its argument count and arguments, one a line.
    QFile script(bin_.filePath("xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record_.toUtf8() + ".part\" && mv \""
        + record_.toUtf8() + ".part\" \"" + record_.toUtf8() + "\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", bin_.path().toUtf8() + ':' + qgetenv("PATH"));
}

void UrlOpenerTest::reaches_xdg_open_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("query with &") << "http://127.0.0.1:9/x?a=b&c=d";
    QTest::newRow("escapes kept") << "http://127.0.0.1:9/cgi-bin/kalv/act.cgi?mode=clap&name=a%20b%E3%82%AB";
}

void UrlOpenerTest::reaches_xdg_open()
{
    QFETCH(QString, url);
    QFile::remove(record_);
    make_url_opener()->open(url, bin_.path());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record_), 10000);
    QFile record(record_);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()), "1\n" + url + "\n");
}

namespace {

// The offscreen platform's services open nothing (and "minimal" has none), so this test runs
// under xcb on an X server of its own. Returns its pid and display number, or -1.
pid_t start_xvfb(int& display)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Goes with the test if the test dies first.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(out[0]);
        const std::string fd = std::to_string(out[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Xvfb writes the display it took once it accepts clients: the number, then in a second
    // write the line end. Closing the pipe before that second write makes Xvfb give up.
    std::string text;
    char c = 0;
    while (pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        text += c;
    ::close(out[0]);
    if (c != '\n' || std::sscanf(text.c_str(), "%d", &display) != 1) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    int display = 0;
    const pid_t xvfb = start_xvfb(display);
    if (xvfb < 0) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    int result = 1;
    {
        QApplication app(argc, argv);
        UrlOpenerTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return result;
}

#include "test_url_opener.moc"
