#pragma once

#include "analysis/ProxyVerdict.h"
#include "net/HttpClient.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QTcpSocket>
#include <QTimer>

namespace cloakly {

class Clock;

// One worker of an analysis run: tests one proxy at a time with up to three
// tests at once (a judge page fetched through it, and CONNECT to the SSL and
// the tunnelling targets), bounded by one time limit. Sockets and client are
// reused from proxy to proxy.
class TProxyAnalyzer : public QObject {
    Q_OBJECT
public:
    // What a run asks of every proxy.
    struct Tests {
        bool http = true;
        bool ssl = true;
        bool tunnel = true;
        QString judgeUrl;
        QByteArray sslTarget;     // "host:port"
        QByteArray tunnelTarget;  // "host:port"
        int timeoutMs = 20000;
    };

    // The judge page read through a proxy, at most; a larger one is a failure.
    static constexpr qint64 kMaxBodyBytes = 256 * 1024;

    TProxyAnalyzer(const Tests& tests, const Clock& clock, QObject* parent = nullptr);

    HttpClient Http;
    QTcpSocket SslSocket;
    QTcpSocket TunnelSocket;
    bool HttpDone = false;
    bool SslDone = false;
    bool TunnelDone = false;
    QTimer Timeout;
    bool TimedOut = false;
    bool HttpFailed = false;
    bool Busy = false;
    QByteArray Body;
    ConnectReply SslReply;
    ConnectReply TunnelReply;
    // The row under test, and the Address and Port it was dispatched with.
    QPersistentModelIndex Row;
    QString Address;
    QString Port;
    AnalyzerStopwatch Stopwatch;

    // Starts the tests of one proxy; testsDone follows from the event loop.
    void dispatch(const QPersistentModelIndex& row, const QString& address, const QString& port);
    // Ends every test now (their completions still arrive).
    void abortTests();
    bool idle() const;
    ProxyTestOutcome outcome() const;

Q_SIGNALS:
    // All three tests have ended.
    void testsDone(cloakly::TProxyAnalyzer* worker);

private:
    void startConnect(QTcpSocket& socket, bool& done, const QString& address, quint16 port);
    void socketData(QTcpSocket& socket, ConnectReply& reply);
    void socketEnded(bool& done);
    void checkDone();

    Tests m_tests;
    bool m_reported = true;
};

} // namespace cloakly
