/*
 * Runs the main window against an HTTP server on the loopback address and checks the start-up
 * version check, the clap button and the website button from the outside: requests received, boxes
 * shown, widget states. A test sets the server's answers, opens a window on that server's host,
 * lets the event loop run and compares. Requests are counted by calling new_targets() once to drop
 * what came earlier and again to read what is new. The server, the HTTP client, the opener and the
 * count of targets already seen are shared by the tests, so a request left unfinished or a list
 * left uncleared shows up in a later test.
 */
#include "decode_gate.h"
#include "desktop.h"
#include "fixtures.h"
#include "http_test_server.h"
#include "mainwindow.h"
#include "music_fakes.h"
#include "network.h"
#include "sound.h"
#include "web.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace kalv;
using test::child;
using test::GameFixture;

namespace {

// Path and query without the host: the same text is the key for set_answers() and the value
// expected back from the server's list of targets. The version request carries no version number
// in `ref`, the clap request does.
constexpr QLatin1String ver_target{"/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst"};
constexpr QLatin1String clap_target{"/cgi-bin/kalv/act.cgi?mode=sst_clap&ref=sst1.03"};

// The defaulted comparison covers both fields, so a right address with a wrong folder still fails
// when lists of these are compared.
struct Opened {
    QString url;
    QString folder;
    bool operator==(const Opened&) const = default;
};

// Keeps the calls in order instead of starting a browser. One instance serves all the tests, so a
// test that compares the list has to clear it first.
class RecordingOpener final : public platform::UrlOpener {
public:
    void open(const QString& url, const QString& working_folder) override
    {
        opened.append({url, working_folder});
    }
    QList<Opened> opened;
};

// Passes requests on and notes for each whether the window it watches had been painted by then.
class PaintWatch final : public QObject, public platform::HttpClient {
public:
    // The real client is borrowed, not owned, and has to outlive this object.
    explicit PaintWatch(platform::HttpClient* real)
        : real_(real)
    {
    }
    // The note is taken before the request goes on, so it tells what had been painted at the
    // moment of asking. `done` is handed over untouched: the answer goes to the asker without
    // passing through here.
    void get(const QString& url, QObject* owner, Done done) override
    {
        painted_at_request.append(painted_);
        real_->get(url, owner, std::move(done));
    }
    // Once true, the flag stays true. Returning false lets the window still get the event;
    // returning true would swallow it, and the window would never be drawn.
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted_ = painted_ || event->type() == QEvent::Paint;
        return false;
    }
    QList<bool> painted_at_request;

private:
    platform::HttpClient* real_;
    bool painted_ = false;
};

QJsonObject body(const QString& text, int status = 200)
{
    return {{"body", text}, {"status", status}};
}

// The interval has to be long enough that the answer is still incomplete one second after the
// request, because window_stays_live_while_waiting() checks at that moment that no box has come.
QJsonObject drip(const QString& text, double interval)
{
    return {{"behaviour", "drip"}, {"body", text}, {"interval", interval}};
}

// A running count rather than a flag: a test notes the value, asks for a repaint and waits for a
// higher one, so earlier paints do not matter.
class PaintCount final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

} // namespace

class WebTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void version_check_data();
    void version_check();
    void long_version_number_data();
    void long_version_number();
    void check_after_the_window_is_drawn();
    void no_check_behind_the_startup_box();
    void clap_data();
    void clap();
    void window_stays_live_while_waiting_data();
    void window_stays_live_while_waiting();
    void website_opens_each_click();
    void without_services_nothing_is_wired();

private:
    // A window on `host` whose start-up ran and whose version check has finished.
    void start(const GameFixture& game, const QString& host, std::unique_ptr<MainWindow>& window);
    // Built at each call, since the port is known only once initTestCase() has started the server.
    QString server_host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }
    QStringList new_targets();

    test::HttpTestServer server_;
    // Index in server_.targets() of the first target not yet handed out by new_targets().
    qsizetype targets_seen_ = 0;
    QString refused_host_;
    std::unique_ptr<platform::HttpClient> http_ = platform::make_http_client(user_agent(version_tag));
    RecordingOpener opener_;
};

