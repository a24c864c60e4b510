#include "analysis/JudgePage.h"
#include "analysis/JudgeServer.h"
#include "support/ProxyFarm.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <sys/resource.h>

namespace cloakly::test {

namespace {

using Behaviour = ProxyFarm::Behaviour;

// The farm's answer to a successful CONNECT. "sizeof kEstablished - 1" drops the terminating NUL
// whenever a length is compared.
constexpr char kEstablished[] = "HTTP/1.0 200 Connection established\r\n\r\n";

// A client that keeps each read apart, so a status line written in two
// halves shows as two reads.
class Probe {
public:
    // The connection starts here and completes asynchronously, which is why send() first waits for
    // ConnectedState.
    explicit Probe(const ProxyFarm::Entry& entry)
    {
        // Each readyRead becomes its own element of reads, so a reply written in two writes with a
        // pause shows as two elements.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] {
            reads << m_socket.readAll();
            m_size += reads.last().size();
        });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { m_closed = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                         [this](QAbstractSocket::SocketError error) {
                             // Keeps only the first error, so a later one cannot hide the
                             // ConnectionRefusedError that RefusedProxyRefusesTheConnection
                             // checks.
                             if (m_error == QAbstractSocket::UnknownSocketError)
                                 m_error = error;
                         });
        m_socket.connectToHost(entry.address, entry.port);
    }

    void send(const QByteArray& bytes)
    {
        // EXPECT rather than ASSERT: a failed wait is reported, and the write is still attempted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 2000));
        m_socket.write(bytes);
    }
    bool waitForBytes(qsizetype n, int timeoutMs = 3000)
    {
        // Stops waiting early when the peer closes. The final size check then makes a close before
        // n bytes count as failure.
        return QTest::qWaitFor([&] { return m_size >= n || m_closed; }, timeoutMs) && m_size >= n;
    }
    bool waitForClose(int timeoutMs = 3000)
    {
        return QTest::qWaitFor([&] { return m_closed; }, timeoutMs);
    }
    QByteArray received() const { return reads.join(); }
    qsizetype size() const { return m_size; }
    bool closed() const { return m_closed; }
    QAbstractSocket::SocketError error() const { return m_error; }
    // Drops the socket at once without a graceful close, which is how the tests simulate a client
    // that leaves.
    void abort() { m_socket.abort(); }

    QList<QByteArray> reads;

private:
    QTcpSocket m_socket;
    qsizetype m_size = 0;
    bool m_closed = false;
    QAbstractSocket::SocketError m_error = QAbstractSocket::UnknownSocketError;
};

// The judge listens on port "0", that is, any free port, and the port actually bound is read back
// into judgePort.
class ProxyFarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        judge.address = "127.0.0.1";
        judge.ports = {QStringLiteral("0")};
        ASSERT_FALSE(judge.start().isEmpty()) << judge.lastError().toStdString();
        judgePort = judge.server().port();
    }

    // The analyzer's own lines.
    QList<QByteArray> requestLines() const
    {
        // The header lines judgeRequest sends, in order. The expected pages below are built from
        // them.
        return {"Host: 127.0.0.1:" + QByteArray::number(judgePort), "Accept: */*", "Pragma: no-cache",
                "User-Agent: Mozilla/4.0 (compatible; Cloakly)"};
    }
    QByteArray judgeRequest() const
    {
        // The absolute URL is what makes the farm count a request as a forward.
        return "GET http://127.0.0.1:" + QByteArray::number(judgePort) + "/ HTTP/1.0\r\n"
               + requestLines().join("\r\n") + "\r\n\r\n";
    }
    static QByteArray connectRequest(quint16 port)
    {
        return "CONNECT 127.0.0.1:" + QByteArray::number(port) + " HTTP/1.0\r\n\r\n";
    }

    JudgeServer judge;
    quint16 judgePort = 0;
    ProxyFarm farm;
};

