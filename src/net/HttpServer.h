#pragma once

#include "net/TcpConnection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace cloakly {

class TcpListener;

// One connection of HttpServer: the request it read.
class THttpClient : public TcpConnection {
    Q_OBJECT
public:
    using TcpConnection::TcpConnection;

    QByteArray method;
    QByteArray target;
    // Trimmed and upper-cased; "HTTP/1.0" when the request line has none.
    QByteArray version;
    // The header lines as received, in order, without the request line and
    // without their line ends.
    QList<QByteArray> headerLines;
};

// A small HTTP server: reads one request head per connection (at most 64 KiB,
// past which the connection closes), hands a GET to onGetDocument, sends the
// bytes it returns unchanged and closes. Other methods get
// "HTTP/1.0 501 Not Implemented". A connection that sends nothing for
// idleTimeoutMs is closed; at most maxConnections are open at once (more are
// closed as they arrive).
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHeadBytes = 64 * 1024;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    int idleTimeoutMs = 30000;
    int maxConnections = 256;

    // The complete answer (status line, header, body) for a GET.
    std::function<QByteArray(THttpClient& client)> onGetDocument;

    // Empty text on success (serverStarted follows from the event loop), else
    // the reason ("Address already in use").
    QString listen(const QByteArray& address, quint16 port);
    void stop();
    bool isListening() const;
    quint16 port() const;
    int connectionCount() const;

Q_SIGNALS:
    void serverStarted();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace cloakly
