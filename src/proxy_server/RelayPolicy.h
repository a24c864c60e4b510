#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

class Clock;
class ProxyListModel;
class ProxyMonitorModel;
class TCKHttpProxy;
class THttpProxyClient;
class TProxyClient;

// The main window's side of the local proxy: starting and stopping the engine,
// direct or next-hop relaying, rotation among the favourite proxies, the
// monitor rows and the per-request steps of the request header. It holds the
// engine's handlers; widgets and other subsystems reach it through the seams
// below, so it is tested without a window.
class RelayPolicy : public QObject {
    Q_OBJECT
public:
    RelayPolicy(TCKHttpProxy& engine, ProxyListModel& proxyList, ProxyMonitorModel& monitor, const Clock& clock,
                QObject* parent = nullptr);

    bool DirectConnection = true;
    QString ActiveNextHop;
    QString SelectedProxy;
    QString SelectedProxyDomain;
    int RotationCounter = 0;
    int RotationIndex = 0;

    // Starts the engine on portText (a whole number 1..65535) and the chosen
    // listening address ("All Addresses!" = every address). Returns an empty
    // string on success, else the error box text.
    QString miStartProxyClick(const QString& portText, const QString& listenAddress);
    void miStopProxyClick();
    bool isRunning() const;
    void miUseRemoteProxyClick();
    void miDoNotUseRemoteProxyClick();
    // The one way to change the next hop.
    void SetNextHop(const QString& hostPort, const QString& domain);
    // The proxy-changer hot key: the next favourite, whatever the connection type.
    void ProxyChangerHotKeyPressed();
    QString displayText() const { return m_display; }

    // Settings the policy reads (bound to their controls by the frame).
    std::function<bool()> rotateProxy = [] { return false; };
    std::function<int()> proxyCount = [] { return 10; };
    std::function<bool()> showWarningBox = [] { return false; };
    std::function<QStringList()> favoriteLines = [] { return QStringList(); };
    // Effects on the window and other subsystems.
    std::function<void(const QString& text, int timeoutMs)> showPopup;
    std::function<void(const QString& text)> onDisplayChanged;   // ProxyMonitorDisplay
    std::function<void()> onStateChanged;                        // running / connection type
    std::function<void(const QString& client, const QString& url)> addHistoryEntry;
    std::function<bool(const QHostAddress& client)> isAccessDenied;
    std::function<QByteArray()> blockedPage;
    // The outgoing header modifiers and URL lists; they may answer themselves.
    std::function<void(TProxyClient& client, QByteArray& header, QByteArray& host, QByteArray& hdrHost,
                       QByteArray& returnContent)>
        applyRequestModifiers;

    // The engine's handlers, bound to it at construction.
    void HttpProxyClientConnect(TProxyClient& client);
    void HttpProxyClientDataAvailable(TProxyClient& client, const QByteArray& data);
    void HttpProxyClientHeaderAvailable(TProxyClient& client, const QByteArray& url, QByteArray& header,
                                        QByteArray& host, QByteArray& hdrHost, QByteArray& returnContent);
    void HttpProxyClientDisconnect(TProxyClient& client);
    void HttpProxyRemoteConnect(TProxyClient& client);
    void HttpProxyRemoteDataAvailable(TProxyClient& client, const QByteArray& data);
    void HttpProxyRemoteDisconnect(TProxyClient& client);
    void HttpProxyBgException();

    static constexpr int kDefaultPopupMs = 2000;
    static constexpr int kWarningPopupMs = 10000;

private:
    void bindEngine();
    static TProxyClient& client(THttpProxyClient& c);
    bool takeNextFavorite();
    void rotationStep();
    void capabilityWarning(const QByteArray& header);
    void popup(const QString& text, int timeoutMs = kDefaultPopupMs);

    TCKHttpProxy& m_engine;
    ProxyListModel& m_proxyList;
    ProxyMonitorModel& m_monitor;
    const Clock& m_clock;
    QString m_display = QStringLiteral("[ Direct Connection ]");
};

} // namespace cloakly