// Qt Test runs this once before the other slots. If it fails, they are not run, so they can rely
// on a started server and a set refused_host_.
void WebTest::initTestCase()
{
    // A proxy from the environment would take the loopback requests elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // start() returns an error text, empty on success.
    const QString error = server_.start({});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A port that was just free: nothing listens there, so connections are refused.
    test::HttpTestServer gone;
    QVERIFY(gone.start({}).isEmpty());
    // Kept as text because `gone` is destroyed at the end of this function, and its port can be
    // read only until then.
    refused_host_ = QStringLiteral("127.0.0.1:%1").arg(gone.port());
}

// Returns the targets that came since the last call and moves the mark. With 3 already seen and 5
// on the server, mid(3) gives the last 2 and the mark becomes 5. Called with the result ignored,
// it simply drops what is there.
QStringList WebTest::new_targets()
{
    const QStringList all = server_.targets();
    QStringList fresh = all.mid(targets_seen_);
    // Taken from the copy above, not from a second look at the server: a request arriving in
    // between then stays for the next call.
    targets_seen_ = all.size();
    return fresh;
}

// Hands the window back through a parameter because the QVERIFY macros leave with a plain
// `return`, which needs a void function. That return leaves only this helper, so a caller that
// goes on to use the window has to look at QTest::currentTestFailed() first.
void WebTest::start(const GameFixture& game, const QString& host, std::unique_ptr<MainWindow>& window)
{
    window = std::make_unique<MainWindow>(
        Services{nullptr, http_.get(), &opener_, game.program(), host, read_game_path(game.program())});
    // Looked at before load(): the constructor alone must have set the timer going, with an
    // interval of 1 ms.
    auto* version_timer = child<QTimer>(*window, "tmr_ver");
    QVERIFY(version_timer);
    QVERIFY(version_timer->isActive());
    QCOMPARE(version_timer->interval(), 1);
    QVERIFY(window->load());
    window->show_centred();
    // wait() counts only a signal that arrives while it waits, so this relies on the check not
    // finishing inside load() or show_centred(). Callers read what the message box showed right
    // after this function, so the signal must not come ahead of the box either.
    QSignalSpy checked(child<WebServices>(*window, "web"), &WebServices::version_checked);
    // The silent answer in the data is set to 20 seconds, longer than this limit of 15, so there
    // the signal has to come from the client giving up, not from the server.
    QVERIFY(checked.wait(15000));
    QVERIFY(!version_timer->isActive());
}

void WebTest::version_check_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("shown"); // between the brackets; empty: no message
    // The running version is 1.03, and only a greater number brings a message. The number is shown
    // with two decimals whatever the server wrote: "2" becomes 2.00 and "1.1" becomes 1.10.
    QTest::newRow("1.03 is not newer") << body("1.03") << false << "";
    QTest::newRow("1.1") << body("1.1") << false << "1.10";
    QTest::newRow("2") << body("2") << false << "2.00";
    QTest::newRow("0.99") << body("0.99") << false << "";
    QTest::newRow("empty") << body("") << false << "";
    QTest::newRow("letters") << body("abc") << false << "";
    QTest::newRow("1.10 and LF") << body("1.10\n") << false << "1.10";
    QTest::newRow("1.10 and CR LF") << body("1.10\r\n") << false << "1.10";
    // The digit after the line break must not be joined to the number: 1.031 would count as newer
    // than 1.03 and bring a box.
    QTest::newRow("1.03, CR LF and a digit") << body("1.03\r\n1") << false << "";
    // In this row and the next two the body starts with a number above 1.03, so a box would appear
    // if the status or the size (4 + 70000 characters) were ignored.
    QTest::newRow("redirect with nowhere to go") << body("2.00", 302) << false << "";
    QTest::newRow("error status") << body("9.99", 500) << false << "";
    QTest::newRow("huge body") << body("9.99" + QString(70000, u'x')) << false << "";
    QTest::newRow("silent server") << QJsonObject{{"behaviour", "silent"}, {"seconds", 20}} << false << "";
    // The reply is unused here: the window is pointed at refused_host_, so the server must see no
    // request.
    QTest::newRow("refused") << QJsonObject() << true << "";
}

