#pragma once

#include "net/TcpConnection.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace cloakly {

class TcpListener;

// One connection of HttpServer: the request it read. Its ends are those of the
// connection (peerAddress(), localAddress()).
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

// An answer to a GET: head is sent as it is; when body is set, bodyLength bytes
// read from it (from its current position) follow in blocks, each read only
// once the one before has left the send queue, so a large file is never held
// in memory. A body that ends early closes the connection: the client sees a
// short answer, never one padded or cut silently.
struct HttpAnswer {
    QByteArray head;
    std::unique_ptr<QIODevice> body;
    qint64 bodyLength = 0;
};

// A small HTTP server: reads one request head per connection (at most 64 KiB,
// past which the connection closes), hands a GET to onGetAnswer (or else
// onGetDocument), sends what it returns and closes. Other methods get
// "HTTP/1.0 501 Not Implemented". A connection that sends nothing for
// idleTimeoutMs is closed, and so is one whose answer is not taken within as
// long (for a streamed body: counted from its last block); at most
// maxConnections are open at once (more are closed as they arrive).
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
    // An answer whose body may stream from a file; used instead of
    // onGetDocument when set.
    std::function<HttpAnswer(THttpClient& client)> onGetAnswer;
    // Told of each request answered "501 Not Implemented", once the answer is queued.
    std::function<void(THttpClient& client)> onNotImplemented;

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
