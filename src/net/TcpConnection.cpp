/*
 * Runs one TCP connection on a non-blocking POSIX socket watched by QSocketNotifiers, and reports
 * each event through a callback member called inside dispatch. An outgoing connection goes lookup,
 * then onLookupDone, then connectTo, then writability and finishConnect; adopt takes an already
 * connected descriptor instead. Read bytes gather in m_received until receiveAll takes them, and
 * outgoing buffers wait in m_queue, sent with sendmsg from m_headOffset into the first one. Closed
 * is final: closeWithError frees the descriptor and queues onClosed for the event loop.
 */
#include "net/TcpConnection.h"

#include <QHostInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace cloakly {

namespace {

// One read asks for this much; large enough that a fast stream costs few
// system calls, and a small answer is copied into a block of its own size so an
// idle connection does not pin a large buffer.
constexpr qsizetype kReadChunk = 128 * 1024;
// Reads per readiness event, so one busy connection cannot starve the others.
constexpr int kReadsPerEvent = 4;
// At most this many queued buffers go into one sendmsg; the rest wait for the next turn of the
// loop in flushQueue.
constexpr int kMaxIov = 64;

void setNoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

TcpConnection::TcpConnection(QObject* parent)
    : QObject(parent)
{
}

// The notifiers go before the descriptor is closed so none watches a closed number; unlike close,
// no onClosed is queued from here.
TcpConnection::~TcpConnection()
{
    abortLookup();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

// Takes ownership of a connected descriptor; the write notifier starts disabled because the queue
// is empty, and updateWriteNotifier turns it on once a send cannot finish.
void TcpConnection::adopt(int fd)
{
    m_fd = fd;
    setNoDelay(fd);
    m_state = State::Established;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { onWritable(); });
}

namespace {

// getpeername or getsockname of fd as an address and a port.
bool endpointOf(int fd, bool peer, QHostAddress* address, quint16* port)
{
    // On failure the outputs are left untouched, so the callers return a null address or port 0.
    if (fd < 0)
        return false;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0)
        return false;
    if (address)
        *address = QHostAddress(reinterpret_cast<const sockaddr*>(&addr));
    if (port) {
        *port = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port)
                                           : ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    }
    return true;
}

} // namespace

QHostAddress TcpConnection::peerAddress() const
{
    QHostAddress address;
    endpointOf(m_fd, true, &address, nullptr);
    return address;
}

quint16 TcpConnection::peerPort() const
{
    quint16 port = 0;
    endpointOf(m_fd, true, nullptr, &port);
    return port;
}

QHostAddress TcpConnection::localAddress() const
{
    QHostAddress address;
    endpointOf(m_fd, false, &address, nullptr);
    return address;
}

quint16 TcpConnection::localPort() const
{
    quint16 port = 0;
    endpointOf(m_fd, false, nullptr, &port);
    return port;
}

// An empty name throws SocketError; an address literal is answered through onLookupDone before
// this call returns, while a real name is answered later from the event loop.
void TcpConnection::lookup(const QByteArray& host)
{
    if (host.isEmpty())
        throw SocketError("Cannot look up an empty host name");
    m_state = State::LookingUp;
    // inet_pton reads up to the first NUL; a name with one inside is not a literal.
    const bool plain = !host.contains('\0');
    in_addr v4{};
    in6_addr v6{};
    // QHostAddress takes an IPv4 address as a number in host order, hence ntohl on the parsed
    // network-order value.
    if (plain && ::inet_pton(AF_INET, host.constData(), &v4) == 1) {
        const QHostAddress address(ntohl(v4.s_addr));
        if (onLookupDone)
            onLookupDone(0, address);
        return;
    }
    if (plain && ::inet_pton(AF_INET6, host.constData(), &v6) == 1) {
        const QHostAddress address(v6.s6_addr);
        if (onLookupDone)
            onLookupDone(0, address);
        return;
    }
    // The serial is shared by all connections, and m_ownLookup holds the latest one, so an answer
    // is dropped if another lookup, abortLookup or a change of state came in between.
    if (m_resolver) {
        static quint64 serial = 0;
        const quint64 id = ++serial;
        m_ownLookup = id;
        m_resolver(host, this, [this, id](const QList<QHostAddress>& addresses) {
            if (id == m_ownLookup && m_state == State::LookingUp) {
                m_ownLookup = 0;
                lookupFinished(addresses);
            }
        });
        return;
    }
    // The id is kept so that abortLookup can cancel it and lookupResult can ignore answers to any
    // other lookup.
    m_lookupId = QHostInfo::lookupHost(QString::fromLatin1(host), this, &TcpConnection::lookupResult);
}

