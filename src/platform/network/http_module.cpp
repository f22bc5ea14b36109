#include "modules.h"
#include "network.h"

#include <QTimer>

// The network module: curl with its TLS, name and directory libraries, some 30 of them.
KALV_EMBED_MODULE(kalv_http_module, KALV_HTTP_MODULE);

namespace kalv::platform {

namespace {

HttpClient* load_module(const QString& user_agent)
{
    auto* make = reinterpret_cast<HttpClient* (*)(const QString&)>(load_module_entry(
        "network module", kalv_http_module_begin, kalv_http_module_end, "kalv_new_http_client"));
    return make != nullptr ? make(user_agent) : nullptr;
}

class LoadedHttpClient final : public HttpClient {
public:
    explicit LoadedHttpClient(const QString& user_agent)
        : user_agent_(user_agent)
    {
    }

    void get(const QString& url, QObject* owner, Done done) override
    {
        if (!tried_) {
            tried_ = true;
            backend_.reset(load_module(user_agent_));
        }
        if (backend_) {
            backend_->get(url, owner, std::move(done));
            return;
        }
        // Without the module every request fails, answered from the event loop as a real one.
        QTimer::singleShot(0, owner, [done = std::move(done)] { done(std::nullopt); });
    }

private:
    QString user_agent_;
    bool tried_ = false;
    std::unique_ptr<HttpClient> backend_;
};

} // namespace

std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<LoadedHttpClient>(user_agent);
}

} // namespace kalv::platform