void WebTest::version_check()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, refused);
    QFETCH(QString, shown);
    server_.set_answers({{ver_target, reply}});
    new_targets();
    GameFixture game(1);
    test::SeenBox seen;
    // Set up before start(), because the box opens while start() is still waiting for the check
    // and would otherwise have nobody to close it.
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    std::unique_ptr<MainWindow> window;
    start(game, refused ? refused_host_ : server_host(), window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!answer->timed_out());
    QCOMPARE(new_targets(), refused ? QStringList() : QStringList{ver_target});
    if (!refused) {
        // The comparison above has shown exactly one new request, so the last one on the server is
        // this window's.
        const QString agent
            = server_.requests().constLast().value("headers").toObject().value("User-Agent").toString();
        QVERIFY2(agent.startsWith(QStringLiteral("KalvenmoorSSTool/1.03")), qPrintable(agent));
    }
    QCOMPARE(seen.seen, !shown.isEmpty());
    if (seen.seen) {
        QCOMPARE(seen.title, QStringLiteral("バージョンチェック"));
        QCOMPARE(seen.text, QStringLiteral("最新バージョン「%1」が公開されました").arg(shown));
        QCOMPARE(seen.icon, QMessageBox::Information);
    }
    // Still usable afterwards, and the check does not come again.
    QVERIFY(window->isVisible());
    QVERIFY(child<QPushButton>(*window, "cmd_webclap")->isEnabled());
    // Long against the timer's interval of 1 ms: a timer that had been started again would have
    // fired by now.
    QTest::qWait(20);
    QCOMPARE(new_targets(), QStringList());
}

void WebTest::long_version_number_data()
{
    QTest::addColumn<QString>("answer");
    // Written out with two decimals this is 309 digits and ".00", 312 characters without a space.
    // That is close to the largest double, about 1.8e308; 1e40 gives 41 digits.
    QTest::newRow("1e308: 309 digits") << "1e308";
    QTest::newRow("1e40") << "1e40";
}

void WebTest::long_version_number()
{
    // The box stays on the screen with the number whole: wrapped, each line within the box.
    QFETCH(QString, answer);
    server_.set_answers({{ver_target, body(answer)}});
    GameFixture game(1);
    QString shown;
    QRect box_area;
    QRect screen_area;
    QStringList cut;
    // Everything about the box is read inside this callback, while the box is up, and copied to
    // the locals above; after start() there is no box left to measure. A QVERIFY failing in here
    // leaves only the callback.
    auto look = test::answer_every_message_box(
        [&](QMessageBox* box) {
            // The object name Qt itself gives to the text label of a QMessageBox.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            shown = box->text();
            box_area = box->frameGeometry();
            screen_area = box->screen()->availableGeometry();
            const int width = label->contentsRect().width();
            // Breaks the label's text again at the label's own width. A line whose natural width
            // is still greater holds a piece that could not be broken and would be cut on the
            // screen; those pieces are collected for the failure message.
            QTextLayout layout(label->text(), label->font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                if (line.naturalTextWidth() > width)
                    cut << label->text().mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
        },
        10000);
    std::unique_ptr<MainWindow> window;
    start(game, server_host(), window);
    QVERIFY(!shown.isEmpty());
    // U+200B is the zero-width space, which lets a long run of digits be broken without showing
    // anything. It is taken out so that the comparison is about the visible text.
    QCOMPARE(shown.remove(QChar(0x200B)),
        QStringLiteral("最新バージョン「%1」が公開されました")
            .arg(QString::number(answer.toDouble(), 'f', 2)));
    // frameGeometry() includes the title bar and borders, and availableGeometry() leaves out
    // desktop panels, so the whole box has to be reachable.
    QVERIFY2(screen_area.contains(box_area),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(box_area.x())
                       .arg(box_area.y())
                       .arg(box_area.width())
                       .arg(box_area.height())));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
}