void TcpConnection::abortLookup()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
    m_ownLookup = 0;
}

void TcpConnection::lookupResult(const QHostInfo& info)
{
    if (info.lookupId() != m_lookupId || m_state != State::LookingUp)
        return;  // an aborted lookup may still report
    m_lookupId = -1;
    // A failed lookup becomes an empty list, which lookupFinished reports as EHOSTUNREACH.
    lookupFinished(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
}

void TcpConnection::lookupFinished(const QList<QHostAddress>& addresses)
{
    QHostAddress chosen;
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = a;
            break;
        }
    }
    if (chosen.isNull() && !addresses.isEmpty())
        chosen = addresses.first();
    const int error = chosen.isNull() ? EHOSTUNREACH : 0;
    dispatch([&] {
        if (onLookupDone)
            onLookupDone(error, chosen);
    });
}

// The port comes from m_port; the write notifier is left enabled so that writability signals the
// end of a connect in progress.
void TcpConnection::connectTo(const QHostAddress& address)
{
    m_connectAddress = address;
    sockaddr_storage storage{};
    socklen_t len = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&storage);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(m_port);
        const Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(&a6->sin6_addr, raw.c, 16);
        len = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&storage);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(m_port);
        a4->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof(sockaddr_in);
    }

    m_fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        closeWithError(errno);
        return;
    }
    setNoDelay(m_fd);
    m_state = State::Connecting;
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { onWritable(); });

    const int rc = ::connect(m_fd, reinterpret_cast<sockaddr*>(&storage), len);
    if (rc == 0) {
        // Connected at once (loopback); still report it from the event loop so the
        // caller's own step finishes first.
        m_writeNotifier->setEnabled(false);
        QMetaObject::invokeMethod(this, [this] { finishConnect(); }, Qt::QueuedConnection);
    } else if (errno != EINPROGRESS) {
        closeWithError(errno);
    }
}

void TcpConnection::finishConnect()
{
    // Both the queued call and the notifier can reach here, and a close may come first; only the
    // first call while Connecting proceeds.
    if (m_state != State::Connecting)
        return;
    m_state = State::Established;
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    // A pause asked for before the connection existed takes effect now.
    if (m_readPaused)
        m_readNotifier->setEnabled(false);
    // Data sent while connecting goes out before onConnected; flushing may close the connection on
    // error, hence the check below.
    flushQueue();
    if (m_state != State::Established)
        return;
    dispatch([&] {
        if (onConnected)
            onConnected(0);
    });
}

QByteArray TcpConnection::receiveAll()
{
    // Hands over the gathered bytes and leaves an empty buffer, so onReadable can move its next
    // chunk in without copying.
    return std::exchange(m_received, QByteArray());
}

