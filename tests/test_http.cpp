#include "http_test_server.h"
#include "network.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kalv::platform;
using kalv::test::HttpTestServer;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

constexpr qsizetype limit = 64 * 1024;
constexpr qint64 mib = 1024 * 1024;

QJsonObject stream(qint64 size, bool declared)
{
    return {{"behaviour", "stream"}, {"size", size}, {"content_length", declared}};
}

// A listening socket on 127.0.0.1 that is closed again (`listening` false) or kept with a full
// accept queue, so a further connect is never answered.
class LocalSocket {
public:
    explicit LocalSocket(bool listening)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(listener_, raw, length) != 0 || ::getsockname(listener_, raw, &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (!listening) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        // Backlog 0 holds one pending connection; the kernel drops the SYNs of any other.
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::listen(listener_, 0) != 0 || ::connect(filler_, raw, length) != 0)
            port_ = 0;
    }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;
    ~LocalSocket()
    {
        for (int fd : {filler_, listener_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/x").arg(port_); }

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
};

// One request, waited for in the event loop; the answer as `done` got it.
std::optional<QByteArray> fetch(HttpClient& client, const QString& url)
{
    QObject owner;
    QEventLoop loop;
    std::optional<std::optional<QByteArray>> got;
    client.get(url, &owner, [&](std::optional<QByteArray> answer) {
        got = std::move(answer);
        loop.quit();
    });
    if (!got)
        loop.exec();
    return *got;
}

bool curl_mapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl");
}

int open_sockets()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(name)).contains(QLatin1String("socket:")))
            ++count;
    }
    return count;
}

// How many of the pages from `begin` to `end` this process has in memory (/proc/self/pagemap).
int resident_pages(const char* begin, const char* end)
{
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    int resident = 0;
    for (uintptr_t at = uintptr_t(begin) & ~(page - 1); at < uintptr_t(end); at += page) {
        quint64 entry = 0;
        if (!pagemap.seek(qint64(at / page) * qint64(sizeof entry))
            || pagemap.read(reinterpret_cast<char*>(&entry), sizeof entry) != qint64(sizeof entry))
            return -1;
        resident += (entry >> 63) != 0 ? 1 : 0;
    }
    return resident;
}

} // namespace

// The network module's bytes inside the program, copied out at its load.
extern "C" const char kalv_http_module_begin[];
extern "C" const char kalv_http_module_end[];

class HttpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // First: it needs a process that has not loaded curl yet.
    void module_loads_off_the_caller();
    void answer_data();
    void answer();
    void redirects_data();
    void redirects();
    void over_long_body_is_cut_off_data();
    void over_long_body_is_cut_off();
    void unreachable_server_data();
    void unreachable_server();
    void silent_server_is_given_up();
    void unresolvable_host();
    void answers_come_from_the_event_loop();
    void owner_gone_drops_the_request();
    void refused_option_fails_the_request();

private:
    HttpTestServer server_;
    const QString agent = QStringLiteral("KalvTest/9.99 (a test)");
    std::unique_ptr<HttpClient> client_ = make_http_client(agent);
};

