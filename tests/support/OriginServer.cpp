/*
 * Serves scripted HTTP replies on loopback. OriginServer accepts each connection through
 * QTcpServer, then hands a duplicate of its descriptor to a Connection, which reads and writes it
 * directly through socket notifiers. A Connection buffers bytes until a whole request (head plus
 * Content-Length body) is present, asks the server's handler for the Reply that matches the
 * request target, and writes that reply's blocks one at a time, optionally paced by a timer. After
 * the last block it keeps the connection for the next request, echoes input back, or half-closes
 * and drains until the peer hangs up. The static helpers build gzip, zlib, raw deflate and chunked
 * bodies for replies.
 */
#include "support/OriginServer.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace cloakly::test {

namespace {

// One accepted connection, driven on its raw descriptor. QTcpSocket takes a
// peer's half-close (shutdown SHUT_WR) for a full close and drops the reply, yet
// a client that half-closes after its request must still get the answer.
class Connection : public QObject {
public:
    using Handler = std::function<OriginServer::Reply(const QByteArray& request)>;

    // pending holds the bytes QTcpSocket had already buffered; they start m_in so nothing sent
    // before the handoff is lost.
    Connection(int fd, QByteArray pending, Handler handler, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_in(std::move(pending))
        , m_handler(std::move(handler))
        , m_readNotifier(fd, QSocketNotifier::Read, this)
        , m_writeNotifier(fd, QSocketNotifier::Write, this)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        // The write notifier is enabled only while send() would block, so it does not fire for a
        // socket that is merely writable.
        m_writeNotifier.setEnabled(false);
        connect(&m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
        connect(&m_writeNotifier, &QSocketNotifier::activated, this, [this] { flush(); });
        // Bytes may have arrived before the descriptor was taken over.
        QTimer::singleShot(0, this, [this] { process(); });
    }

    ~Connection() override
    {
        // finish() closes the descriptor and sets m_fd to -1, so the destructor closes only a
        // descriptor that finish() has not already closed.
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    enum class State { Request, Replying, Echo, Draining, Closed };

    void onReadable()
    {
        char buf[64 * 1024];
        // Reads until EAGAIN on the non-blocking descriptor, so one activation takes in everything
        // that is available.
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                m_in.append(buf, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // End of input or a reset: stop polling, or the notifier fires forever.
            m_peerClosed = true;
            m_readNotifier.setEnabled(false);
            break;
        }
        process();
    }

    void process()
    {
        switch (m_state) {
        case State::Request:
            // A request that is still incomplete after the peer has closed can never complete, so
            // the connection ends without a reply.
            if (!takeRequest() && m_peerClosed)
                finish();
            break;
        case State::Echo:
            // Every received byte is queued back unchanged; flush() half-closes once the peer has
            // closed and its bytes have gone back.
            m_out.append(m_in);
            m_in.clear();
            flush();
            break;
        case State::Draining:
            m_in.clear();
            if (m_peerClosed)
                finish();
            break;
        // While a reply is being written, bytes pile up in m_in and are parsed only after the
        // state returns to Request.
        case State::Replying:  // input waits for the next request
        case State::Closed:
            break;
        }
    }

    // Starts the reply once a whole request is buffered; false while incomplete.
    bool takeRequest()
    {
        // Example: "GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\n" is 37 bytes, so headEnd is 33,
        // headSize is 37 and total is 42. The request is taken only once 42 bytes are buffered,
        // and any later bytes stay in m_in.
        const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const qsizetype headSize = headEnd + 4;
        const qsizetype total = headSize + contentLength(m_in.left(headSize));
        if (m_in.size() < total)
            return false;
        const QByteArray request = m_in.left(total);
        m_in.remove(0, total);
        m_reply = m_handler(request);
        m_nextBlock = 0;
        m_state = State::Replying;
        writeNextBlock();
        return true;
    }

    static qsizetype contentLength(const QByteArray& head)
    {
        // Lines are split on LF and their CR is removed by trimmed(). The first header named
        // content-length in any letter case decides, and a non-numeric or non-positive value
        // counts as 0, so no body is awaited.
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
                continue;
            bool ok = false;
            const qsizetype n = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok && n > 0 ? n : 0;
        }
        return 0;
    }

    void writeNextBlock()
    {
        if (m_state != State::Replying)
            return;
        // m_nextBlock advances here, and afterWritten() compares it with the block count to decide
        // whether more blocks remain.
        if (m_nextBlock < m_reply.blocks.size()) {
            m_out.append(m_reply.blocks.at(m_nextBlock++));
            flush();
        } else {
            flush();  // an empty reply still moves on
        }
    }

    // Writes what is queued; once it has left, moves the reply along.
    void flush()
    {
        while (!m_out.isEmpty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
            // that error falls through to finish().
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writeNotifier.setEnabled(true);
                return;
            }
            finish();  // the peer is gone: nothing more can be delivered
            return;
        }
        // afterWritten() runs only once the queue is empty, so a block's delay counts from when
        // the previous block has fully left.
        m_writeNotifier.setEnabled(false);
        afterWritten();
    }

