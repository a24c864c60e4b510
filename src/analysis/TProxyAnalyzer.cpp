/*
 * Tests one proxy at a time on up to three paths at once: an HTTP GET of the judge page through
 * the proxy, and a raw CONNECT on each of two sockets for the SSL and tunnelling targets. dispatch
 * resets the state, starts each test that is on and possible, and marks the rest done. Each path
 * sets its done flag as it ends, and checkDone emits testsDone once all three flags are set. One
 * single-shot timer bounds the whole test and aborts whatever is still running.
 */
#include "analysis/TProxyAnalyzer.h"

#include "net/SplitUrl.h"

#include <QNetworkProxy>

namespace cloakly {

TProxyAnalyzer::TProxyAnalyzer(const Tests& tests, const Clock& clock, QObject* parent)
    : QObject(parent)
    , Stopwatch(clock)
    , m_tests(tests)
{
    // The run's time limit is the only one.
    Http.connectTimeoutMs = 0;
    Http.idleTimeoutMs = 0;
    Http.maxBodyBytes = kMaxBodyBytes;
    Http.collectBody = true;
    connect(&Http, &HttpClient::requestDone, this, [this](int error) {
        // A failed request keeps no body, so a partial judge page cannot count.
        HttpFailed = error != HttpClient::NoError;
        Body = HttpFailed ? QByteArray() : Http.body();
        HttpDone = true;
        checkDone();
    });
    Timeout.setSingleShot(true);
    // A coarse timer may strike 5% early: a proxy answering just inside its
    // limit would be recorded as down.
    Timeout.setTimerType(Qt::PreciseTimer);
    Timeout.setInterval(m_tests.timeoutMs);
    connect(&Timeout, &QTimer::timeout, this, [this] {
        TimedOut = true;
        abortTests();
    });
    struct Test {
        QTcpSocket* socket;
        bool* done;
        ConnectReply* reply;
        const QByteArray* target;
    };
    // Both CONNECT tests share this wiring; each target is read through its pointer at connect
    // time, from this worker's own copy of the tests.
    for (const Test& t : {Test{&SslSocket, &SslDone, &SslReply, &m_tests.sslTarget},
                          Test{&TunnelSocket, &TunnelDone, &TunnelReply, &m_tests.tunnelTarget}}) {
        QTcpSocket* socket = t.socket;
        bool* done = t.done;
        ConnectReply* reply = t.reply;
        const QByteArray* target = t.target;
        socket->setProxy(QNetworkProxy::NoProxy);
        connect(socket, &QTcpSocket::connected, this,
                [socket, target] { socket->write("CONNECT " + *target + " HTTP/1.0\r\n\r\n"); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reply] { socketData(*socket, *reply); });
        connect(socket, &QTcpSocket::disconnected, this, [this, done] { socketEnded(*done); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, done] {
            // A connection that never opened reports no disconnect.
            if (socket->state() != QAbstractSocket::ConnectedState && socket->state() != QAbstractSocket::ClosingState)
                socketEnded(*done);
        });
    }
}

void TProxyAnalyzer::dispatch(const QPersistentModelIndex& row, const QString& address, const QString& port)
{
    Busy = true;
    // Clearing m_reported lets this dispatch report once.
    m_reported = false;
    Row = row;
    Address = address;
    Port = port;
    HttpDone = SslDone = TunnelDone = false;
    Body.clear();
    SslReply.clear();
    TunnelReply.clear();
    HttpFailed = TimedOut = false;
    Stopwatch.start();

    // A port that does not parse turns all three tests off; with HTTP on, that test counts as
    // failed, so the proxy ends Down.
    const std::optional<quint16> number = PortNumber(port.trimmed());
    if (m_tests.http && number && !address.trimmed().isEmpty()) {
        Http.proxyHost = address.trimmed();
        Http.proxyPort = *number;
        Http.get(m_tests.judgeUrl);
    } else {
        HttpFailed = m_tests.http;
        HttpDone = true;
    }
    if (m_tests.ssl && number)
        startConnect(SslSocket, SslDone, address.trimmed(), *number);
    else
        SslDone = true;
    if (m_tests.tunnel && number)
        startConnect(TunnelSocket, TunnelDone, address.trimmed(), *number);
    else
        TunnelDone = true;
    Timeout.start();
    // Every test may have been off or impossible: report from the event loop.
    QMetaObject::invokeMethod(this, [this] { checkDone(); }, Qt::QueuedConnection);
}

void TProxyAnalyzer::startConnect(QTcpSocket& socket, bool& done, const QString& address, quint16 port)
{
    if (address.isEmpty()) {
        done = true;
        return;
    }
    socket.abort();
    socket.connectToHost(address, port);
}

void TProxyAnalyzer::socketData(QTcpSocket& socket, ConnectReply& reply)
{
    if (reply.add(socket.readAll()))
        socket.abort();
    else if (reply.bytes().size() >= ConnectReply::kMaxBytes)
        socket.abort();
}

void TProxyAnalyzer::socketEnded(bool& done)
{
    // Ends reported after the test is over, or a second time for the same socket, are ignored, so
    // checkDone runs once per path.
    if (!Busy || done)
        return;
    done = true;
    checkDone();
}

void TProxyAnalyzer::abortTests()
{
    // The timer is stopped so it cannot later mark this test as timed out.
    Timeout.stop();
    for (QTcpSocket* socket : {&SslSocket, &TunnelSocket}) {
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    }
    // abort() reports no disconnect for a socket still connecting.
    if (!SslDone)
        socketEnded(SslDone);
    if (!TunnelDone)
        socketEnded(TunnelDone);
    Http.abort();
}

bool TProxyAnalyzer::idle() const
{
    // idle also waits for the HTTP client and both sockets to be fully closed, which Busy alone
    // does not show.
    return !Busy && Http.isIdle() && SslSocket.state() == QAbstractSocket::UnconnectedState
           && TunnelSocket.state() == QAbstractSocket::UnconnectedState;
}

ProxyTestOutcome TProxyAnalyzer::outcome() const
{
    ProxyTestOutcome o;
    o.httpTested = m_tests.http;
    // A timeout voids the HTTP result even if the whole body had already arrived.
    o.httpCompleted = m_tests.http && !HttpFailed && !TimedOut;
    o.body = Body;
    o.sslReply = SslReply.bytes();
    o.tunnelReply = TunnelReply.bytes();
    return o;
}

void TProxyAnalyzer::checkDone()
{
    // Nothing is reported while a path is open, after a report, or when the worker is not busy, so
    // the queued call from dispatch and the last path's end cannot both report.
    if (!Busy || m_reported || !(HttpDone && SslDone && TunnelDone))
        return;
    m_reported = true;
    Timeout.stop();
    Q_EMIT testsDone(this);
}

} // namespace cloakly