void WebTest::check_after_the_window_is_drawn()
{
    server_.set_answers({{ver_target, body("1.03")}});
    new_targets();
    GameFixture game(1);
    // Declared before the window, so that it is destroyed after it: the window holds a pointer to
    // this client.
    PaintWatch http(http_.get());
    MainWindow window(
        Services{nullptr, &http, &opener_, game.program(), server_host(), read_game_path(game.program())});
    window.installEventFilter(&http);
    QSignalSpy checked(child<WebServices>(window, "web"), &WebServices::version_checked);
    // And after the opening picture, which the first Down waits for.
    test::DecodeGate gate;
    // Holds back the decoding of the first shot, which keeps the opening picture from being
    // finished until release().
    gate.hold(game.shot(0));
    QVERIFY(window.load());
    window.show_centred();
    // Waiting here also runs the event loop, so the version timer gets its chance to fire; the
    // empty list below then means that the check was held back, not that it had no time.
    QTRY_VERIFY(gate.started().contains(game.shot(0)));
    QCOMPARE(http.painted_at_request, QList<bool>{});
    gate.release(game.shot(0));
    // Compares the whole list, so a second request fails the test just as one sent before the
    // first paint does.
    QTRY_COMPARE_WITH_TIMEOUT(http.painted_at_request, QList<bool>{true}, 10000);
    // Answered before the test ends: a request still on its way to a busy server would be
    // counted by the next test.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    QCOMPARE(new_targets(), QStringList{ver_target});
}

void WebTest::no_check_behind_the_startup_box()
{
    server_.set_answers({{ver_target, body("9.99")}});
    new_targets();
    GameFixture game(1);
    // Names a folder that does not exist. It has to be written before read_game_path() runs in the
    // constructor call below; load() then shows its stop box and returns false.
    game.write_ini((game.game() + "/nowhere\r\n").toLocal8Bit());
    MainWindow window(Services{
        nullptr, http_.get(), &opener_, game.program(), server_host(), read_game_path(game.program())});
    auto* version_timer = child<QTimer>(window, "tmr_ver");
    QVERIFY(version_timer);
    // Answers every box, so a version box over the stop box shows up here instead of hanging.
    QStringList titles;
    {
        // The inner block ends this answerer's life before the second one is made, so the version
        // box further down is left to that one.
        const auto answer = test::answer_every_message_box(
            [&titles](QMessageBox* box) { titles.append(box->windowTitle()); }, 10000);
        QVERIFY(!window.load());
    }
    QCOMPARE(titles, QStringList{"Kalvenmoor SS Tool v"});
    // The tick came while the stop box was up, and it asked nothing.
    QVERIFY(!version_timer->isActive());
    QCOMPARE(new_targets(), QStringList());

    // Had the window come up after all, the check would have run then.
    test::SeenBox seen;
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    // The timer has stopped by now, so showing the window is what has to bring the check about.
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(seen.seen, 10000);
    QCOMPARE(seen.text, QStringLiteral("最新バージョン「9.99」が公開されました"));
    QCOMPARE(new_targets(), QStringList{ver_target});
}

void WebTest::clap_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("thanked");
    // Only the exact body with a good status earns thanks: another case, a trailing line feed or
    // status 500 counts as a failure. The version check is more lenient and accepts a line break
    // after its number.
    QTest::newRow("clap ok") << body("clap ok") << false << true;
    QTest::newRow("capital C") << body("Clap ok") << false << false;
    QTest::newRow("trailing LF") << body("clap ok\n") << false << false;
    QTest::newRow("empty") << body("") << false << false;
    QTest::newRow("error page") << body("<html><body>Not Found</body></html>", 404) << false << false;
    QTest::newRow("error status with the words") << body("clap ok", 500) << false << false;
    QTest::newRow("refused") << QJsonObject() << true << false;
}

