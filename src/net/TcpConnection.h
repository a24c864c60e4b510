#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class QSocketNotifier;
class QHostInfo;

namespace cloakly {

// Raised by the socket layer for a misuse it cannot turn into an event (the
// lookup of an empty host name); reported through onBgException.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One TCP connection on a non-blocking socket of its own, driven by
// QSocketNotifier in the one event loop. QTcpSocket is not used because it
// treats a peer's half-close as a full close and can no longer send; a proxy
// must still answer a browser that shut down its sending side after the request.
//
// The connection is used both for accepted browser connections (adopt()) and for
// outgoing connections (lookup(), then connectTo()). Its events are plain
// callbacks, so handlers can take their parameters by reference. An exception
// escaping a handler is caught at the event boundary and reported through
// onBgException; when CanClose stays true the connection is closed.
class TcpConnection : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, LookingUp, Connecting, Established, Closed };

    explicit TcpConnection(QObject* parent = nullptr);
    ~TcpConnection() override;

    // Takes over an accepted, connected socket descriptor.
    void adopt(int fd);

    // Asynchronous name lookup, ending with onLookupDone. An IPv4 or IPv6 address
    // literal completes at once, inside this call. An empty name throws SocketError.
    void lookup(const QByteArray& host);
    // Name lookups go to the system's resolver unless one is given here (tests
    // answer from a table, so no query leaves the machine). A resolver calls done
    // later from the event loop, never inside the call, and not at all once
    // context is destroyed.
    using Resolver = std::function<void(const QByteArray& host, QObject* context,
                                        std::function<void(const QList<QHostAddress>& addresses)> done)>;
    void setResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // Asynchronous connect to address:port(), ending with onConnected, or with
    // onClosed when it fails.
    void connectTo(const QHostAddress& address);

    // All bytes received and not yet taken.
    QByteArray receiveAll();
    qint64 receivedSize() const { return m_received.size(); }

    // Queues bytes for sending; they leave in order as the socket accepts them.
    void send(const QByteArray& data);
    bool isEstablished() const { return m_state == State::Established; }
    bool sendQueueEmpty() const { return m_queuedBytes == 0; }
    qint64 queuedBytes() const { return m_queuedBytes; }
    // Half-close: shuts down the sending side once the queue is empty.
    void shutdownSend();
    // Closes at once, dropping what is queued; onClosed follows from the event loop.
    void close();
    // Stops reading from the socket (back-pressure) until resumed.
    void setReadPaused(bool paused);
    // The peer has shut down its sending side (end of data seen).
    bool peerFinished() const { return m_peerFinished; }
    bool sendShutDown() const { return m_sendShutDown; }

    State state() const { return m_state; }
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    // The address given to connectTo().
    QHostAddress connectedAddress() const { return m_connectAddress; }
    // This end of the connection; a connecting socket already has its port.
    QHostAddress localAddress() const;
    quint16 localPort() const;
    // The errno value of the failure that closed the connection (a refused or
    // failed connect, a reset); 0 after an orderly close or before any failure.
    int lastError() const { return m_lastError; }

    // Events. Error codes are errno values; 0 means none.
    std::function<void(int error)> onDataAvailable;
    std::function<void()> onDataSent;  // the send queue has just emptied
    std::function<void(int error, const QHostAddress& address)> onLookupDone;
    std::function<void(int error)> onConnected;
    // The peer finished sending. Without a handler the connection is closed.
    std::function<void()> onPeerFinished;
    std::function<void(int error)> onClosed;
    std::function<void(const std::exception& e, bool& canClose)> onBgException;

    // Runs fn as an event of this connection: an exception escaping it is
    // reported through onBgException and, unless the handler clears CanClose,
    // closes the connection.
    template <typename Fn>
    void dispatch(Fn&& fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            reportException(e);
        }
    }

private:
    void onReadable();
    void onWritable();
    void finishConnect();
    void flushQueue();
    void lookupResult(const QHostInfo& info);
    void lookupFinished(const QList<QHostAddress>& addresses);
    void abortLookup();
    void closeWithError(int error);
    void reportException(const std::exception& e);
    void updateWriteNotifier();

    int m_fd = -1;
    State m_state = State::Idle;
    quint16 m_port = 0;
    QByteArray m_received;
    std::deque<QByteArray> m_queue;
    qsizetype m_headOffset = 0;  // bytes of m_queue.front() already sent
    qint64 m_queuedBytes = 0;
    bool m_shutdownPending = false;
    bool m_sendShutDown = false;
    bool m_peerFinished = false;
    bool m_readPaused = false;
    int m_lookupId = -1;          // a system lookup in progress
    quint64 m_ownLookup = 0;      // a lookup of m_resolver in progress (0 none)
    Resolver m_resolver;
    int m_lastError = 0;
    QHostAddress m_connectAddress;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};

} // namespace cloakly