void HttpTest::initTestCase()
{
    // A proxy from the environment would take our loopback requests elsewhere.
    for (const char* name :
        {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const QString error = server_.start({});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void HttpTest::cleanupTestCase()
{
    server_.stop();
}

// Made while this thread holds the loader's lock (inside dl_iterate_phdr; a library being loaded
// waits for it there before its own libraries are mapped), the first requests return with curl not
// loaded; loaded on the spot instead, curl was mapped by then. Once the lock is let go they are
// answered, but for the one whose owner went meanwhile.
void HttpTest::module_loads_off_the_caller()
{
    QVERIFY2(!curl_mapped(), "curl was loaded before the first request");
    server_.set_answers(
        {{"/first", QJsonObject{{"body", "first"}}}, {"/dropped", QJsonObject{{"body", "x"}}}});
    const std::unique_ptr<HttpClient> client = make_http_client(agent);
    struct Requests {
        HttpClient* client = nullptr;
        QString first;
        QString dropped;
        std::optional<std::optional<QByteArray>> got;
        bool dropped_called = false;
        bool curl_on_return = true;
        QObject owner;
    } requests;
    requests.client = client.get();
    requests.first = server_.url("/first");
    requests.dropped = server_.url("/dropped");
    dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) {
            auto* r = static_cast<Requests*>(data);
            {
                QObject gone;
                r->client->get(
                    r->dropped, &gone, [r](const std::optional<QByteArray>&) { r->dropped_called = true; });
            }
            r->client->get(
                r->first, &r->owner, [r](const std::optional<QByteArray>& answer) { r->got = answer; });
            r->curl_on_return = curl_mapped();
            return 1; // the first object is enough
        },
        &requests);
    QVERIFY(!requests.curl_on_return);
    QTRY_VERIFY_WITH_TIMEOUT(requests.got, 10000);
    QCOMPARE(*requests.got, std::optional<QByteArray>("first"));
    QVERIFY(curl_mapped());
    // Loaded, the module's bytes in the program hold no memory but the pages they share at its ends.
    const int module_pages = resident_pages(kalv_http_module_begin, kalv_http_module_end);
    QVERIFY(module_pages >= 0);
    QCOMPARE_LE(module_pages, 2);
    QVERIFY(!requests.dropped_called);
    QVERIFY(!server_.targets().contains(QStringLiteral("/dropped")));
}

void HttpTest::answer_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<std::optional<QByteArray>>("expected");
    const auto body = [](const char* text) { return std::optional<QByteArray>(QByteArray(text)); };
    const std::optional<QByteArray> failure;

    QTest::newRow("version number") << "/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst"
                                    << QJsonObject{{"body", "1.05"}} << body("1.05");
    QTest::newRow("line end kept") << "/cgi-bin/kalv/act.cgi?mode=clap"
                                   << QJsonObject{{"body", "clap ok\r\n"}} << body("clap ok\r\n");
    QTest::newRow("binary bytes") << "/bin" << QJsonObject{{"body_base64", "AP8NCiBh"}}
                                  << std::optional<QByteArray>(QByteArray("\0\xff\r\n a", 6));
    QTest::newRow("empty body") << "/empty" << QJsonObject{{"body", ""}} << body("");
    QTest::newRow("escaped query passed as is")
        << "/cgi-bin/kalv/act.cgi?mode=clap&name=a%20b%E3%82%AB&sum=1+2&q=%2F"
        << QJsonObject{{"body", "clap ok"}} << body("clap ok");
    QTest::newRow("largest body, declared")
        << "/max-declared" << stream(limit, true) << std::optional<QByteArray>(QByteArray(limit, 'x'));
    QTest::newRow("largest body, unsized")
        << "/max-unsized" << stream(limit, false) << std::optional<QByteArray>(QByteArray(limit, 'x'));
    QTest::newRow("one byte over, declared") << "/over-declared" << stream(limit + 1, true) << failure;
    QTest::newRow("one byte over, unsized") << "/over-unsized" << stream(limit + 1, false) << failure;
    QTest::newRow("400") << "/bad" << QJsonObject{{"status", 400}, {"body", "bad request"}} << failure;
    QTest::newRow("404") << "/missing" << QJsonObject{{"status", 404}, {"body", "not here"}} << failure;
    QTest::newRow("500 error page") << "/broken"
                                    << QJsonObject{{"status", 500},
                                           {"body", "<html><h1>Internal Server Error</h1>"}}
                                    << failure;
    // A redirect that names no place to go is no answer, whatever its body says.
    QTest::newRow("302 without a place")
        << "/nowhere" << QJsonObject{{"status", 302}, {"body", "2.00"}} << failure;
    QTest::newRow("connection dropped") << "/drop" << QJsonObject{{"behaviour", "drop"}} << failure;
}

