#pragma once

#include "net/HttpServer.h"
#include "server/UpdateFolder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

namespace cloakly {

// The maker's side of the program: the remote judge at RemoteJudge::kPath and
// the published update files under "/updates/", on one HttpServer (its limits:
// a 64 KiB request head, 256 connections, 30 s without progress, one request
// per connection, 501 for methods other than GET). Everything else is 404.
class MakerServer : public QObject {
    Q_OBJECT
public:
    explicit MakerServer(const QString& updatesFolder, QObject* parent = nullptr);

    // One line per request, "time peer path status" (UTC, ISO 8601), when set.
    // Off by default: the judge sees the addresses of the program's users.
    std::function<void(const QByteArray& line)> log;

    // Empty text on success, else the reason.
    QString listen(const QByteArray& address, quint16 port);
    quint16 port() const { return m_http.port(); }
    HttpServer& http() { return m_http; }

    // The log line for one request: the path without its query, bytes outside
    // printable ASCII percent-encoded, at most 256 of them.
    static QByteArray logLine(const QByteArray& time, const QByteArray& peer, QByteArrayView target, int status);

private:
    HttpAnswer answer(THttpClient& client);
    void logRequest(THttpClient& client, int status);

    HttpServer m_http;
    UpdateFolder m_updates;
    // The address listened on, when it is one address: then it is every
    // connection's own and need not be asked of each.
    QHostAddress m_boundAddress;
};

} // namespace cloakly
