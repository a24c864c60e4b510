#include "net/HttpServer.h"

#include "net/HttpRequestHead.h"
#include "net/TcpListener.h"

#include <QMetaObject>
#include <QTimer>

namespace cloakly {

namespace {

const QByteArray kNotImplemented = QByteArrayLiteral("HTTP/1.0 501 Not Implemented\r\n"
                                                     "Content-Length: 0\r\n"
                                                     "\r\n");

// A body is read a block at a time, and only into an empty send queue: with the
// socket's own buffer behind it, that keeps the line busy while each
// connection holds at most one block.
constexpr qint64 kBodyBlock = 256 * 1024;
// Blocks sent in one turn when the socket takes them as fast as they come; the
// rest follow on a later turn so one fast reader cannot starve the others.
constexpr int kBlocksPerTurn = 4;

// What the server keeps of one connection besides the request it read.
class ServerConnection final : public THttpClient {
public:
    using THttpClient::THttpClient;

    enum class Phase {
        ReadingHead,  // collecting the head, within the deadline
        Answered,     // the answer is queued; the sending side shuts once it is out
    };

    Phase phase = Phase::ReadingHead;
    quint64 serial = 0;  // order of acceptance
    QByteArray headBytes;
    qsizetype searched = 0;  // bytes of headBytes known to hold no end of the head
    QTimer deadline;
    std::unique_ptr<QIODevice> body;  // what is left of a streamed answer
    qint64 bodyLeft = 0;
};

} // namespace

struct HttpServer::Private {
    explicit Private(HttpServer& server)
        : q(server)
    {
        listener.setFactory([] { return new ServerConnection; });
        listener.onClientConnect = [this](TcpConnection& c) { accept(static_cast<ServerConnection&>(c)); };
    }

    void accept(ServerConnection& c);
    void readHead(ServerConnection& c);
    void answer(ServerConnection& c, const HttpRequestHead& head);
    void sendBody(ServerConnection& c);
    int openCount() const;