void HttpTest::answer()
{
    QFETCH(QString, target);
    QFETCH(QJsonObject, reply);
    QFETCH(std::optional<QByteArray>, expected);
    server_.set_answers({{target, reply}, {"/elsewhere", QJsonObject{{"body", "followed"}}}});
    const qsizetype seen_before = server_.targets().size();

    QCOMPARE(fetch(*client_, server_.url(target)), expected);

    // Exactly one plain GET of exactly that target, naming the program: no retry.
    QCOMPARE(server_.targets().mid(seen_before), QStringList{target});
    const QJsonObject request = server_.requests().constLast();
    QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(request.value("headers").toObject().value("User-Agent").toString(), agent);
}

void HttpTest::redirects_data()
{
    QTest::addColumn<QStringList>(
        "locations"); // where each answer sends the next request; {base} is the server
    QTest::addColumn<std::optional<QByteArray>>("expected");
    const std::optional<QByteArray> followed(QByteArray("followed"));
    const std::optional<QByteArray> failure;
    QTest::newRow("one, by path") << QStringList{"/end"} << followed;
    QTest::newRow("one, by full address") << QStringList{"{base}/end"} << followed;
    QTest::newRow("five in a row") << QStringList{"/r1", "/r2", "/r3", "/r4", "/end"} << followed;
    QTest::newRow("six in a row") << QStringList{"/r1", "/r2", "/r3", "/r4", "/r5", "/end"} << failure;
    QTest::newRow("a loop") << QStringList{"/start"} << failure;
    QTest::newRow("to ftp") << QStringList{"ftp://127.0.0.1/end"} << failure;
    QTest::newRow("to a file") << QStringList{"file:///etc/hostname"} << failure;
}

void HttpTest::redirects()
{
    QFETCH(QStringList, locations);
    QFETCH(std::optional<QByteArray>, expected);
    // /start answers with a redirect to the first location, that one to the next, and so on;
    // /end gives the final answer, a body "2.00" on each redirect must never be taken for it.
    QJsonObject answers{{"/end", QJsonObject{{"body", "followed"}}}};
    QString from = QStringLiteral("/start");
    for (QString location : locations) {
        location.replace(QStringLiteral("{base}"), server_.url(QString()));
        const int codes[] = {301, 302, 303, 307, 308};
        answers.insert(from,
            QJsonObject{{"status", codes[answers.size() % 5]},
                {"headers", QJsonObject{{"Location", location}}}, {"body", "2.00"}});
        from = location.startsWith('/') ? location : QString();
    }
    server_.set_answers(answers);
    QCOMPARE(fetch(*client_, server_.url("/start")), expected);
}

void HttpTest::over_long_body_is_cut_off_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("declared") << stream(64 * mib, true);
    QTest::newRow("unsized") << stream(64 * mib, false);
}

void HttpTest::over_long_body_is_cut_off()
{
    QFETCH(QJsonObject, reply);
    const QString target = QStringLiteral("/huge/") + QTest::currentDataTag();
    server_.set_answers({{target, reply}});

    QCOMPARE(fetch(*client_, server_.url(target)), std::optional<QByteArray>());

    // The server sees the client hang up long before the end; a client that read it all
    // before refusing it would let the whole stream through.
    QJsonObject end;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject& entry : server_.log()) {
                if (entry.value("event").toString() == "stream_end"
                    && entry.value("path").toString() == target)
                    end = entry;
            }
            return !end.isEmpty();
        }(),
        10000);
    QCOMPARE(end.value("complete").toBool(), false);
}

void HttpTest::unreachable_server_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<qint64>("min_ms");
    QTest::addColumn<qint64>("max_ms");
    QTest::newRow("connection refused") << false << qint64(0) << qint64(2000);
    // Unanswered SYNs: the 3 s connect time-out ends it, well before the 5 s one.
    QTest::newRow("connect never answered") << true << qint64(2500) << qint64(4500);
}

void HttpTest::unreachable_server()
{
    QFETCH(bool, listening);
    QFETCH(qint64, min_ms);
    QFETCH(qint64, max_ms);
    const LocalSocket socket(listening);
    QVERIFY(socket.port() != 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(fetch(*client_, socket.url()), std::optional<QByteArray>());
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= min_ms && elapsed < max_ms, qPrintable(QString::number(elapsed) + " ms"));
}

