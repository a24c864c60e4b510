#include "proxy_server/THttpProxyClient.h"

#include "net/SplitUrl.h"
#include "proxy_server/BodyDecoder.h"
#include "proxy_server/HeaderOps.h"
#include "proxy_server/RequestHead.h"
#include "proxy_server/TCKHttpProxy.h"

#include <QTimerEvent>

#include <cstring>

namespace cloakly {

namespace {

const QByteArray kBlankLine = QByteArrayLiteral("\r\n\r\n");

std::optional<RelayFailure> targetFailure(const QByteArray& host, int port)
{
    if (!IsValidHost(host))
        return RelayFailure::BadHost;
    if (port < 1 || port > 65535)
        return RelayFailure::BadPort;
    return std::nullopt;
}

int statusCode(const QByteArray& header)
{
    return header.mid(9, 3).toInt();
}

} // namespace

THttpProxyClient::THttpProxyClient(QObject* parent)
    : TcpConnection(parent)
{
}

THttpProxyClient::~THttpProxyClient()
{
    if (m_engine)
        m_engine->unregisterOutgoing(m_outgoingKey);
}

void THttpProxyClient::attach(TCKHttpProxy* engine)
{
    m_engine = engine;
    onDataAvailable = [this](int) { onBrowserData(); };
    onPeerFinished = [this] { onBrowserFinished(); };
    onDataSent = [this] { onBrowserDrained(); };
    onBgException = [this](const std::exception& e, bool& canClose) {
        m_engine->reportException(e, canClose);
    };
}

// ---- browser side ---------------------------------------------------------

void THttpProxyClient::onBrowserData()
{
    processBrowserData(receiveAll());
}

void THttpProxyClient::processBrowserData(const QByteArray& data)
{
    TCKHttpProxy& engine = *m_engine;

    if (IsConnect) {
        // A tunnel: RequestBuffer holds what the far end has not had yet, so bytes
        // sent before the tunnel is up are kept, and nothing piles up after.
        if (!RemoteSocket)
            return;  // answered by the engine or the owner: nothing goes anywhere
        RequestBuffer.append(data);
        if (UseNextHop) {
            if (engine.OnClientDataAvailable)
                engine.OnClientDataAvailable(engine, *this, RequestBuffer);
        } else {
            QByteArray copy = data;
            if (engine.OnClientDataAvailable)
                engine.OnClientDataAvailable(engine, *this, copy);
        }
        sendPendingTunnelData();
        return;
    }

    RequestBuffer.append(data);
    if (!data.isEmpty() && engine.OnClientDataAvailable) {
        QByteArray copy = data;
        engine.OnClientDataAvailable(engine, *this, copy);
    }

    if (!HeaderDone) {
        const qsizetype end = RequestBuffer.indexOf(kBlankLine);
        if (end > kMaxRequestHeader || (end < 0 && RequestBuffer.size() > kMaxRequestHeader)) {
            close();  // an endless header: refuse it rather than hold it
            return;
        }
        if (!IsRequestHeader(RequestBuffer))
            return;
        processRequestHeader();
        if (!HeaderDone)
            return;
    }

    if (!RemoteSocket) {
        // Answered without relaying (also a tunnel, whose buffer may be empty);
        // whatever the browser sends after it is dropped.
        answerFromReturnContent();
        RequestBuffer.clear();
        return;
    }
    if (RequestBuffer.isEmpty())
        return;
    if (RemoteSocket->isEstablished()) {
        RemoteSocket->send(RequestBuffer);
        RequestBuffer.clear();
        if (RemoteSocket->queuedBytes() > kSendHighWater)
            setReadPaused(true);
    } else if (RequestBuffer.size() > kSendHighWater) {
        setReadPaused(true);  // a body arriving faster than the server is reached
    }
}

void THttpProxyClient::processRequestHeader()
{
    TCKHttpProxy& engine = *m_engine;

    const RequestHead head = SplitRequestHead(RequestBuffer);
    m_method = head.method;
    QByteArray url = head.url;
    HttpVersion = head.httpVersion;
    IsConnect = (m_method == "CONNECT");
    const UrlParts parts = SplitUrl(url);

    if (m_loopedBack) {
        // Our own outgoing connection came back: not a browser's request, so the
        // owner never sees it, and relaying it again would only repeat the loop.
        m_target = parts.host;
        ReturnContent = RelayFailureAnswer(RelayFailure::Loop, HttpVersion, m_target, {}, IsConnect);
        HeaderDone = true;
        return;
    }

    QByteArray header = head.header;
    QByteArray hdrHost = GetHeaderValue(header, "Host");
    QByteArray host = parts.host;
    bool ignoreNextHop = false;
    QByteArray returnContent;
    if (engine.OnClientHeaderAvailable)
        engine.OnClientHeaderAvailable(engine, *this, url, header, host, hdrHost, ignoreNextHop, returnContent);
    // The rewrites below start from the header as the handler left it.
    RequestHead changed = head;
    changed.header = header;

    QByteArray targetHost;
    int targetPort = 0;
    if (!engine.NextHopProxy().isEmpty() && !ignoreNextHop && returnContent.isEmpty()) {
        UseNextHop = true;
        header = NextHopRequestHeader(changed, url, hdrHost);
        targetHost = engine.NextHopHost();
        targetPort = engine.NextHopPort();
        m_target = "the proxy " + targetHost + ':' + QByteArray::number(targetPort);
    } else {
        UseNextHop = false;
        if (m_method.compare("OPTIONS", Qt::CaseInsensitive) == 0 && host == "*") {
            // "OPTIONS *" asks about this proxy itself: it is not relayed.
            RequestBuffer = header + "\r\n" + head.rest;
            return;
        }
        // Path, port and credentials come from the URL as the browser sent it.
        header = DirectRequestHeader(changed, parts, hdrHost);
        targetHost = host;
        targetPort = DirectRequestPort(parts);
        m_target = targetPort == 80 ? host : host + ':' + (parts.port.isEmpty() ? QByteArray("80") : parts.port);
    }
    const QByteArray& rest = head.rest;

    // A direct tunnel never sends the CONNECT request on; only what follows it.
    RequestBuffer = (IsConnect && !UseNextHop) ? rest : header + "\r\n" + rest;

    if (returnContent.isEmpty()) {
        // A request that names nothing to fetch, or nothing that can be reached,
        // is answered here rather than handed to the socket layer.
        std::optional<RelayFailure> failure;
        if (host.isEmpty())
            failure = RelayFailure::NoHost;
        else
            failure = targetFailure(targetHost, targetPort);
        if (failure)
            returnContent = RelayFailureAnswer(*failure, HttpVersion, m_target, {}, IsConnect);
    }

    if (returnContent.isEmpty()) {
        RemoteSocket = new TcpConnection(this);
        RemoteSocket->setPort(quint16(targetPort));
        RemoteSocket->setResolver(engine.m_resolver);
        RemoteSocket->onLookupDone = [this](int error, const QHostAddress& a) { onRemoteLookupDone(error, a); };
        RemoteSocket->onConnected = [this](int) { onRemoteConnected(); };
        RemoteSocket->onDataAvailable = [this](int) { onRemoteData(); };
        RemoteSocket->onDataSent = [this] { onRemoteDrained(); };
        RemoteSocket->onClosed = [this](int error) { onRemoteClosed(error); };
        RemoteSocket->onBgException = [this](const std::exception& e, bool& canClose) {
            m_engine->reportException(e, canClose);
        };
        HeaderDone = true;  // set before a dotted address connects inside lookup()
        m_connectTimer.start(engine.ConnectTimeoutMs(), this);
        RemoteSocket->lookup(targetHost);
        if (engine.OnRemoteSocketPrepared)
            engine.OnRemoteSocketPrepared(engine, *this);
    } else {
        ReturnContent = returnContent;
    }
    HeaderDone = true;
}

void THttpProxyClient::answerFromReturnContent()
{
    if (m_returnSent)
        return;
    m_returnSent = true;
    m_responseStarted = true;
    send(ReturnContent);
    m_engine->ShutdownWhenSent(*this);
}

void THttpProxyClient::onBrowserFinished()
{
    m_browserFinished = true;
    if (!HeaderDone) {
        close();  // nothing complete was asked: nothing to answer
        return;
    }
    // A half-close after the request is the end of the request, not of the
    // connection: the answer still goes back. A tunnel passes the end on.
    if (IsConnect)
        sendPendingTunnelData();
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleAfterBrowserFinishedMs);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        if (sendQueueEmpty())
            close();
    });
    m_idleTimer->start();
}