// The judge's whole answer is compared, so the exact lines each proxy sent it
// (order, added lines, letter case) are checked.
TEST_F(ProxyFarmTest, ForwardingProxiesRelayTheJudgePageWithTheirOwnLines)
{
    // Describes how the lines the judge receives differ from the analyzer's own lines.
    enum class Added { Nothing, ForwardedForLast, ForwardedForFirst, LowerCaseLast };
    struct Case {
        const char* name;
        Behaviour behaviour;
        int delayMs;
        Added added;
    };
    const Case cases[] = {
        {"anonymous", Behaviour::Anonymous, 0, Added::Nothing},
        {"forwarded for, last", Behaviour::ForwardedForLast, 0, Added::ForwardedForLast},
        {"forwarded for, first", Behaviour::ForwardedForFirst, 0, Added::ForwardedForFirst},
        {"lower case", Behaviour::LowerCaseHeaders, 0, Added::LowerCaseLast},
        {"delayed", Behaviour::Delayed, 300, Added::Nothing},
        {"refuses only CONNECT", Behaviour::ConnectRefused, 0, Added::Nothing},
        {"splits only CONNECT", Behaviour::ConnectSplit200, 0, Added::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every forwarding behaviour is expected to add "Connection: close" after the analyzer's
        // lines.
        QList<QByteArray> lines = requestLines() << "Connection: close";
        const QByteArray forwardedFor = "X-Forwarded-For: 127.0.0.1";
        switch (c.added) {
        case Added::Nothing:
            break;
        case Added::ForwardedForLast:
            lines << forwardedFor;
            break;
        case Added::ForwardedForFirst:
            lines.prepend(forwardedFor);
            break;
        case Added::LowerCaseLast:
            lines << forwardedFor;
            for (QByteArray& line : lines)
                line = line.left(line.indexOf(':')).toLower() + line.mid(line.indexOf(':'));
            break;
        }
        // All cases share one farm, so the newest proxy is at index size() - 1 for the counters
        // check.
        const ProxyFarm::Entry entry = farm.add(c.behaviour, c.delayMs);
        ASSERT_NE(entry.port, 0);
        QElapsedTimer clock;
        clock.start();
        Probe client(entry);
        client.send(judgeRequest());
        ASSERT_TRUE(client.waitForClose());
        EXPECT_EQ(client.received(), JudgePage("HTTP/1.0", lines));
        // The clock starts before the probe connects, so a 300 ms delay must appear in the elapsed
        // time.
        EXPECT_GE(clock.elapsed(), c.delayMs);
        EXPECT_EQ(farm.counters(farm.size() - 1).forwards, 1);
    }
}

TEST_F(ProxyFarmTest, TunnelsReachTheGreetingTargetUnlessRefused)
{
    const QByteArray greeting = ProxyFarm::kTunnelGreeting;
    Probe anonymous(farm.add(Behaviour::Anonymous));
    Probe refusing(farm.add(Behaviour::ConnectRefused));
    Probe splitting(farm.add(Behaviour::ConnectSplit200));
    // All three requests are sent before any wait, so the three tunnels are handled at the same
    // time.
    for (Probe* probe : {&anonymous, &refusing, &splitting})
        probe->send(connectRequest(farm.tunnelTargetPort()));

    // The greeting after the established line can only come from the tunnel target, so this proves
    // the relay works.
    EXPECT_TRUE(anonymous.waitForBytes(qsizetype(sizeof kEstablished - 1) + greeting.size()));
    EXPECT_EQ(anonymous.received(), kEstablished + greeting);

    EXPECT_TRUE(refusing.waitForClose());
    EXPECT_EQ(refusing.received(), "HTTP/1.0 403 Forbidden\r\n\r\n");

    EXPECT_TRUE(splitting.waitForBytes(qsizetype(sizeof kEstablished - 1) + greeting.size()));
    EXPECT_EQ(splitting.received(), kEstablished + greeting);
    ASSERT_GE(splitting.reads.size(), 2);
    // The split falls after "HTTP/1.0 2". This depends on splitPauseMs being long enough for the
    // probe to read the halves apart.
    EXPECT_EQ(splitting.reads.first(), "HTTP/1.0 2");

    // A tunnel stays open after the greeting has been relayed.
    EXPECT_FALSE(anonymous.closed());
    EXPECT_FALSE(splitting.closed());
    // The count includes the refused CONNECT, since tunnels counts CONNECT requests rather than
    // successful ones.
    EXPECT_EQ(farm.totals().tunnels, 3);
}

TEST_F(ProxyFarmTest, TargetsOffLoopbackAreNeverContacted)
{
    Probe byName(farm.add(Behaviour::Anonymous));
    // A target given by host name, whether in a forward or in a CONNECT, is answered with 502 and
    // counted as a refused target.
    byName.send("GET http://judge.invalid/ HTTP/1.0\r\nHost: judge.invalid\r\n\r\n");
    Probe tunnel(farm.add(Behaviour::Anonymous));
    tunnel.send("CONNECT judge.invalid:443 HTTP/1.0\r\n\r\n");
    for (Probe* probe : {&byName, &tunnel}) {
        EXPECT_TRUE(probe->waitForClose());
        EXPECT_EQ(probe->received(), "HTTP/1.0 502 Bad Gateway\r\n\r\n");
    }
    EXPECT_EQ(farm.totals().refusedTargets, 2);
}

// What should stay quiet is watched together for one short while.
TEST_F(ProxyFarmTest, StallingProxiesAndTheSslTargetStayOpenAndQuiet)
{
    Probe silent(farm.add(Behaviour::Silent));
    Probe stalling(farm.add(Behaviour::MarkerThenStall));
    Probe ssl(farm.add(Behaviour::Anonymous));
    silent.send(judgeRequest());
    stalling.send(judgeRequest());
    ssl.send(connectRequest(farm.sslTargetPort()));

    const QByteArray stallHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n";
    EXPECT_TRUE(stalling.waitForBytes(stallHead.size() + qsizetype(sizeof kJudgeMarker - 1)));
    EXPECT_TRUE(ssl.waitForBytes(qsizetype(sizeof kEstablished - 1)));
    // The wait must time out: any one of these signs of output or closing within 300 ms fails the
    // test.
    EXPECT_FALSE(QTest::qWaitFor([&] {
        return silent.size() > 0 || silent.closed() || stalling.size() > stallHead.size() + 24 || stalling.closed()
               || ssl.size() > qsizetype(sizeof kEstablished - 1) || ssl.closed();
    }, 300));
    EXPECT_EQ(silent.received(), "");
    EXPECT_EQ(stalling.received(), stallHead + kJudgeMarker);
    EXPECT_EQ(ssl.received(), kEstablished);
}

TEST_F(ProxyFarmTest, RefusedProxyRefusesTheConnection)
{
    const ProxyFarm::Entry entry = farm.add(Behaviour::Refused);
    ASSERT_NE(entry.port, 0);
    Probe client(entry);
    // The proxy's port is bound but not listening, so the refusal shows up as a socket error
    // rather than as a close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.error() != QAbstractSocket::UnknownSocketError; }, 2000));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(ProxyFarmTest, BrokenAnswersAndClientsThatLeaveEarly)
{
    Probe garbage(farm.add(Behaviour::Garbage));
    Probe badStatus(farm.add(Behaviour::BadStatus));
    Probe endlessHeader(farm.add(Behaviour::EndlessHeader));
    Probe endlessBody(farm.add(Behaviour::EndlessBody));
    for (Probe* probe : {&garbage, &badStatus, &endlessHeader, &endlessBody})
        probe->send(judgeRequest());

    EXPECT_TRUE(garbage.waitForClose());
    // Garbage sends exactly 4096 bytes before it closes.
    EXPECT_EQ(garbage.size(), 4096);
    EXPECT_FALSE(garbage.received().startsWith("HTTP/"));

    EXPECT_TRUE(badStatus.waitForClose());
    EXPECT_EQ(badStatus.received(), "HTTP/1.1 2000 OK\r\n\r\n");

    // A megabyte each, and still going.
    constexpr qsizetype kMiB = 1024 * 1024;
    // ASSERT, so the aborts below always act on streams that are still running.
    ASSERT_TRUE(endlessHeader.waitForBytes(kMiB));
    EXPECT_TRUE(endlessHeader.received().startsWith("HTTP/1.0 200 OK\r\nX-Filler: "));
    EXPECT_FALSE(endlessHeader.received().contains("\r\n\r\n"));
    ASSERT_TRUE(endlessBody.waitForBytes(kMiB));
    EXPECT_TRUE(endlessBody.received().startsWith("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nxxx"));
    EXPECT_FALSE(endlessBody.received().contains(kJudgeMarker));
    EXPECT_FALSE(endlessHeader.closed() || endlessBody.closed());

    // Clients gone mid-stream, before a delay ends, while connecting through
    // a tunnel and during a relay: the farm lets go of every connection.
    Probe delayed(farm.add(Behaviour::Delayed, 200));
    Probe silent(farm.add(Behaviour::Silent));
    Probe tunnel(farm.add(Behaviour::Anonymous));
    delayed.send(judgeRequest());
    silent.send(judgeRequest());
    tunnel.send(connectRequest(farm.tunnelTargetPort()));
    ASSERT_TRUE(tunnel.waitForBytes(qsizetype(sizeof kEstablished - 1)));
    for (Probe* probe : {&endlessHeader, &endlessBody, &delayed, &silent, &tunnel})
        probe->abort();
    // The tunnel probe also holds a target connection on the farm's side, so reaching 0 shows that
    // the target connection is released as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return farm.openConnections() == 0; }, 2000)) << farm.openConnections();
}

TEST(ProxyFarmScaleTest, AThousandProxiesInOneFarm)
{
    ProxyFarm farm;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Constructing the farm is expected to have raised the soft descriptor limit to the hard
    // limit.
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);

    QSet<QByteArray> endpoints;
    for (int i = 0; i < 1000; ++i) {
        // Every tenth proxy (indices 9, 19, ..., 999) is Refused, so index 998 is the last one
        // that listens.
        const ProxyFarm::Entry entry = farm.add(i % 10 == 9 ? Behaviour::Refused : Behaviour::Anonymous);
        ASSERT_NE(entry.port, 0) << i;
        endpoints.insert(entry.hostPort());
    }
    EXPECT_EQ(endpoints.size(), 1000);
    EXPECT_EQ(farm.entries().size(), 1000);

    // The last one that listens still relays.
    JudgeServer judge;
    judge.address = "127.0.0.1";
    judge.ports = {QStringLiteral("0")};
    const QString judgePort = judge.start();
    ASSERT_FALSE(judgePort.isEmpty()) << judge.lastError().toStdString();
    Probe client(farm.entries().at(998));
    // A bare request with no header lines, which is still enough to get the judge marker back.
    client.send("GET http://127.0.0.1:" + judgePort.toLatin1() + "/ HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(client.waitForClose());
    EXPECT_TRUE(client.received().contains(kJudgeMarker));
    EXPECT_EQ(farm.counters(998).connections, 1);
    // Only the one probe connected anywhere in the farm, so the totals equal the counters of proxy
    // 998.
    EXPECT_EQ(farm.totals().connections, 1);
}

TEST(ProxyFarmNamesTest, NamesOfTheProgramsProxyList)
{
    // Delayed is left out here because its name carries digits; it is checked separately below.
    for (const Behaviour behaviour : {Behaviour::Anonymous, Behaviour::ForwardedForLast, Behaviour::ForwardedForFirst,
                                      Behaviour::LowerCaseHeaders, Behaviour::Refused, Behaviour::Silent,
                                      Behaviour::MarkerThenStall, Behaviour::EndlessBody, Behaviour::ConnectRefused,
                                      Behaviour::ConnectSplit200, Behaviour::Garbage, Behaviour::EndlessHeader,
                                      Behaviour::BadStatus}) {
        const QByteArray name = ProxyFarm::behaviourName(behaviour);
        SCOPED_TRACE(name.toStdString());
        const auto named = ProxyFarm::behaviourFromName(name);
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(named->behaviour, behaviour);
        EXPECT_FALSE(named->delayMs.has_value());
    }
    EXPECT_EQ(ProxyFarm::behaviourName(Behaviour::Delayed, 12000), "delayed12000");
    const auto delayed = ProxyFarm::behaviourFromName("delayed12000");
    ASSERT_TRUE(delayed.has_value());
    EXPECT_EQ(delayed->behaviour, Behaviour::Delayed);
    EXPECT_EQ(delayed->delayMs, 12000);
    EXPECT_FALSE(ProxyFarm::behaviourFromName("delayed").value().delayMs.has_value());
    // These are rejected: a negative delay, trailing non-digits, the enum's own capitalised
    // spelling, an empty name and an unknown name.
    for (const char* bad : {"delayed-5", "delayed1x", "Anonymous", "", "transparent"})
        EXPECT_FALSE(ProxyFarm::behaviourFromName(bad).has_value()) << bad;
}

} // namespace

} // namespace cloakly::test
