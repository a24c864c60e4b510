#pragma once

#include "proxy_server/THttpProxyClient.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <QSet>

#include <exception>
#include <functional>
#include <memory>

namespace cloakly {

class LocalProxyRegistry;
class TcpListener;
class TCKHttpProxy;

using TProxyEvent = std::function<void(TCKHttpProxy& sender, THttpProxyClient& client)>;
using TProxyReceiveEvent =
    std::function<void(TCKHttpProxy& sender, THttpProxyClient& client, QByteArray& data)>;
using TProxyHeaderEvent = std::function<void(TCKHttpProxy& sender, THttpProxyClient& client,
    QByteArray& url, QByteArray& header, QByteArray& host, QByteArray& hdrHost,
    bool& ignoreNextHopProxy, QByteArray& returnContent)>;
using TBgExceptionEvent =
    std::function<void(TCKHttpProxy& sender, const std::exception& e, bool& canClose)>;
using TNotifyEvent = std::function<void(TCKHttpProxy& sender)>;

// The local HTTP proxy server browsers are pointed at. It holds no policy: every
// decision is its owner's, taken in its events.
class TCKHttpProxy : public QObject {
    Q_OBJECT
public:
    using ClientFactory = std::function<THttpProxyClient*()>;

    explicit TCKHttpProxy(QObject* owner = nullptr);
    ~TCKHttpProxy() override;

    int Port() const { return m_port; }
    void setPort(int port);  // ignored while listening
    int ClientCount() const { return m_clientCount; }
    QByteArray NextHopProxy() const;
    void setNextHopProxy(const QByteArray& text);
    QByteArray NextHopHost() const { return m_nextHopHost; }
    int NextHopPort() const { return m_nextHopPort; }
    TcpListener* SocketServer() const { return m_server; }
    bool Active() const { return m_active; }
    // The local address to listen on; "0.0.0.0" (the default) is every address.
    QByteArray ListenAddress() const { return m_listenAddress; }
    void setListenAddress(const QByteArray& address);  // ignored while listening
    ClientFactory ClientClass() const { return m_clientClass; }
    void setClientClass(ClientFactory factory);  // ignored while listening
    // How long an outgoing connection may take, lookup included, before the
    // browser is told the server did not answer.
    static constexpr int kConnectTimeoutMs = 30000;
    int ConnectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms > 0 ? ms : kConnectTimeoutMs; }
    // The folder where the engines of this machine publish where they listen and
    // forward (see LocalProxyRegistry); ignored while listening.
    void setRegistryFolder(const QString& folder);
    // Name lookups of the outgoing connections (the system's when none is set).
    void setResolver(TcpConnection::Resolver resolver) { m_resolver = std::move(resolver); }

    // Starts listening; returns the failure text, empty on success.
    QString Start();
    void Stop();
    // Shuts down the browser connection's sending side once its queue is empty.
    void ShutdownWhenSent(THttpProxyClient& client);

    TBgExceptionEvent OnBgException;
    TProxyEvent OnClientConnect;
    TProxyReceiveEvent OnClientDataAvailable;
    TProxyEvent OnClientDisconnect;
    TProxyHeaderEvent OnClientHeaderAvailable;
    TProxyEvent OnRemoteConnect;
    TProxyReceiveEvent OnRemoteHeaderAvailable;
    TProxyReceiveEvent OnRemoteDataAvailable;
    TProxyEvent OnRemoteDisconnect;
    TProxyReceiveEvent OnRemoteHtml;
    TProxyEvent OnRemoteDNSLookupDone;
    TProxyEvent OnRemoteSocketPrepared;
    TNotifyEvent OnServerClosed;
    TNotifyEvent OnServerListening;

private:
    friend class THttpProxyClient;
    void reportException(const std::exception& e, bool& canClose);
    void publish();

    // Forwarding-loop guard. An outgoing connection is remembered by its two
    // ends; an accepted connection whose ends are one of them is this engine
    // talking to itself.
    QByteArray registerOutgoing(const TcpConnection& outgoing);
    void unregisterOutgoing(const QByteArray& key);
    bool isOwnOutgoing(const TcpConnection& accepted) const;
    // A connection to address:port would reach this engine's own listening
    // socket, or, through the next hop, come back to it over other engines.
    bool forwardsToItself(const QHostAddress& address, quint16 port, bool throughNextHop) const;

    TcpListener* m_server = nullptr;
    int m_port = 8080;
    int m_clientCount = 0;
    bool m_active = false;
    bool m_destroying = false;
    QByteArray m_listenAddress = "0.0.0.0";
    QByteArray m_nextHopHost;
    int m_nextHopPort = 0;
    ClientFactory m_clientClass;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    QSet<QByteArray> m_outgoing;
    QHostAddress m_listenHost;  // while listening
    quint16 m_boundPort = 0;
    std::unique_ptr<LocalProxyRegistry> m_registry;
    TcpConnection::Resolver m_resolver;
};

} // namespace cloakly
