#pragma once
// Runs http_server.py (beside this file) on 127.0.0.1 for one test; see that script for the answer table.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kalv::test {

class HttpTestServer {
public:
    HttpTestServer() = default;
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    ~HttpTestServer();

    // Starts the server with this answer table; an empty text on success, else the reason.
    QString start(const QJsonObject& answers);
    // Replaces the answer table; the next request sees the new one.
    void set_answers(const QJsonObject& answers);
    void stop();

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `target` (path and query).
    QString url(const QString& target) const;
    // Everything the server logged so far, one object a line, oldest first.
    QList<QJsonObject> log() const;
    // The requests it received, in order.
    QList<QJsonObject> requests() const;
    // Their targets.
    QStringList targets() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace kalv::test