void HttpTest::silent_server_is_given_up()
{
    server_.set_answers({{"/silent", QJsonObject{{"behaviour", "silent"}, {"seconds", 60}}}});
    const int sockets_before = open_sockets();
    QElapsedTimer timer;
    timer.start();

    QCOMPARE(fetch(*client_, server_.url("/silent")), std::optional<QByteArray>());

    // The whole request is bounded by 5 s; 7 s is only a safety margin, not a speed target.
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 4500 && elapsed < 7000, qPrintable(QString::number(elapsed) + " ms"));
    QCOMPARE(server_.targets().constLast(), QStringLiteral("/silent"));
    // Nothing of the request is left open once the call has returned.
    QCOMPARE(open_sockets(), sockets_before);
}

void HttpTest::unresolvable_host()
{
    // The release build's placeholder host never resolves; ".invalid" is sure not to anywhere.
    QCOMPARE(fetch(*client_,
                 QStringLiteral("http://kalvenmoor.invalid/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst")),
        std::optional<QByteArray>());
}

void HttpTest::answers_come_from_the_event_loop()
{
    // Three at once, one slow: none is answered inside get, each gets its own answer, and a
    // timer keeps firing while they wait.
    server_.set_answers({{"/a", QJsonObject{{"body", "a"}}},
        {"/slow", QJsonObject{{"behaviour", "drip"}, {"body", "slow"}, {"interval", 0.2}}},
        {"/b", QJsonObject{{"body", "b"}}}});
    QObject owner;
    QMap<QString, std::optional<QByteArray>> got;
    for (const char* target : {"/a", "/slow", "/b"}) {
        const QString key = QString::fromLatin1(target);
        client_->get(server_.url(key), &owner, [&got, key](const std::optional<QByteArray>& answer) {
            QVERIFY(!got.contains(key));
            got.insert(key, answer);
        });
    }
    QVERIFY(got.isEmpty());
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, 10000);
    QCOMPARE(got.value("/a"), std::optional<QByteArray>("a"));
    QCOMPARE(got.value("/b"), std::optional<QByteArray>("b"));
    QCOMPARE(got.value("/slow"), std::optional<QByteArray>("slow"));
    // Four bytes 0.2 s apart: the loop ran all the while.
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks) + " ticks"));
}

void HttpTest::owner_gone_drops_the_request()
{
    server_.set_answers({{"/silent", QJsonObject{{"behaviour", "silent"}, {"seconds", 60}}}});
    const int sockets_before = open_sockets();
    const qsizetype seen_before = server_.targets().size();
    bool called = false;
    {
        QObject owner;
        client_->get(
            server_.url("/silent"), &owner, [&called](const std::optional<QByteArray>&) { called = true; });
        QTRY_COMPARE_WITH_TIMEOUT(server_.targets().size(), seen_before + 1, 10000);
        QVERIFY(open_sockets() > sockets_before);
    }
    // Closed on the spot, and nothing comes later.
    QCOMPARE(open_sockets(), sockets_before);
    QTest::qWait(200);
    QVERIFY(!called);
}

// curl refuses a text option of more than 8 MB, as a build without https refuses the protocol
// list: the request fails, from the event loop, and nothing goes out without that option.
void HttpTest::refused_option_fails_the_request()
{
    server_.set_answers({{"/ok", QJsonObject{{"body", "ok"}}}});
    const std::unique_ptr<HttpClient> client = make_http_client(QString(8 * 1000 * 1000 + 1, u'a'));
    const qsizetype seen_before = server_.targets().size();
    QCOMPARE(fetch(*client, server_.url("/ok")), std::optional<QByteArray>());
    QCOMPARE(server_.targets().size(), seen_before);
    QCOMPARE(fetch(*client_, server_.url("/ok")), std::optional<QByteArray>("ok"));
}

QTEST_GUILESS_MAIN(HttpTest)
#include "test_http.moc"
