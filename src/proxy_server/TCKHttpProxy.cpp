/*
 * Runs the listening side of the local proxy and the bookkeeping its connections share. The
 * listener's factory builds each accepted connection through the owner's client class and attaches
 * it to this engine, and connect and disconnect are passed on to the owner's events. Two guards
 * stop forwarding loops: a set of endpoint keys for this engine's outgoing connections, checked on
 * each accept, and forwardsToItself, which compares a target with the own listening socket and
 * with the registry where this machine's engines publish where they listen and forward. Port,
 * address, client class and registry folder change only while stopped.
 */
#include "proxy_server/TCKHttpProxy.h"

#include "net/LocalAddresses.h"
#include "net/SplitUrl.h"
#include "net/TcpConnection.h"
#include "net/TcpListener.h"
#include "proxy_server/LocalProxyRegistry.h"

namespace cloakly {

TCKHttpProxy::TCKHttpProxy(QObject* owner)
    : QObject(owner)
    , m_server(new TcpListener(this))
    , m_registry(std::make_unique<LocalProxyRegistry>())
{
    m_server->setFactory([this]() -> TcpConnection* {
        // Falls back to the plain client class when no factory is set.
        THttpProxyClient* client = m_clientClass ? m_clientClass() : new THttpProxyClient;
        client->attach(this);
        return client;
    });
    m_server->onClientConnect = [this](TcpConnection& connection) {
        auto& client = static_cast<THttpProxyClient&>(connection);
        client.RequestBuffer.clear();
        // The lookup is skipped while nothing is outgoing; a set flag makes the client answer its
        // request with a loop failure instead of relaying it.
        client.m_loopedBack = !m_outgoing.isEmpty() && isOwnOutgoing(client);
        m_clientCount = m_server->clientCount();
        if (OnClientConnect)
            OnClientConnect(*this, client);
    };
    m_server->onClientDisconnect = [this](TcpConnection& connection) {
        m_clientCount = m_server->clientCount();
        // m_destroying keeps events from reaching the owner during destruction.
        if (OnClientDisconnect && !m_destroying)
            OnClientDisconnect(*this, static_cast<THttpProxyClient&>(connection));
    };
    m_server->onClosed = [this] {
        if (OnServerClosed && !m_destroying)
            OnServerClosed(*this);
    };
}

TCKHttpProxy::~TCKHttpProxy()
{
    // Destroying the engine stops it without raising events into an owner that
    // may be half destroyed itself.
    m_destroying = true;
    m_active = false;
    // The connections go first: they unregister their outgoing ends here.
    delete m_server;
    m_server = nullptr;
}

void TCKHttpProxy::setRegistryFolder(const QString& folder)
{
    // Replaced only while stopped, so a running engine's record stays in the registry it was
    // published to.
    if (!m_active)
        m_registry = std::make_unique<LocalProxyRegistry>(folder);
}

void TCKHttpProxy::publish()
{
    if (!m_active)
        return;
    LocalProxyRegistry::Record own;
    own.listenAddress = m_listenHost;
    own.listenPort = m_boundPort;
    own.hopHost = m_nextHopHost;
    // Clamped into the quint16 range; m_nextHopPort is 0 when there is no hop.
    own.hopPort = quint16(qBound(0, m_nextHopPort, 65535));
    m_registry->publish(own);
}

namespace {

// Both ends as raw bytes (IPv4 as mapped IPv6): cheap to build for every
// connection, and the same whichever side of the connection builds it.
QByteArray endpointsKey(const QHostAddress& a, quint16 aPort, const QHostAddress& b, quint16 bPort)
{
    QByteArray key;
    key.reserve(36);
    // Each end adds 16 address bytes and 2 port bytes, high byte first, so a key is 36 bytes; port
    // 8080 (0x1F90) adds 0x1F then 0x90.
    for (const auto& [address, port] : {std::pair{a, aPort}, std::pair{b, bPort}}) {
        const Q_IPV6ADDR raw = address.toIPv6Address();
        key.append(reinterpret_cast<const char*>(raw.c), 16);
        key.append(char(port >> 8)).append(char(port & 0xff));
    }
    return key;
}

} // namespace

QByteArray TCKHttpProxy::registerOutgoing(const TcpConnection& outgoing)
{
    const quint16 localPort = outgoing.localPort();
    // Without a bound local port the connection is not registered, and unregisterOutgoing ignores
    // the empty key it returns.
    if (localPort == 0)
        return {};
    QByteArray key = endpointsKey(outgoing.localAddress(), localPort, outgoing.connectedAddress(), outgoing.port());
    m_outgoing.insert(key);
    return key;
}

void TCKHttpProxy::unregisterOutgoing(const QByteArray& key)
{
    if (!key.isEmpty())
        m_outgoing.remove(key);
}

bool TCKHttpProxy::isOwnOutgoing(const TcpConnection& accepted) const
{
    // The accepted side's peer is the outgoing side's local end, so the ends are passed in this
    // order to rebuild the same key.
    return m_outgoing.contains(
        endpointsKey(accepted.peerAddress(), accepted.peerPort(), accepted.localAddress(), accepted.localPort()));
}

bool TCKHttpProxy::forwardsToItself(const QHostAddress& address, quint16 port, bool throughNextHop) const
{
    if (!m_active)
        return false;
    // A target that reaches the own listening socket is a loop whether or not a next hop is used.
    if (ListenerAccepts(m_listenHost, m_boundPort, address, port))
        return true;
    // Only a next-hop target on this machine is checked against the other engines' published
    // records.
    return throughNextHop && IsThisMachine(address) && m_registry->leadsBack(address, port);
}

void TCKHttpProxy::setPort(int port)
{
    if (!m_active)
        m_port = port;
}

void TCKHttpProxy::setListenAddress(const QByteArray& address)
{
    if (!m_active)
        m_listenAddress = address.isEmpty() ? QByteArray("0.0.0.0") : address;
}

void TCKHttpProxy::setClientClass(ClientFactory factory)
{
    if (!m_active)
        m_clientClass = std::move(factory);
}

QByteArray TCKHttpProxy::NextHopProxy() const
{
    // An empty host with port 0 means no next hop and is reported as empty text.
    if (m_nextHopHost.isEmpty() && m_nextHopPort == 0)
        return {};
    return m_nextHopHost + ':' + QByteArray::number(m_nextHopPort);
}

void TCKHttpProxy::setNextHopProxy(const QByteArray& text)
{
    UrlParts parts = SplitUrl(text);
    if (parts.host.isEmpty())
        parts.port.clear();
    else if (parts.port.isEmpty())
        parts.port = "8080";
    bool ok = false;
    int port = parts.port.toInt(&ok, 10);
    if (!ok)
        port = 0;
    // An unparsable, zero or negative port clears the whole hop, so host and port are set or
    // cleared together.
    if (port <= 0) {
        m_nextHopPort = 0;
        m_nextHopHost.clear();
    } else {
        m_nextHopPort = port;
        m_nextHopHost = parts.host;
    }
    // Republishes the record with the new hop; publish does nothing while stopped.
    publish();
}

QString TCKHttpProxy::Start()
{
    if (m_active)
        return {};
    // Port 0 passes this check, and the port actually bound is read back below.
    if (m_port < 0 || m_port > 65535)
        return QStringLiteral("Invalid port %1").arg(m_port);
    const QString error = m_server->listen(m_listenAddress, quint16(m_port));
    if (!error.isEmpty())
        return error;
    m_active = true;
    // Set only after listen succeeds; forwardsToItself and publish use these values.
    m_listenHost = QHostAddress(QString::fromLatin1(m_listenAddress));
    m_boundPort = m_server->localPort();
    publish();
    if (OnServerListening)
        OnServerListening(*this);
    return {};
}

void TCKHttpProxy::Stop()
{
    // Clients are closed before the listening socket, and the registry record is withdrawn after
    // the engine is marked inactive.
    m_server->closeAllClients();
    m_server->stopListening();
    m_active = false;
    m_registry->withdraw();
}

void TCKHttpProxy::ShutdownWhenSent(THttpProxyClient& client)
{
    // With nothing queued the sending side shuts at once; otherwise ShutdownAfterSend defers it
    // until the client's queue has drained.
    if (client.sendQueueEmpty())
        client.shutdownSend();
    else
        client.ShutdownAfterSend = true;
}

void TCKHttpProxy::reportException(const std::exception& e, bool& canClose)
{
    if (OnBgException)
        OnBgException(*this, e, canClose);
}

} // namespace cloakly