void TcpConnection::onReadable()
{
    if (m_state != State::Established || m_peerFinished)
        return;
    bool eof = false;
    int error = 0;
    bool got = false;
    for (int i = 0; i < kReadsPerEvent; ++i) {
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        const ssize_t n = ::read(m_fd, chunk.data(), kReadChunk);
        if (n > 0) {
            got = true;
            // A read of 100 bytes is copied into a 100-byte array and the 128 KiB block is freed;
            // one of 100000 bytes is truncated in place.
            if (n < kReadChunk / 2)
                chunk = QByteArray(chunk.constData(), n);
            else
                chunk.truncate(n);
            if (m_received.isEmpty())
                m_received = std::move(chunk);
            else
                m_received.append(chunk);
            // A short read means the kernel had no more just now; a full one may have more, and
            // after kReadsPerEvent reads the rest waits for a later readiness event.
            if (n < kReadChunk)
                break;
            continue;
        }
        if (n == 0) {
            eof = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errno;
        break;
    }

    // Data is reported before an error or end of stream is handled, so bytes read before a reset
    // still reach the user; the callback may close, hence the state check after it.
    if (got) {
        dispatch([&] {
            if (onDataAvailable)
                onDataAvailable(0);
        });
    }
    if (m_state != State::Established)
        return;
    if (error != 0) {
        closeWithError(error);
        return;
    }
    // The read notifier is disabled at end of stream; with the own side already shut, or no
    // handler to decide, the connection closes at once.
    if (eof) {
        m_peerFinished = true;
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        if (m_sendShutDown || !onPeerFinished) {
            close();
            return;
        }
        dispatch([&] { onPeerFinished(); });
    }
}

void TcpConnection::send(const QByteArray& data)
{
    // Empty data is ignored, and data after close or shutdownSend is dropped; before the
    // connection is established it only queues.
    if (data.isEmpty() || m_state == State::Closed || m_sendShutDown)
        return;
    m_queue.push_back(data);
    m_queuedBytes += data.size();
    // A queue that was not empty already waits on the write notifier, so only the first buffer
    // triggers a direct flush.
    if (m_state == State::Established && m_queue.size() == 1)
        flushQueue();
}

void TcpConnection::flushQueue()
{
    while (!m_queue.empty() && m_state == State::Established) {
        iovec iov[kMaxIov];
        int count = 0;
        for (auto it = m_queue.begin(); it != m_queue.end() && count < kMaxIov; ++it, ++count) {
            const qsizetype offset = (count == 0) ? m_headOffset : 0;
            iov[count].iov_base = const_cast<char*>(it->constData() + offset);
            iov[count].iov_len = size_t(it->size() - offset);
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(count);
        // MSG_NOSIGNAL keeps a write to a reset peer from raising SIGPIPE; the error comes back as
        // errno instead.
        const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            closeWithError(errno);
            return;
        }
        qint64 left = n;
        m_queuedBytes -= n;
        // With queue [10, 20] bytes, offset 4 and 16 bytes sent: the head's 6 bytes pop it, and
        // the remaining 10 set the offset into the next buffer.
        while (left > 0) {
            const qint64 headLeft = m_queue.front().size() - m_headOffset;
            if (left >= headLeft) {
                left -= headLeft;
                m_queue.pop_front();
                m_headOffset = 0;
            } else {
                m_headOffset += left;
                left = 0;
            }
        }
    }
    updateWriteNotifier();
    // A shutdownSend deferred while data waited is carried out once the queue is empty.
    if (m_queue.empty() && m_shutdownPending && m_state == State::Established)
        shutdownSend();
}

void TcpConnection::updateWriteNotifier()
{
    if (m_writeNotifier && m_state == State::Established)
        m_writeNotifier->setEnabled(!m_queue.empty());
}

void TcpConnection::onWritable()
{
    if (m_state == State::Connecting) {
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (soError != 0) {
            closeWithError(soError);
            return;
        }
        m_writeNotifier->setEnabled(false);
        finishConnect();
        return;
    }
    if (m_state != State::Established)
        return;
    const bool hadData = !m_queue.empty();
    flushQueue();
    // onDataSent fires only when this writability event emptied a queue that had data, not for
    // sends that went out whole from send.
    if (hadData && m_queue.empty() && m_state != State::Closed) {
        dispatch([&] {
            if (onDataSent)
                onDataSent();
        });
    }
}

void TcpConnection::shutdownSend()
{
    if (m_state == State::Closed || m_sendShutDown)
        return;
    // With data queued or no connection yet, the half-close is deferred until flushQueue empties
    // the queue.
    if (!m_queue.empty() || m_state != State::Established) {
        m_shutdownPending = true;
        return;
    }
    m_shutdownPending = false;
    m_sendShutDown = true;
    ::shutdown(m_fd, SHUT_WR);
    // Both directions are finished now, so the connection closes.
    if (m_peerFinished)
        close();
}

void TcpConnection::setReadPaused(bool paused)
{
    m_readPaused = paused;
    // After end of stream the read notifier stays disabled whatever the pause says.
    if (m_readNotifier && m_state == State::Established && !m_peerFinished)
        m_readNotifier->setEnabled(!paused);
}

void TcpConnection::close()
{
    closeWithError(0);
}

void TcpConnection::closeWithError(int error)
{
    // Only the first close acts; unread bytes in m_received stay for receiveAll.
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    m_lastError = error;
    abortLookup();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_queue.clear();
    m_queuedBytes = 0;
    // Resets and failed connects are ordinary ends of a connection for its users:
    // they are reported as a close without an error code.
    QMetaObject::invokeMethod(
        this,
        [this] {
            dispatch([&] {
                if (onClosed)
                    onClosed(0);
            });
        },
        Qt::QueuedConnection);
}

// onBgException may clear canClose to keep the connection; otherwise it is closed.
void TcpConnection::reportException(const std::exception& e)
{
    bool canClose = true;
    if (onBgException)
        onBgException(e, canClose);
    if (canClose)
        close();
}

} // namespace cloakly