    void afterWritten()
    {
        switch (m_state) {
        case State::Replying:
            if (m_nextBlock < m_reply.blocks.size()) {
                if (m_reply.delayMs > 0)
                    QTimer::singleShot(m_reply.delayMs, this, [this] { writeNextBlock(); });
                else
                    writeNextBlock();
                return;
            }
            if (m_reply.echoAfter) {
                m_state = State::Echo;
                process();
            } else if (m_reply.closeAfter) {
                closeGracefully();
            } else {
                // Kept alive: the next request on this connection gets its own reply.
                m_state = State::Request;
                // A request already buffered while the previous reply was being written is parsed
                // now.
                process();
            }
            return;
        case State::Echo:
            if (m_peerClosed)
                closeGracefully();  // mirror the peer's half-close once its bytes are back
            return;
        default:
            return;
        }
    }

    // Half-closes and drains: closing with unread input would send a reset that
    // can destroy the reply before the peer has read it.
    void closeGracefully()
    {
        ::shutdown(m_fd, SHUT_WR);
        // Draining discards every further input and finishes once the peer closes.
        m_state = State::Draining;
        process();
    }

    void finish()
    {
        // finish() can be reached from flush(), process() and onReadable() paths; the guard
        // prevents a second close and a second deleteLater().
        if (m_state == State::Closed)
            return;
        m_state = State::Closed;
        m_readNotifier.setEnabled(false);
        m_writeNotifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
        // deleteLater() because finish() runs inside this object's own notifier and timer slots.
        deleteLater();
    }

    int m_fd;
    QByteArray m_in;
    QByteArray m_out;
    Handler m_handler;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    State m_state = State::Request;
    OriginServer::Reply m_reply;
    qsizetype m_nextBlock = 0;
    bool m_peerClosed = false;
};

// windowBits picks the wrapper: 16+15 gives gzip, 15 gives zlib and -15 gives raw deflate. Any
// zlib failure yields an empty array.
QByteArray deflateWith(const QByteArray& body, int windowBits)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The buffer is sized from deflateBound() plus slack so that a single Z_FINISH call must
    // produce the whole stream; otherwise rc is not Z_STREAM_END and the result is empty.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(body.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = uInt(body.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    out.truncate(produced);
    return out;
}

} // namespace

OriginServer::OriginServer(QObject* parent)
    : QObject(parent)
{
    // The default reply carries "Connection: close" and keeps closeAfter at its default, so the
    // connection closes after the 404.
    const QByteArray body = "no reply set\n";
    m_defaultReply.blocks = {"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
    connect(&m_server, &QTcpServer::newConnection, this, &OriginServer::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

OriginServer::~OriginServer() = default;

quint16 OriginServer::port() const
{
    return m_server.serverPort();
}

QByteArray OriginServer::hostPort() const
{
    return "127.0.0.1:" + QByteArray::number(port());
}

void OriginServer::setReply(const QByteArray& target, Reply reply)
{
    m_replies.insert(target, std::move(reply));
}

void OriginServer::setDefaultReply(Reply reply)
{
    m_defaultReply = std::move(reply);
}

void OriginServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // Keep the connection on a duplicate descriptor; closing the socket then
        // only closes Qt's copy.
        const int fd = ::dup(int(socket->socketDescriptor()));
        const QByteArray pending = socket->readAll();
        // Aborting closes only Qt's descriptor, and the duplicate keeps the connection open for
        // Connection.
        socket->abort();
        socket->deleteLater();
        // When dup() fails, the connection is still counted in m_connections but receives no
        // reply.
        if (fd < 0)
            continue;
        new Connection(fd, pending, [this](const QByteArray& request) {
            m_requests.append(request);
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            const QByteArray target = words.size() > 1 ? words.at(1) : QByteArray();
            return m_replies.value(target, m_defaultReply);
        }, this);
    }
}

QByteArray OriginServer::gzip(const QByteArray& body)
{
    return deflateWith(body, 16 + 15);
}

QByteArray OriginServer::deflateZlib(const QByteArray& body)
{
    return deflateWith(body, 15);
}

QByteArray OriginServer::deflateRaw(const QByteArray& body)
{
    return deflateWith(body, -15);
}

QByteArray OriginServer::chunked(const QByteArray& body, int chunkSize, const QByteArray& ext)
{
    // A chunkSize of zero or less sends the whole body as one chunk. Example: a 26-byte body with
    // chunkSize 10 gives chunks sized "a", "a" and "6", followed by the "0" terminator.
    const qsizetype step = chunkSize > 0 ? chunkSize : qMax<qsizetype>(body.size(), 1);
    QByteArray out;
    for (qsizetype pos = 0; pos < body.size(); pos += step) {
        const QByteArray data = body.mid(pos, step);
        // The chunk size is written in lowercase hex without padding.
        out += QByteArray::number(data.size(), 16);
        if (!ext.isEmpty())
            out += ' ' + ext;
        out += "\r\n" + data + "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

} // namespace cloakly::test
