/*
 * Accepts TCP clients on a non-blocking IPv4 listening socket and keeps each one, wrapped in a
 * connection object, in m_clients until its close has been reported. listen() must succeed first;
 * its read notifier then drives onAcceptReady(), which adopts each new descriptor into an object
 * from the factory (or a plain TcpConnection) and gives it an onClosed handler. That handler
 * removes the client from the set, reports onClientDisconnect and deletes the object later.
 * stopListening() closes only the listening socket, while the destructor also deletes the
 * remaining clients without reporting them.
 */
#include "net/TcpListener.h"

#include "net/TcpConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cloakly {

namespace {
// When the process runs out of descriptors, accepting is paused this long
// instead of spinning on a listening socket that stays readable.
constexpr int kAcceptBackoffMs = 100;
} // namespace

TcpListener::TcpListener(QObject* parent)
    : QObject(parent)
{
}

TcpListener::~TcpListener()
{
    stopListening();
    // Clients are children of this object and go with it, without events.
    for (TcpConnection* c : std::as_const(m_clients)) {
        // The handler set in onAcceptReady is cleared first, so destroying the client here reports
        // no disconnect and leaves m_clients alone while it is walked.
        c->onClosed = nullptr;
        delete c;
    }
    m_clients.clear();
}

QString TcpListener::listen(const QByteArray& address, quint16 port)
{
    // A second call while already listening reports success and changes nothing.
    if (m_fd >= 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // An empty address binds every IPv4 interface; only dotted IPv4 text parses, so a host name or
    // an IPv6 literal returns the error text.
    if (::inet_pton(AF_INET, address.isEmpty() ? "0.0.0.0" : address.constData(), &addr.sin_addr) != 1)
        return QStringLiteral("Invalid listening address %1").arg(QString::fromLatin1(address));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // SO_REUSEADDR lets a restarted listener bind the port while earlier connections on it are
    // still in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1024) != 0) {
        // errno is saved before close(), which may overwrite it.
        const int err = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(err));
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onAcceptReady(); });
    return {};
}

quint16 TcpListener::localPort() const
{
    if (m_fd < 0)
        return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // After listen() with port 0 this returns the port the kernel picked.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

void TcpListener::stopListening()
{
    if (m_fd < 0)
        return;
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // descriptor.
    m_notifier.reset();
    ::close(m_fd);
    m_fd = -1;
    if (onClosed)
        onClosed();
}

void TcpListener::closeAllClients()
{
    // The loop walks a copy, so close handlers that change m_clients cannot disturb it.
    const auto clients = m_clients;
    for (TcpConnection* c : clients)
        c->close();
}

void TcpListener::onAcceptReady()
{
    // At most 64 accepts per wake-up keep a burst from holding the event loop; the m_fd test ends
    // the loop once a handler has stopped listening.
    for (int i = 0; i < 64 && m_fd >= 0; ++i) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors or memory, the socket stays readable, so the notifier is switched
            // off for kAcceptBackoffMs; the null test covers a stopListening() in the meantime.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                m_notifier->setEnabled(false);
                QTimer::singleShot(kAcceptBackoffMs, this, [this] {
                    if (m_notifier)
                        m_notifier->setEnabled(true);
                });
            }
            // Any other error, EAGAIN among them, ends this round; the notifier fires again for
            // the next client.
            return;
        }
        TcpConnection* client = m_factory ? m_factory() : new TcpConnection;
        // As a child the client is destroyed with the listener if it is still open then.
        client->setParent(this);
        client->adopt(fd);
        m_clients.insert(client);
        // The object is destroyed after its close has been reported; a handler
        // that sets its own onClosed on the client must keep this one too.
        client->onClosed = [this, client](int) {
            // A close reported a second time, or for a client already dropped, finds nothing in
            // the set and does nothing.
            if (!m_clients.remove(client))
                return;
            if (onClientDisconnect)
                onClientDisconnect(*client);
            // Deletion waits for the event loop because this runs inside the client's own
            // callback.
            client->deleteLater();
        };
        if (onClientConnect)
            client->dispatch([&] { onClientConnect(*client); });
    }
}

} // namespace cloakly
