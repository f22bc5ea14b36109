#include "background.h"
#include "modules.h"
#include "network.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <vector>

// The network module: curl with its TLS, name and directory libraries, some 30 of them.
KALV_EMBED_MODULE(kalv_http_module, KALV_HTTP_MODULE);

namespace kalv::platform {

namespace {

using MakeClient = HttpClient* (*)(const QString&);

// The module is loaded off the caller's thread, at the first request: mapping and relocating its
// libraries takes 4-18 ms here, which right after the window's first paint held up the first key.
// Requests made meanwhile wait for it in the order made. The loading thread is the client's own,
// ended with it, so whatever those libraries keep for that thread goes with it.
class LoadedHttpClient final : public HttpClient {
public:
    explicit LoadedHttpClient(const QString& user_agent)
        : user_agent_(user_agent)
    {
        QObject::connect(&loading_, &QFutureWatcherBase::finished, &loading_, [this] { take_module(); });
    }

    void get(const QString& url, QObject* owner, Done done) override
    {
        if (backend_) {
            backend_->get(url, owner, std::move(done));
        } else if (loaded_) {
            // Without the module every request fails, answered from the event loop as a real one.
            QTimer::singleShot(0, owner, [done = std::move(done)] { done(std::nullopt); });
        } else {
            waiting_.push_back({url, owner, std::move(done)});
            // The first request starts the load.
            if (waiting_.size() == 1)
                loading_.setFuture(loader_.run([] {
                    return reinterpret_cast<MakeClient>(load_module_entry("network module",
                        kalv_http_module_begin, kalv_http_module_end, "kalv_new_http_client"));
                }));
        }
    }

private:
    struct Request {
        QString url;
        QPointer<QObject> owner;
        Done done;
    };

    void take_module()
    {
        loaded_ = true;
        if (const MakeClient make = loading_.result())
            backend_.reset(make(user_agent_));
        std::vector<Request> waited;
        waited.swap(waiting_);
        // A request whose owner went while it waited is dropped, as a running one would be.
        for (Request& request : waited) {
            if (request.owner)
                get(request.url, request.owner, std::move(request.done));
        }
    }

    QString user_agent_;
    // Declared before the watcher, so a load still under way when the client goes ends unseen.
    BackgroundLane loader_{1};
    QFutureWatcher<MakeClient> loading_;
    bool loaded_ = false;
    std::vector<Request> waiting_;
    std::unique_ptr<HttpClient> backend_;
};

} // namespace

std::unique_ptr<HttpClient> make_http_client(const QString& user_agent)
{
    return std::make_unique<LoadedHttpClient>(user_agent);
}

} // namespace kalv::platform