void THttpProxyClient::onBrowserDrained()
{
    if (RemoteSocket && RemoteSocket->state() == State::Established)
        RemoteSocket->setReadPaused(false);
    if (ShutdownAfterSend)
        shutdownSend();
}

void THttpProxyClient::sendPendingTunnelData()
{
    if (!RemoteSocket || !RemoteSocket->isEstablished())
        return;
    if (!RequestBuffer.isEmpty()) {
        RemoteSocket->send(RequestBuffer);
        RequestBuffer.clear();
        if (RemoteSocket->queuedBytes() > kSendHighWater)
            setReadPaused(true);
    }
    if (m_browserFinished)
        RemoteSocket->shutdownSend();
}

// ---- server side ----------------------------------------------------------

void THttpProxyClient::onRemoteLookupDone(int error, const QHostAddress& address)
{
    if (error != 0) {
        failRemote(RelayFailure::NotResolved);
        return;
    }
    if (m_engine->forwardsToItself(address, RemoteSocket->port(), UseNextHop)) {
        failRemote(RelayFailure::Loop);
        return;
    }
    if (m_engine->OnRemoteDNSLookupDone)
        m_engine->OnRemoteDNSLookupDone(*m_engine, *this);
    RemoteSocket->connectTo(address);
    if (RemoteSocket->state() == State::Connecting)
        m_outgoingKey = m_engine->registerOutgoing(*RemoteSocket);
}

