#include "platform.h"

#include <curl/curl.h>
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

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(const QString& user_agent)
        : user_agent_(user_agent.toUtf8())
    {
    }

    std::optional<QByteArray> get(const QString& url) override
    {
        if (!curl_ready())
            return std::nullopt;
        // A fresh handle per call: no connection, cookie or DNS cache outlives the request.
        const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy)
            return std::nullopt;
        const QByteArray address = url.toUtf8();
        Body body;
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_URL, address.constData());
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        // As the system's internet control does: a moved service still answers, a loop does not.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
        curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent_.constData());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, total_timeout_ms);
        // Refuses a declared over-long body before reading it; the write callback covers the rest.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(max_body));
#if LIBCURL_VERSION_NUM >= 0x075700
        // Without this a name lookup that hangs holds the call until getaddrinfo gives up, past
        // the time-out; with it the lookup thread is left to finish on its own.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

        if (curl_easy_perform(h) != CURLE_OK || body.too_long)
            return std::nullopt;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // Only a success is an answer: an error page, or a redirect that names no place to go.
        if (status < 200 || status >= 300)
            return std::nullopt;
        return std::move(body.bytes);
    }

private:
    QByteArray user_agent_;
};

} // namespace

std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<CurlHttpClient>(user_agent);
}

} // namespace kalv::platform