void WebTest::clap()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, refused);
    QFETCH(bool, thanked);
    // The version answer equals the running version, so no version box gets in the way of the
    // clap.
    server_.set_answers({{ver_target, body("1.03")}, {clap_target, reply}});
    new_targets();
    GameFixture game(1);
    std::unique_ptr<MainWindow> window;
    start(game, refused ? refused_host_ : server_host(), window);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(new_targets(), refused ? QStringList() : QStringList{ver_target});
    auto* clap_button = child<QPushButton>(*window, "cmd_webclap");
    QVERIFY(clap_button->isEnabled());

    test::SeenBox seen;
    auto answer = test::answer_message_box(seen, QMessageBox::Ok);
    QSignalSpy answered(child<WebServices>(*window, "web"), &WebServices::clap_answered);
    QTest::mouseClick(clap_button, Qt::LeftButton);
    // Checked before the event loop runs again: mouseClick() delivers the click directly, so the
    // button has to be disabled by the click itself and not by the answer.
    QVERIFY(!clap_button->isEnabled());
    QVERIFY(answered.wait(15000));
    QVERIFY(answer->answered());
    QCOMPARE(seen.title, QStringLiteral("Clap"));
    QCOMPARE(seen.text,
        thanked ? QStringLiteral("Clap受け付けました。ありがとうございます！")
                : QStringLiteral("接続できませんでした"));
    QCOMPARE(seen.icon, thanked ? QMessageBox::Information : QMessageBox::Warning);
    QCOMPARE(new_targets(), refused ? QStringList() : QStringList{clap_target});

    // One clap per run: the button stays disabled and a second click sends nothing.
    QVERIFY(!clap_button->isEnabled());
    QTest::mouseClick(clap_button, Qt::LeftButton);
    QTest::qWait(300); // time for a request that should not be there to reach the server
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The spy has been listening since before the first click, so a second answer, even one
    // without a box, would be counted here.
    QCOMPARE(answered.size(), 1);
    QCOMPARE(new_targets(), QStringList());
    QVERIFY(!clap_button->isEnabled());
}

void WebTest::window_stays_live_while_waiting_data()
{
    QTest::addColumn<bool>("clap");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("box"); // the box once the answer is in; empty: none
    const QJsonObject silent{{"behaviour", "silent"}, {"seconds", 20}};
    QTest::newRow("version, silent server") << false << silent << "";
    QTest::newRow("version, dripping server")
        << false << drip("9.99", 0.6) << QStringLiteral("最新バージョン「9.99」が公開されました");
    QTest::newRow("clap, silent server") << true << silent << QStringLiteral("接続できませんでした");
    QTest::newRow("clap, dripping server")
        << true << drip("clap ok", 0.3) << QStringLiteral("Clap受け付けました。ありがとうございます！");
}