void THttpProxyClient::failRemote(RelayFailure failure)
{
    // The close event that follows answers the browser, as for any outgoing
    // connection that ends before it is established.
    m_failure = failure;
    RemoteSocket->close();
}

void THttpProxyClient::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_connectTimer.timerId()) {
        TcpConnection::timerEvent(event);
        return;
    }
    m_connectTimer.stop();
    if (RemoteSocket && !m_remoteConnected && RemoteSocket->state() != State::Closed)
        failRemote(RelayFailure::TimedOut);
}

void THttpProxyClient::answerFailure(RelayFailure failure, const QString& detail)
{
    // Once the browser has a byte of an answer, a page can no longer follow.
    if (m_responseStarted || !isEstablished())
        return;
    sendToBrowser(RelayFailureAnswer(failure, HttpVersion, m_target, detail, IsConnect));
}

void THttpProxyClient::onRemoteConnected()
{
    m_remoteConnected = true;
    m_connectTimer.stop();
    if (IsConnect && !UseNextHop && isEstablished()) {
        m_responseStarted = true;
        send(QByteArrayLiteral("HTTP/1.1 200 OK\r\n\r\n"));
    }
    if (m_engine->OnRemoteConnect)
        m_engine->OnRemoteConnect(*m_engine, *this);
    processBrowserData(receiveAll());
    if (m_browserFinished && IsConnect)
        sendPendingTunnelData();
}

void THttpProxyClient::onRemoteDrained()
{
    if (state() == State::Established && !peerFinished())
        setReadPaused(false);
}

void THttpProxyClient::onRemoteData()
{
    if (m_idleTimer)
        m_idleTimer->start();
    QByteArray data = RemoteSocket->receiveAll();
    if (!data.isEmpty())
        m_remoteAnswered = true;
    relayServerData(std::move(data));
}

void THttpProxyClient::sendToBrowser(const QByteArray& data)
{
    if (data.isEmpty() || !isEstablished())
        return;
    m_responseStarted = true;
    send(data);
    if (queuedBytes() > kSendHighWater && RemoteSocket)
        RemoteSocket->setReadPaused(true);
}

void THttpProxyClient::relayServerData(QByteArray data)
{
    TCKHttpProxy& engine = *m_engine;
    if (!data.isEmpty() && engine.OnRemoteDataAvailable)
        engine.OnRemoteDataAvailable(engine, *this, data);

    if (IsConnect) {
        sendToBrowser(data);
        return;
    }

    if (!m_headCarry.isEmpty()) {
        data.prepend(m_headCarry);
        m_headCarry.clear();
    }
    // A first response head split across blocks is held until its blank line
    // arrives (within a bound), so the response is still recognised.
    if (BodyMode == TBodyMode::None && data.startsWith("HTTP/") && !data.contains(kBlankLine)
        && data.size() < kMaxResponseHeader) {
        m_headCarry = data;
        return;
    }

    while (!data.isEmpty()) {
        if (IsResponseHeader(data)) {
            startResponse(data);
            if (responseHasNoBody()) {
                // Nothing to wait for: the head goes on at once, and after an
                // interim answer (1xx) the final one may follow in the same block.
                if (isHtml())
                    sendToBrowser(ResponseHeader + "\r\n");
                m_passThrough = true;
                m_collecting = false;
                if (statusCode(ResponseHeader) / 100 == 1 && IsResponseHeader(data))
                    continue;
            }
        }
        if (!isHtml() || m_passThrough || !m_collecting) {
            sendToBrowser(data);
            break;
        }
        if (heldBytes() + data.size() > kMaxHtmlBody) {
            // Too large to hold: the browser gets it as the server framed it.
            passOnAsReceived();
            sendToBrowser(data);
            break;
        }
        const Result result = collect(data);
        if (result == Result::Complete) {
            m_collecting = false;
            m_passThrough = true;
            if (BodyMode == TBodyMode::Chunked)
                finishPage({"Content-Encoding", "Transfer-Encoding", "Content-Length"}, true);
            else
                finishPage({"Content-Encoding", "Content-Length"}, true);
            sendToBrowser(data);  // bytes after the page are not part of it
            break;
        }
        if (result == Result::Malformed) {
            passOnAsReceived();
            sendToBrowser(data);
            break;
        }
        break;
    }

    if (!isEstablished() && RemoteSocket)
        RemoteSocket->shutdownSend();
}

