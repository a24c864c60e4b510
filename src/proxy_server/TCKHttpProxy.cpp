#include "proxy_server/TCKHttpProxy.h"

#include "net/SplitUrl.h"
#include "net/TcpListener.h"

namespace cloakly {

TCKHttpProxy::TCKHttpProxy(QObject* owner)
    : QObject(owner)
    , m_server(new TcpListener(this))
{
    m_server->setFactory([this]() -> TcpConnection* {
        THttpProxyClient* client = m_clientClass ? m_clientClass() : new THttpProxyClient;
        client->attach(this);
        return client;
    });
    m_server->onClientConnect = [this](TcpConnection& connection) {
        auto& client = static_cast<THttpProxyClient&>(connection);
        client.RequestBuffer.clear();
        m_clientCount = m_server->clientCount();
        if (OnClientConnect)
            OnClientConnect(*this, client);
    };
    m_server->onClientDisconnect = [this](TcpConnection& connection) {
        m_clientCount = m_server->clientCount();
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
    if (port <= 0) {
        m_nextHopPort = 0;
        m_nextHopHost.clear();
    } else {
        m_nextHopPort = port;
        m_nextHopHost = parts.host;
    }
}

QString TCKHttpProxy::Start()
{
    if (m_active)
        return {};
    if (m_port < 0 || m_port > 65535)
        return QStringLiteral("Invalid port %1").arg(m_port);
    const QString error = m_server->listen(m_listenAddress, quint16(m_port));
    if (!error.isEmpty())
        return error;
    m_active = true;
    if (OnServerListening)
        OnServerListening(*this);
    return {};
}

void TCKHttpProxy::Stop()
{
    m_server->closeAllClients();
    m_server->stopListening();
    m_active = false;
}

void TCKHttpProxy::ShutdownWhenSent(THttpProxyClient& client)
{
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