// Checks that a slow request does not block the window, for the version check and for the clap.
// The clap rows first let a quick version check finish, then arm the box answerer and click; the
// version rows arm it before the window is shown.
void WebTest::window_stays_live_while_waiting()
{
    QFETCH(bool, clap);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, box);
    const QString target = clap ? clap_target : ver_target;
    server_.set_answers({{ver_target, clap ? body("1.03") : reply}, {clap_target, reply}});
    new_targets();
    GameFixture game(1);
    test::RecordingMedia media;
    media.mode_answer
        = platform::TrackMode::stopped; // the track keeps ending, so every poll has to start it again
    MainWindow window(Services{
        &media, http_.get(), &opener_, game.program(), server_host(), read_game_path(game.program())});
    auto* web = child<WebServices>(window, "web");
    QSignalSpy checked(web, &WebServices::version_checked);
    QSignalSpy clapped(web, &WebServices::clap_answered);
    PaintCount paints;
    window.installEventFilter(&paints);
    QVERIFY(window.load());
    test::SeenBox seen;
    std::unique_ptr<test::ModalAnswerer> answer;
    if (!clap)
        answer = test::answer_message_box(seen, QMessageBox::Ok);
    window.show_centred();
    if (clap) {
        QVERIFY(checked.wait(10000));
        QCOMPARE(new_targets(), QStringList{ver_target});
        answer = test::answer_message_box(seen, QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(window, "cmd_webclap"), Qt::LeftButton);
    }

    // The request is out and its answer is not in yet.
    QTRY_VERIFY_WITH_TIMEOUT(server_.targets().mid(targets_seen_).contains(target), 10000);
    // The server notes seconds with a fraction; times 1000 they are milliseconds, as in sent_at_ms
    // and currentMSecsSinceEpoch(), so the three can be compared. For example 12.5 becomes 12500.
    const qint64 asked_at = qint64(server_.requests().constLast().value("time").toDouble() * 1000);
    QVERIFY(!seen.seen);
    // Meanwhile the window paints, takes a click, and the poll restarts the ended track.
    const int painted = paints.count;
    window.update();
    QTRY_VERIFY(paints.count > painted);
    auto* auto_reload_box = child<QCheckBox>(window, "chk_f5");
    QTest::mouseClick(auto_reload_box, Qt::LeftButton);
    QVERIFY(auto_reload_box->isChecked());
    const qint64 second_after = asked_at + 1000;
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > second_after, 5000);
    QVERIFY(!seen.seen);
    qsizetype restarts = 0;
    // `commands` and `sent_at_ms` run in parallel, one time for each command. Only "play "
    // commands from the request up to one second after it count, so restarts made during start-up
    // do not help.
    for (qsizetype i = 0; i < media.commands.size(); ++i) {
        const qint64 at = media.sent_at_ms.at(i);
        restarts += at >= asked_at && at <= second_after && media.commands.at(i).startsWith("play ") ? 1 : 0;
    }
    // A window blocked by the request would send none in that second; three show that the poll
    // kept running and not just that one late tick got through.
    QVERIFY2(
        restarts >= 3, qPrintable(QString::number(restarts) + " restarts in the second after the request"));

    // The answer, or the time-out, brings its box then, and only then.
    QVERIFY((clap ? clapped : checked).wait(15000));
    QCOMPARE(seen.seen, !box.isEmpty());
    if (seen.seen)
        QCOMPARE(seen.text, box);
}

void WebTest::website_opens_each_click()
{
    server_.set_answers({{ver_target, body("1.03")}});
    opener_.opened.clear();
    GameFixture game(1);
    std::unique_ptr<MainWindow> window;
    start(game, server_host(), window);
    if (QTest::currentTestFailed())
        return;
    // Drops the version request made during start(), so the comparison at the end is about the
    // clicks alone.
    new_targets();
    auto* website_button = child<QPushButton>(*window, "cmd_website");
    QTest::mouseClick(website_button, Qt::LeftButton);
    QTest::mouseClick(website_button, Qt::LeftButton);
    const Opened expected{
        "http://" + server_host() + "/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03", game.program()};
    // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(opener_.opened, (QList<Opened>{expected, expected}));
    QVERIFY(website_button->isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(new_targets(), QStringList()); // the browser's business, not ours
}

void WebTest::without_services_nothing_is_wired()
{
    GameFixture game(1);
    // All three service pointers are null. The window then makes no version timer at all, and the
    // clicks on both buttons have to pass without using a null pointer and without a box.
    MainWindow window(
        Services{nullptr, nullptr, nullptr, game.program(), "127.0.0.1:1", read_game_path(game.program())});
    QCOMPARE(child<QTimer>(window, "tmr_ver"), nullptr);
    QVERIFY(window.load());
    window.show_centred();
    QTest::mouseClick(child<QPushButton>(window, "cmd_webclap"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(window, "cmd_website"), Qt::LeftButton);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WebTest)
#include "test_web.moc"
