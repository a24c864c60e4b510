#pragma once

#include "net/TcpConnection.h"
#include "proxy_server/HtmlBodyCollector.h"
#include "proxy_server/RelayFailure.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QTimer>

#include <optional>

namespace cloakly {

class TCKHttpProxy;

// One accepted browser connection of the proxy engine. It reads the browser's
// first request header, lets the engine's owner rewrite it, relays the request
// directly or through the next hop over its own outgoing connection, and relays
// the answer back: ordinary bodies block by block, HTML pages collected whole,
// decoded and handed to the owner before they are sent with a corrected length.
// The owner may subclass it (through the engine's ClientClass) to keep its own
// per-connection state.
class THttpProxyClient : public TcpConnection, public HtmlBodyCollector {
    Q_OBJECT
public:
    explicit THttpProxyClient(QObject* parent = nullptr);
    ~THttpProxyClient() override;

    bool HeaderDone = false;
    bool ShutdownAfterSend = false;
    QByteArray RequestBuffer;
    TcpConnection* RemoteSocket = nullptr;  // owned: a child of this object
    QByteArray ReturnContent;
    QByteArray HttpVersion;
    bool IsConnect = false;
    bool UseNextHop = false;
    QByteArray ResponseHeader;
    QByteArray ContentType;
    QByteArray ContentEncoding;
    QByteArray TransferEncoding;

    // Bounds on what is held for one connection.
    static constexpr qsizetype kMaxRequestHeader = 64 * 1024;
    static constexpr qsizetype kMaxResponseHeader = 64 * 1024;
    static constexpr qint64 kMaxHtmlBody = 32 * 1024 * 1024;
    // Above this many bytes queued towards one side, reading from the other side
    // pauses until the queue has drained.
    static constexpr qint64 kSendHighWater = 1024 * 1024;
    // A browser that has stopped sending cannot be told apart from one that has
    // gone: once the server has been silent this long after that, the
    // connection is closed rather than held for a server that keeps it alive.
    static constexpr int kIdleAfterBrowserFinishedMs = 30000;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    friend class TCKHttpProxy;
    void attach(TCKHttpProxy* engine);

    void onBrowserData();
    void processBrowserData(const QByteArray& data);
    void processRequestHeader();
    void answerFromReturnContent();
    void failRemote(RelayFailure failure);
    void answerFailure(RelayFailure failure, const QString& detail);
    void onBrowserFinished();
    void onBrowserDrained();

    void onRemoteLookupDone(int error, const QHostAddress& address);
    void onRemoteConnected();
    void onRemoteData();
    void onRemoteDrained();
    void onRemoteClosed(int error);

    void relayServerData(QByteArray data);
    void startResponse(QByteArray& data);
    bool responseHasNoBody() const;
    bool isHtml() const;
    void finishPage(std::initializer_list<QByteArrayView> removeHeaders, bool setLength);
    void passOnAsReceived();
    void sendToBrowser(const QByteArray& data);
    void sendPendingTunnelData();

    TCKHttpProxy* m_engine = nullptr;
    QByteArray m_method;
    QByteArray m_headCarry;       // a response head split across blocks
    bool m_passThrough = false;   // the rest of this response goes on unchanged
    bool m_collecting = false;    // an HTML body is being collected
    bool m_returnSent = false;
    bool m_browserFinished = false;
    QTimer* m_idleTimer = nullptr;

    // What a failure page names: the host asked for, or the next hop.
    QByteArray m_target;
    bool m_loopedBack = false;       // accepted from one of the engine's own outgoing connections
    bool m_remoteConnected = false;
    bool m_remoteAnswered = false;   // a byte came back from the server or next hop
    bool m_responseStarted = false;  // a byte went to the browser
    std::optional<RelayFailure> m_failure;  // why the outgoing side is being closed
    QBasicTimer m_connectTimer;
    QByteArray m_outgoingKey;        // as the engine's loop guard knows the outgoing connection
};

} // namespace cloakly
