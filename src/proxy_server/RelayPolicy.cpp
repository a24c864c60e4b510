/*
 * Connects the window's proxy controls to the engine: starting and stopping it, choosing direct
 * relaying or a next hop, rotating through the favourite lines, and turning the engine's client
 * events into monitor rows, byte counters, history entries and warnings. The constructor installs
 * the engine's handlers, and each handler casts the engine's client to TProxyClient; that cast
 * relies on miStartProxyClick setting the client class before Start. SetNextHop changes the
 * engine's next hop, the remembered selection and the display text together. Effect seams are
 * checked before each call, while setting seams come with defaults.
 */
#include "proxy_server/RelayPolicy.h"

#include "net/SplitUrl.h"
#include "net/TcpListener.h"
#include "platform/Clock.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_list/ProxyListCommands.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/TCKHttpProxy.h"
#include "proxy_server/TProxyClient.h"

namespace cloakly {

RelayPolicy::RelayPolicy(TCKHttpProxy& engine, ProxyListModel& proxyList, ProxyMonitorModel& monitor,
                         const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_proxyList(proxyList)
    , m_monitor(monitor)
    , m_clock(clock)
{
    bindEngine();
}

QString RelayPolicy::miStartProxyClick(const QString& portText, const QString& listenAddress)
{
    // Set before Start because the engine ignores a new client class while listening; the cast in
    // client() depends on every connection being a TProxyClient.
    m_engine.setClientClass([] { return new TProxyClient; });
    bool ok = false;
    // Trimmed so " 8080 " parses; empty or non-numeric text leaves ok false.
    const int port = portText.trimmed().toInt(&ok);
    const QString refused = QLatin1String("Unable to activate proxy server! ") + portText.trimmed()
                            + QLatin1String(" Already used!");
    // An unparsable or out-of-range port such as "0" or "70000" is refused without touching the
    // engine, yet onStateChanged still fires so the window refreshes.
    if (!ok || port < 1 || port > 65535) {
        if (onStateChanged)
            onStateChanged();
        return refused;
    }
    m_engine.setPort(port);
    m_engine.setListenAddress(listenAddress == QLatin1String("All Addresses!") || listenAddress.isEmpty()
                                  ? QByteArray("0.0.0.0")
                                  : listenAddress.toLatin1());
    const QString error = m_engine.Start();
    if (onStateChanged)
        onStateChanged();
    // Any failure text from the engine is replaced by the refused message built above.
    return error.isEmpty() ? QString() : refused;
}

void RelayPolicy::miStopProxyClick()
{
    m_engine.Stop();
    if (onStateChanged)
        onStateChanged();
}

bool RelayPolicy::isRunning() const
{
    return m_engine.Active();
}

void RelayPolicy::miUseRemoteProxyClick()
{
    // Only the flag marks the mode; passing the remembered selection to SetNextHop restores the
    // engine's next hop, so switching back keeps the last chosen proxy.
    DirectConnection = false;
    SetNextHop(SelectedProxy, SelectedProxyDomain);
    if (onStateChanged)
        onStateChanged();
}

void RelayPolicy::miDoNotUseRemoteProxyClick()
{
    DirectConnection = true;
    // Clears the engine's next hop so later requests relay directly; SelectedProxy is kept for
    // miUseRemoteProxyClick.
    SetNextHop({}, {});
    if (onStateChanged)
        onStateChanged();
}

void RelayPolicy::SetNextHop(const QString& hostPort, const QString& domain)
{
    ActiveNextHop = hostPort;
    // The engine clears its host and port when the text yields no host, so an empty hostPort means
    // direct relaying.
    m_engine.setNextHopProxy(hostPort.toLatin1());
    if (hostPort.isEmpty()) {
        m_display = QStringLiteral("[ Direct Connection ]");
    } else {
        // The selection is remembered only for a non-empty hop, so going direct does not forget
        // it.
        SelectedProxy = hostPort;
        SelectedProxyDomain = domain;
        // A domain of "Unknown!" shows only the address; any other domain also shows the domain
        // and the country from countryOfDomain.
        if (domain == QLatin1String("Unknown!"))
            m_display = QLatin1String("[ ") + hostPort + QLatin1String(" ]");
        else
            m_display = QLatin1String("[ ") + hostPort + QLatin1String(" ] - [ ") + domain + QLatin1String(" ] - [ ")
                        + countryOfDomain(domain) + QLatin1String(" ]");
    }
    if (onDisplayChanged)
        onDisplayChanged(m_display);
}

bool RelayPolicy::takeNextFavorite()
{
    const QStringList lines = favoriteLines();
    if (lines.isEmpty())
        return false;  // nothing to rotate to: the next hop stays as it is
    if (RotationIndex > lines.size() - 1)
        RotationIndex = 0;
    const DefinedProxy favorite = ProxyListCommands::splitFavoriteLine(lines[RotationIndex]);
    SetNextHop(favorite.ip + QLatin1Char(':') + favorite.port, favorite.domain);
    // Advanced after use, so the index names the line to take next time.
    ++RotationIndex;
    return true;
}

void RelayPolicy::rotationStep()
{
    // Counted on every request header, even while rotation is off or the connection is direct.
    ++RotationCounter;
    // With the default proxyCount of 10, the tenth header switches to the next favourite and the
    // counter restarts; a counter that grew while rotation was off switches on the first header
    // after it is turned on.
    if (rotateProxy() && !DirectConnection && RotationCounter >= proxyCount()) {
        RotationCounter = 0;
        takeNextFavorite();
    }
}

void RelayPolicy::ProxyChangerHotKeyPressed()
{
    // The popup appears only when there was a favourite to switch to.
    if (takeNextFavorite())
        popup(QStringLiteral("Proxy Changed!"));
}

void RelayPolicy::popup(const QString& text, int timeoutMs)
{
    if (showPopup)
        showPopup(text, timeoutMs);
}

void RelayPolicy::capabilityWarning(const QByteArray& header)
{
    // Only CONNECT requests through a next hop are checked against the selected proxy's labels.
    if (!header.startsWith("CONNECT ") || DirectConnection)
        return;
    const int row = m_proxyList.findByAddress(QStringView(SelectedProxy).left(SelectedProxy.indexOf(QLatin1Char(':'))));
    if (row < 0)
        return;
    const QString features = m_proxyList.record(row).Features;
    // A header containing ":443" anywhere is treated as an SSL tunnel; any other CONNECT needs a
    // Tunneling label.
    if (header.contains(":443")) {
        if (!features.contains(QLatin1String("SSL")))
            popup(QStringLiteral("The Proxy you are using does not support SSL Connections! Please choose SSL labeled proxy!"),
                  kWarningPopupMs);
    } else if (!features.contains(QLatin1String("Tunneling"))) {
        popup(QStringLiteral("The Proxy you are using does not support HTTP Tunneling! Please choose Tunneling labeled proxy!"),
              kWarningPopupMs);
    }
}

void RelayPolicy::bindEngine()
{
    // Each lambda drops the engine argument; the header handler leaves ignoreNextHopProxy
    // untouched.
    m_engine.OnClientConnect = [this](TCKHttpProxy&, THttpProxyClient& c) { HttpProxyClientConnect(client(c)); };
    m_engine.OnClientDataAvailable = [this](TCKHttpProxy&, THttpProxyClient& c, QByteArray& data) {
        HttpProxyClientDataAvailable(client(c), data);
    };
    m_engine.OnClientHeaderAvailable = [this](TCKHttpProxy&, THttpProxyClient& c, QByteArray& url, QByteArray& header,
                                              QByteArray& host, QByteArray& hdrHost, bool&, QByteArray& returnContent) {
        HttpProxyClientHeaderAvailable(client(c), url, header, host, hdrHost, returnContent);
    };
    m_engine.OnClientDisconnect = [this](TCKHttpProxy&, THttpProxyClient& c) { HttpProxyClientDisconnect(client(c)); };
    m_engine.OnRemoteConnect = [this](TCKHttpProxy&, THttpProxyClient& c) { HttpProxyRemoteConnect(client(c)); };
    m_engine.OnRemoteDataAvailable = [this](TCKHttpProxy&, THttpProxyClient& c, QByteArray& data) {
        HttpProxyRemoteDataAvailable(client(c), data);
    };
    m_engine.OnRemoteDisconnect = [this](TCKHttpProxy&, THttpProxyClient& c) { HttpProxyRemoteDisconnect(client(c)); };
    // The exception itself is discarded and canClose stays as the engine passed it.
    m_engine.OnBgException = [this](TCKHttpProxy&, const std::exception&, bool&) { HttpProxyBgException(); };
}

TProxyClient& RelayPolicy::client(THttpProxyClient& c)
{
    // The engine creates every connection through the class this policy sets.
    return static_cast<TProxyClient&>(c);
}

void RelayPolicy::HttpProxyClientConnect(TProxyClient& client)
{
    // Counters and start times restart for each connection; the start times get real values only
    // in HttpProxyRemoteConnect.
    client.SentBytes = client.ReceivedBytes = 0;
    client.DownloadStartTime = client.UploadStartTime = 0;
    const QHostAddress peer = client.peerAddress();
    // Without an isAccessDenied seam every client is allowed; the verdict is stored on the client
    // and applied when its header arrives.
    client.AccessDenied = isAccessDenied && isAccessDenied(peer);
    m_monitor.addRow(client, m_engine.SocketServer()->clientCount(),
                     peer.toString() + QLatin1String(" : ") + QString::number(client.peerPort()));
}

void RelayPolicy::HttpProxyClientDataAvailable(TProxyClient& client, const QByteArray& data)
{
    client.SentBytes += double(data.size());
    m_monitor.countersChanged(client);
}

void RelayPolicy::HttpProxyRemoteDataAvailable(TProxyClient& client, const QByteArray& data)
{
    client.ReceivedBytes += double(data.size());
    m_monitor.countersChanged(client);
}

void RelayPolicy::HttpProxyRemoteConnect(TProxyClient& client)
{
    client.RemoteConnected = true;
    // Both start times take the same clock tick, in milliseconds.
    client.DownloadStartTime = client.UploadStartTime = double(m_clock.tickMs());
    if (client.RemoteSocket)
        m_monitor.setHost(client, client.RemoteSocket->peerAddress().toString());
}

void RelayPolicy::HttpProxyClientDisconnect(TProxyClient& client)
{
    m_monitor.removeRow(client);
}

void RelayPolicy::HttpProxyRemoteDisconnect(TProxyClient& client)
{
    // A next-hop connection that closes without ever connecting is taken as the selected proxy
    // being down, and is reported only when the warning setting is on.
    if (showWarningBox() && client.UseNextHop && !client.RemoteConnected)
        popup(QStringLiteral("The selected proxy you are using looking Down!"));
}

void RelayPolicy::HttpProxyBgException()
{
    popup(QStringLiteral("Big Exception!"));
}

void RelayPolicy::HttpProxyClientHeaderAvailable(TProxyClient& client, const QByteArray& url, QByteArray& header,
                                                 QByteArray& host, QByteArray& hdrHost, QByteArray& returnContent)
{
    client.TargetHost = host;
    if (addHistoryEntry)
        addHistoryEntry(client.peerAddress().toString(), QString::fromLatin1(url));
    m_monitor.setUrl(client, QString::fromLatin1(SplitUrl(url).host));
    // Warning and rotation run for every header, denied or not; since the engine reads its next
    // hop only after this handler returns, a rotation here already applies to this request.
    capabilityWarning(header);
    rotationStep();
    if (client.AccessDenied) {
        // A non-empty returnContent makes the engine answer the browser itself instead of
        // relaying; denied clients never reach the request modifiers.
        returnContent = blockedPage ? blockedPage() : QByteArray();
        return;
    }
    if (applyRequestModifiers)
        applyRequestModifiers(client, header, host, hdrHost, returnContent);
}

} // namespace cloakly