void THttpProxyClient::startResponse(QByteArray& data)
{
    TCKHttpProxy& engine = *m_engine;
    const qsizetype end = data.indexOf(kBlankLine);
    ResponseHeader = data.left(end + 2);
    data.remove(0, end + 4);
    if (engine.OnRemoteHeaderAvailable)
        engine.OnRemoteHeaderAvailable(engine, *this, ResponseHeader);

    ContentType = GetHeaderValue(ResponseHeader, "Content-Type");
    ContentEncoding = GetHeaderValue(ResponseHeader, "Content-Encoding");
    TransferEncoding = GetHeaderValue(ResponseHeader, "Transfer-Encoding");
    const qint64 length = ContentLengthValue(GetHeaderValue(ResponseHeader, "Content-Length"));

    TBodyMode mode = TBodyMode::UntilClose;
    if (length > -1)
        mode = TBodyMode::ByLength;
    if (TransferEncoding == "chunked")
        mode = TBodyMode::Chunked;
    startBody(mode, length);
    m_passThrough = false;
    m_collecting = isHtml();

    if (!isHtml())
        sendToBrowser(ResponseHeader + "\r\n");
}

bool THttpProxyClient::isHtml() const
{
    return ContentType.contains("text/html");
}

bool THttpProxyClient::responseHasNoBody() const
{
    const int status = statusCode(ResponseHeader);
    return m_method == "HEAD" || status / 100 == 1 || status == 204 || status == 304
           || (BodyMode == TBodyMode::ByLength && ContentLength == 0);
}

void THttpProxyClient::finishPage(std::initializer_list<QByteArrayView> removeHeaders, bool setLength)
{
    TCKHttpProxy& engine = *m_engine;
    if (!Body.isEmpty()) {
        std::optional<QByteArray> decoded = DecodeBody(Body, ContentEncoding);
        if (!decoded) {
            // Undecodable or of an encoding we cannot read: the browser gets the
            // page exactly as the server sent it rather than nothing.
            passOnAsReceived();
            return;
        }
        Body = std::move(*decoded);
        if (engine.OnRemoteHtml)
            engine.OnRemoteHtml(engine, *this, Body);
    }
    for (QByteArrayView name : removeHeaders)
        RemoveHeader(ResponseHeader, name);
    if (setLength && !Body.isEmpty())
        SetHeaderValue(ResponseHeader, "Content-Length", QByteArray::number(Body.size()));
    if (isEstablished()) {
        QByteArray out;
        out.reserve(ResponseHeader.size() + 2 + Body.size());
        out.append(ResponseHeader).append("\r\n").append(Body);
        sendToBrowser(out);
    }
    Body.clear();
}

void THttpProxyClient::passOnAsReceived()
{
    sendToBrowser(ResponseHeader + "\r\n");
    sendToBrowser(rawBytes());
    Body.clear();
    startBody(BodyMode, ContentLength);
    m_collecting = false;
    m_passThrough = true;
}

void THttpProxyClient::onRemoteClosed(int error)
{
    if (error != 0)
        return;
    TCKHttpProxy& engine = *m_engine;
    m_connectTimer.stop();
    engine.unregisterOutgoing(m_outgoingKey);
    m_outgoingKey.clear();
    if (!m_remoteConnected) {
        const int reason = RemoteSocket->lastError();
        answerFailure(m_failure.value_or(RelayFailure::ConnectFailed),
                      reason ? QString::fromLocal8Bit(std::strerror(reason)) : QString());
    } else if (!m_remoteAnswered) {
        answerFailure(RelayFailure::NoAnswer, {});
    }
    if (!m_headCarry.isEmpty()) {
        sendToBrowser(m_headCarry);
        m_headCarry.clear();
    }
    if (m_collecting) {
        m_collecting = false;
        if (BodyMode == TBodyMode::UntilClose)
            finishPage({"Content-Encoding"}, false);
        else if (BodyMode == TBodyMode::Chunked && lastChunkSeen())
            finishPage({"Content-Encoding", "Transfer-Encoding", "Content-Length"}, true);
        else
            passOnAsReceived();  // cut short: pass on what came, as it came
    }
    if (engine.OnRemoteDisconnect)
        engine.OnRemoteDisconnect(engine, *this);
    engine.ShutdownWhenSent(*this);
}

} // namespace cloakly
