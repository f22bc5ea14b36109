#include "network.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <curl/curl.h>
#include <map>
#include <mutex>

namespace kalv::platform {

namespace {

// The service answers a few bytes; anything larger is not an answer of ours.
constexpr qsizetype max_body = 64 * 1024;
constexpr long connect_timeout_ms = 3000;
constexpr long total_timeout_ms = 5000;
constexpr long max_redirects = 5;

bool curl_ready()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct Body {
    QByteArray bytes;
    bool too_long = false;
};

size_t append_body(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (n > static_cast<size_t>(max_body - body->bytes.size())) {
        body->too_long = true;
        return 0; // anything but n makes curl abort the transfer
    }
    body->bytes.append(data, static_cast<qsizetype>(n));
    return n;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// One GET, driven by curl's socket interface from the owner's event loop: the sockets are
// watched by notifiers and curl's time-outs by a timer, so nothing ever waits on the thread.
// A fresh handle per request: no connection, cookie or DNS cache outlives it.
class CurlRequest final : public QObject {
public:
    CurlRequest(const QString& url, const QByteArray& user_agent, QObject* owner, HttpClient::Done done);
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;
    ~CurlRequest() override { detach(); }

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int on_socket(CURL*, curl_socket_t socket, int what, void* user, void*);
    static int on_timer(CURLM*, long timeout_ms, void* user);
    void watch(curl_socket_t socket, int what);
    QSocketNotifier* notifier(curl_socket_t socket, QSocketNotifier::Type type, int flag);
    CURLcode set_options();
    void act(curl_socket_t socket, int flags);
    HttpClient::Answer answer(CURLcode result);
    void finish(CURLcode result);
    void detach();

    HttpClient::Done done_;
    QByteArray address_;
    QByteArray user_agent_;
    Body body_;
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::map<curl_socket_t, Watch> watches_;
    QTimer timer_;
    bool attached_ = false;
};

CurlRequest::CurlRequest(
    const QString& url, const QByteArray& user_agent, QObject* owner, HttpClient::Done done)
    : QObject(owner)
    , done_(std::move(done))
    , address_(url.toUtf8())
    , user_agent_(user_agent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    if (curl_ready()) {
        multi_.reset(curl_multi_init());
        easy_.reset(curl_easy_init());
    }
    if (!multi_ || !easy_) {
        // Answered from the event loop all the same, so the caller sees one order of events.
        QTimer::singleShot(0, this, [this] { finish(CURLE_FAILED_INIT); });
        return;
    }
    const CURLcode set = set_options();
    // curl asks for its first action through the timer, so the request starts from the loop.
    attached_ = set == CURLE_OK && curl_multi_add_handle(multi_.get(), easy_.get()) == CURLM_OK;
    if (!attached_)
        QTimer::singleShot(0, this, [this, set] { finish(set == CURLE_OK ? CURLE_FAILED_INIT : set); });
}

CURLcode CurlRequest::set_options()
{
    // Every option must take: a request that went out without one of them (its protocols, its
    // limits, its time-outs) would not be the request this client promises, so it fails instead.
    CURL* h = easy_.get();
    CURLcode result = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (result == CURLE_OK)
            result = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, address_.constData());
    set(CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    set(CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // As the system's internet control does: a moved service still answers, a loop does not.
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_USERAGENT, user_agent_.constData());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    set(CURLOPT_TIMEOUT_MS, total_timeout_ms);
    // Refuses a declared over-long body before reading it; the write callback covers the rest.
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(max_body));
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup that hangs is left to finish on its own thread when the request ends.
    set(CURLOPT_QUICK_EXIT, 1L);
#endif
    set(CURLOPT_WRITEFUNCTION, &append_body);
    set(CURLOPT_WRITEDATA, &body_);

    CURLM* m = multi_.get();
    const bool watched = curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, &CurlRequest::on_socket) == CURLM_OK
        && curl_multi_setopt(m, CURLMOPT_SOCKETDATA, this) == CURLM_OK
        && curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, &CurlRequest::on_timer) == CURLM_OK
        && curl_multi_setopt(m, CURLMOPT_TIMERDATA, this) == CURLM_OK;
    if (result == CURLE_OK && !watched)
        result = CURLE_FAILED_INIT;
    return result;
}

int CurlRequest::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*)
{
    static_cast<CurlRequest*>(user)->watch(socket, what);
    return 0;
}

int CurlRequest::on_timer(CURLM*, long timeout_ms, void* user)
{
    auto* request = static_cast<CurlRequest*>(user);
    if (timeout_ms < 0)
        request->timer_.stop();
    else
        request->timer_.start(int(std::min<long>(timeout_ms, total_timeout_ms)));
    return 0;
}

QSocketNotifier* CurlRequest::notifier(curl_socket_t socket, QSocketNotifier::Type type, int flag)
{
    auto* created = new QSocketNotifier(qintptr(socket), type, this);
    connect(created, &QSocketNotifier::activated, this, [this, socket, flag] { act(socket, flag); });
    return created;
}

void CurlRequest::watch(curl_socket_t socket, int what)
{
    Watch& w = watches_[socket];
    if (what == CURL_POLL_REMOVE) {
        // The notifier may be the one whose signal is running: it goes once control is back.
        for (QSocketNotifier* n : {w.read, w.write}) {
            if (n != nullptr) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        watches_.erase(socket);
        return;
    }
    const bool in = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool out = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (in && w.read == nullptr)
        w.read = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (out && w.write == nullptr)
        w.write = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (w.read != nullptr)
        w.read->setEnabled(in);
    if (w.write != nullptr)
        w.write->setEnabled(out);
}

void CurlRequest::act(curl_socket_t socket, int flags)
{
    if (!attached_)
        return;
    int running = 0;
    curl_multi_socket_action(multi_.get(), socket, flags, &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            finish(message->data.result);
            return;
        }
    }
}

HttpClient::Answer CurlRequest::answer(CURLcode result)
{
    if (result != CURLE_OK || body_.too_long)
        return std::nullopt;
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    // Only a success is an answer: an error page, or a redirect that names no place to go.
    if (status < 200 || status >= 300)
        return std::nullopt;
    return std::move(body_.bytes);
}

void CurlRequest::finish(CURLcode result)
{
    HttpClient::Answer got = answer(result);
    detach();
    HttpClient::Done done = std::move(done_);
    // Gone once control is back in the loop; `done` may even destroy the owner, and this with it.
    deleteLater();
    done(std::move(got));
}

void CurlRequest::detach()
{
    timer_.stop();
    if (attached_) {
        attached_ = false;
        curl_multi_remove_handle(multi_.get(), easy_.get());
    }
    for (const auto& [socket, w] : watches_) {
        for (QSocketNotifier* n : {w.read, w.write}) {
            if (n != nullptr)
                n->setEnabled(false);
        }
    }
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(const QString& user_agent)
        : user_agent_(user_agent.toUtf8())
    {
    }

    void get(const QString& url, QObject* owner, Done done) override
    {
        // Owned by `owner`, or by itself once done.
        new CurlRequest(url, user_agent_, owner, std::move(done));
    }

private:
    QByteArray user_agent_;
};

} // namespace

#ifdef KALV_HTTP_MODULE_ENTRY
// The module's one entry; the program loads it at its first request (http_module.cpp).
extern "C" Q_DECL_EXPORT HttpClient* kalv_new_http_client(const QString& user_agent)
{
    return new CurlHttpClient(user_agent);
}
#else
std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<CurlHttpClient>(user_agent);
}
#endif

} // namespace kalv::platform
