/*
 * Talks to a child Python process through two files in a private temporary folder: answers.json
 * carries the table in and log.jsonl brings the log back. start() writes the table before
 * launching and then takes the port from the first line the child prints, so url() has a meaning
 * only after start() returned an empty text. requests() filters what log() parses and targets()
 * builds on requests(), so each call reads the log file afresh.
 */
#include "http_test_server.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace kalv::test {

namespace {
constexpr int start_wait_ms = 10000;
constexpr int stop_wait_ms = 3000;
} // namespace

HttpTestServer::~HttpTestServer()
{
    stop();
}

QString HttpTestServer::start(const QJsonObject& answers)
{
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");
    set_answers(answers);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(KALV_PYTHON),
        {QStringLiteral(KALV_HTTP_SERVER_SCRIPT), dir_.filePath("answers.json"), dir_.filePath("log.jsonl")});
    if (!process_.waitForStarted(start_wait_ms))
        return QStringLiteral("cannot start %1: %2").arg(KALV_PYTHON, process_.errorString());
    // Loops because one wait may bring only part of the line. The limit applies to each wait, and
    // a child that exits early also ends it with the error text.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(start_wait_ms))
            return QStringLiteral("the server printed no port");
    }
    bool ok = false;
    port_ = process_.readLine().trimmed().toUShort(&ok);
    return ok ? QString() : QStringLiteral("the server printed no port");
}

void HttpTestServer::set_answers(const QJsonObject& answers)
{
    // Renamed into place, so the server never reads a half-written table.
    QSaveFile file(dir_.filePath("answers.json"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(answers).toJson());
        file.commit();
    }
}

void HttpTestServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks the child to end first and forces it after three seconds; the second wait lets QProcess
    // collect the killed process before it is destroyed.
    process_.terminate();
    if (!process_.waitForFinished(stop_wait_ms)) {
        process_.kill();
        process_.waitForFinished(stop_wait_ms);
    }
}

QString HttpTestServer::url(const QString& target) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_) + target;
}

QList<QJsonObject> HttpTestServer::log() const
{
    QList<QJsonObject> entries;
    QFile file(dir_.filePath("log.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A line still being written has no end yet; it shows up on the next read.
        if (line.endsWith('\n'))
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QJsonObject> HttpTestServer::requests() const
{
    QList<QJsonObject> found;
    for (const QJsonObject& entry : log()) {
        if (entry.value("event").toString() == "request")
            found.append(entry);
    }
    return found;
}

QStringList HttpTestServer::targets() const
{
    QStringList found;
    for (const QJsonObject& request : requests())
        found.append(request.value("path").toString());
    return found;
}

} // namespace kalv::test