    HttpServer& q;
    TcpListener listener;
    quint64 listenSerial = 0;  // which listen() a queued serverStarted belongs to
    quint64 acceptSerial = 0;
};

int HttpServer::Private::openCount() const
{
    int open = 0;
    for (const TcpConnection* c : listener.clients())
        open += c->state() != TcpConnection::State::Closed;
    return open;
}

void HttpServer::Private::accept(ServerConnection& c)
{
    c.serial = ++acceptSerial;
    // Closed connections still wait for their close event in the listener's set,
    // so only the open ones count against the cap. When full, the connection
    // that has waited longest for its head makes room: a crowd of silent
    // connections must not lock everyone else out until their deadlines.
    if (openCount() > q.maxConnections) {
        ServerConnection* oldest = nullptr;
        for (TcpConnection* t : listener.clients()) {
            auto* other = static_cast<ServerConnection*>(t);
            if (other != &c && other->state() != TcpConnection::State::Closed
                && other->phase == ServerConnection::Phase::ReadingHead && (!oldest || other->serial < oldest->serial))
                oldest = other;
        }
        if (!oldest) {
            c.close();
            return;
        }
        oldest->close();
    }
    c.onDataAvailable = [this, &c](int) { readHead(c); };
    // A peer that stops sending before its head is complete gets nothing; one
    // that half-closes after it still gets the whole answer, after which
    // TcpConnection closes by itself.
    c.onPeerFinished = [&c] {
        if (c.phase == ServerConnection::Phase::ReadingHead)
            c.close();
    };
    // A deadline from the accept, not from the last byte: a head trickling in a
    // byte at a time must not hold a connection for ever.
    c.deadline.setSingleShot(true);
    c.deadline.callOnTimeout(&c, [&c] { c.close(); });
    c.deadline.start(q.idleTimeoutMs);
}

void HttpServer::Private::readHead(ServerConnection& c)
{
    QByteArray data = c.receiveAll();
    // Whatever follows the head (a body) is drained and dropped: closing with
    // unread bytes would reset the connection and could lose the answer on its way.
    if (c.phase != ServerConnection::Phase::ReadingHead)
        return;
    c.headBytes.append(data);
    const HttpRequestHead head = HttpRequestHead::parse(c.headBytes, kMaxHeadBytes, c.searched);
    switch (head.status) {
    case HttpRequestHead::Status::Incomplete:
        c.searched = head.searched;
        return;
    case HttpRequestHead::Status::TooLarge:
        c.close();
        return;
    case HttpRequestHead::Status::Complete:
        answer(c, head);
        return;
    }
}

void HttpServer::Private::answer(ServerConnection& c, const HttpRequestHead& head)
{
    c.phase = ServerConnection::Phase::Answered;
    c.headBytes = QByteArray();
    c.method = head.method;
    c.target = head.target;
    c.version = head.version;
    c.headerLines = head.headerLines;

    HttpAnswer answer;
    const bool get = c.method == "GET";
    if (!get)
        answer.head = kNotImplemented;
    else if (q.onGetAnswer)
        answer = q.onGetAnswer(c);
    else if (q.onGetDocument)
        answer.head = q.onGetDocument(c);
    if (c.state() == TcpConnection::State::Closed)
        return;  // the handler closed it, or the server was stopped
    c.send(answer.head);
    if (!get && q.onNotImplemented)
        q.onNotImplemented(c);
    if (c.state() == TcpConnection::State::Closed)
        return;
    if (answer.body && answer.bodyLength > 0) {
        c.body = std::move(answer.body);
        c.bodyLeft = answer.bodyLength;
        c.onDataSent = [this, &c] { sendBody(c); };
        c.deadline.start(q.idleTimeoutMs);
        sendBody(c);
        return;
    }
    c.shutdownSend();
    // Time for a slow reader to take the answer and close its side.
    c.deadline.start(q.idleTimeoutMs);
}

void HttpServer::Private::sendBody(ServerConnection& c)
{
    for (int i = 0; i < kBlocksPerTurn; ++i) {
        if (c.state() != TcpConnection::State::Established || !c.body)
            return;
        if (!c.sendQueueEmpty())
            return;  // onDataSent brings us back once it has left
        if (c.bodyLeft == 0) {
            c.body.reset();
            c.shutdownSend();
            c.deadline.start(q.idleTimeoutMs);
            return;
        }
        const QByteArray block = c.body->read(qMin(kBodyBlock, c.bodyLeft));
        if (block.isEmpty()) {
            // The file shrank or failed under us: a short answer, never a padded one.
            c.close();
            return;
        }
        c.bodyLeft -= block.size();
        // The limit is on progress: a large file may take longer than it to send.
        c.deadline.start(q.idleTimeoutMs);
        c.send(block);
    }
    if (c.sendQueueEmpty())
        QMetaObject::invokeMethod(&c, [this, &c] { sendBody(c); }, Qt::QueuedConnection);
}

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(*this))
{
}

HttpServer::~HttpServer() = default;

QString HttpServer::listen(const QByteArray& address, quint16 port)
{
    const QString error = d->listener.listen(address, port);
    if (!error.isEmpty())
        return error;
    const quint64 serial = ++d->listenSerial;
    // From the event loop, so the caller's own step is over when handlers run.
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial == d->listenSerial && isListening())
                Q_EMIT serverStarted();
        },
        Qt::QueuedConnection);
    return {};
}

void HttpServer::stop()
{
    ++d->listenSerial;
    d->listener.stopListening();
    d->listener.closeAllClients();
}

bool HttpServer::isListening() const
{
    return d->listener.isListening();
}

quint16 HttpServer::port() const
{
    return d->listener.localPort();
}

int HttpServer::connectionCount() const
{
    return d->openCount();
}

} // namespace cloakly
