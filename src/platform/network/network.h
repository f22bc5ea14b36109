#pragma once
// The program's web requests, through curl.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kalv::platform {

// HTTP GETs that never hold up the caller: each runs in the event loop of the calling thread.
// Redirects are followed, a few and only to http or https addresses.
class HttpClient {
public:
    // The final answer's body, or nothing when the request failed (no connection, time-out, an
    // over-long body, a status other than success, a redirect loop or one elsewhere).
    using Answer = std::optional<QByteArray>;
    using Done = std::function<void(Answer)>;
    virtual ~HttpClient() = default;
    // Starts one GET and returns at once; `done` runs once, later, from the event loop. When
    // `owner` is destroyed first the request is dropped on the spot and `done` never runs.
    virtual void get(const QString& url, QObject* owner, Done done) = 0;
};
// Every request names the program by `user_agent`.
std::unique_ptr<HttpClient> make_http_client(const QString& user_agent);

} // namespace kalv::platform
