#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTcpServer;

namespace cloakly::test {

// Many loopback HTTP proxies in one process, each scripted to behave well or
// badly, for the proxy analyzer's tests (same event loop) and benchmarks (the
// proxy_farm program). Each proxy is one listening socket on 127.0.0.x; all
// connections are driven by the event loop, without threads.
//
// Forwarding proxies only ever connect to loopback targets: a request for any
// other host is answered "502 Bad Gateway" and counted, so a farm pointed at a
// judge outside this machine sends nothing off it.
class ProxyFarm : public QObject {
    Q_OBJECT
public:
    // A behaviour that names only GET handles CONNECT as Anonymous does.
    enum class Behaviour {
        Anonymous,          // forwards GET (origin form, "Connection: close") and CONNECT
        ForwardedForLast,   // Anonymous plus "X-Forwarded-For: <client>" as the last line
        ForwardedForFirst,  // ... as the first line
        LowerCaseHeaders,   // ForwardedForLast with every header name in lower case
        Refused,            // port bound but not listening: connections are refused
        Silent,             // accepts, reads, never answers, never closes
        Delayed,            // Anonymous, acting only delayMs after the accept
        MarkerThenStall,    // GET: 200 with a large Content-Length, the judge marker, then nothing
        EndlessBody,        // GET: a header, then filler body bytes for ever (no marker)
        ConnectRefused,     // Anonymous for GET, "403 Forbidden" for CONNECT
        ConnectSplit200,    // Anonymous, the CONNECT status line in two writes with a pause
        Garbage,            // any request: random bytes, then closes
        EndlessHeader,      // any request: a 200 status line, then header lines for ever
        BadStatus,          // any request: "HTTP/1.1 2000 OK" and an empty header, then closes
    };

    struct Entry {
        QString address;  // "127.0.0.1", "127.0.0.2", ...
        quint16 port = 0;  // 0: the proxy could not be created
        Behaviour behaviour = Behaviour::Anonymous;
        int delayMs = 0;  // any behaviour but Refused waits this long after each accept
        QByteArray hostPort() const;  // "127.0.0.1:41234"
    };

    struct Counters {
        int connections = 0;      // accepted
        int forwards = 0;         // requests with an absolute URL
        int tunnels = 0;          // CONNECT requests
        int refusedTargets = 0;   // targets off loopback, or not a host and port
        Counters& operator+=(const Counters& other);
    };

    // A behaviour named in the program's proxy list: "anonymous", "delayed200".
    struct Named {
        Behaviour behaviour;
        std::optional<int> delayMs;  // the digits after "delayed", when given
    };

    explicit ProxyFarm(QObject* parent = nullptr);
    ~ProxyFarm() override;

    // Starts one proxy. Its address is 127.0.0.1 until that address has no free
    // port left, then 127.0.0.2 and on. The entry's port is 0 when none is free.
    Entry add(Behaviour behaviour, int delayMs = 0);
    // The proxies added from now on listen on the next loopback address (for
    // lists that keep one proxy per address).
    void useNextAddress();
    QList<Entry> entries() const;
    int size() const { return int(m_proxies.size()); }

    // The CONNECT targets on 127.0.0.1: one that never says anything (an SSL
    // server waiting for a client hello) and one that greets like an IRC server.
    quint16 sslTargetPort() const;
    quint16 tunnelTargetPort() const;
    static constexpr char kTunnelGreeting[] = ":irc.farm NOTICE * :*** Looking up your hostname...\r\n";

    Counters counters(int index) const;
    Counters totals() const;
    // Client and target connections open now (the targets' own not included).
    int openConnections() const { return m_open; }

    // The pause between the two halves of ConnectSplit200's status line; long
    // enough that a client on the same event loop reads the halves apart.
    int splitPauseMs = 100;

    static QByteArray behaviourName(Behaviour behaviour, int delayMs = 0);
    static std::optional<Named> behaviourFromName(QByteArrayView name);

    // Lifts this process's open-file limit to its hard limit (done once by the
    // first farm: a thousand proxies under test hold several thousand
    // descriptors). Returns the limit in force.
    static long raiseFileLimit();

private:
    struct Proxy;
    void onNewConnection(Proxy& proxy);

    std::vector<std::unique_ptr<Proxy>> m_proxies;
    quint32 m_address;  // the loopback address new proxies try first
    std::unique_ptr<QTcpServer> m_sslTarget;
    std::unique_ptr<QTcpServer> m_tunnelTarget;
    int m_open = 0;
};

} // namespace cloakly::test
