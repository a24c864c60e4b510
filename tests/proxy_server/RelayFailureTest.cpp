// Requests the engine cannot relay are answered by the engine itself.
#include "net/TcpListener.h"
#include "proxy_server/LocalProxyRegistry.h"
#include "proxy_server/RelayFailure.h"
#include "proxy_server/TCKHttpProxy.h"
#include "support/OriginServer.h"
#include "support/ScriptedResolver.h"
#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::scriptedResolver;
using cloakly::test::splitResponse;
using cloakly::test::TestClient;

namespace {

// Counts the entries of /proc/self/fd, one per open descriptor, on Linux only. The tests compare
// counts taken before and after to see that no sockets were left open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A loopback port nothing listens on.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port. The probe closes when the function
    // returns, so the port it got is left with no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Status code of an answer, 0 when there is none.
int statusOf(const QByteArray& answer)
{
    // "HTTP/1.1 " is 9 bytes, so bytes 9 to 11 hold the code; "HTTP/1.1 502 Bad Gateway" gives
    // 502.
    return answer.startsWith("HTTP/") ? answer.mid(9, 3).toInt() : 0;
}

class RelayFailureTest : public ::testing::Test {
protected:
    // Port 0 makes the engine listen on a port the system picks, read back from its socket server.
    // Start reports success with an empty string. Background exceptions are counted so that tests
    // can require none.
    void SetUp() override
    {
        engine.setRegistryFolder(registry.path());
        engine.setResolver(scriptedResolver());
        engine.setPort(0);
        ASSERT_EQ(engine.Start(), QString());
        port = engine.SocketServer()->localPort();
        engine.OnBgException = [this](auto&, auto&, bool&) { ++exceptions; };
    }

    // Each call opens a fresh connection, sends the raw request and returns what arrived before
    // the close, waiting at most timeoutMs.
    QByteArray ask(const QByteArray& request, int timeoutMs = 10000)
    {
        TestClient client(port);
        client.send(request);
        return client.waitForClose(timeoutMs);
    }

    QTemporaryDir registry;
    TCKHttpProxy engine;
    quint16 port = 0;
    int exceptions = 0;
};

TEST_F(RelayFailureTest, EveryUnrelayableRequestGetsAPageSayingWhy)
{
    OriginServer silent;  // accepts and closes without a byte
    OriginServer::Reply nothing;
    silent.setDefaultReply(nothing);
    const QByteArray refused = "127.0.0.1:" + QByteArray::number(closedPort());
    const struct {
        const char* name;
        QByteArray request;
        int status;
        QByteArray says;
    } cases[] = {
        {"no host", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "local proxy"},
        {"does not resolve", "GET http://nothing.invalid/ HTTP/1.1\r\n\r\n", 502, "could not resolve nothing.invalid"},
        {"refused", "GET http://" + refused + "/ HTTP/1.0\r\n\r\n", 502, "Connection refused"},
        {"closes before answering", "GET http://" + silent.hostPort() + "/ HTTP/1.1\r\n\r\n", 502,
         "without sending an answer"},
        {"NUL in the name", QByteArray("GET http://a") + '\0' + "b.example/ HTTP/1.1\r\n\r\n", 400, "not a valid host"},
        {"300-byte label", "GET http://" + QByteArray(300, 'a') + ".example/ HTTP/1.1\r\n\r\n", 400, "not a valid host"},
        {"empty label", "GET http://a..example/ HTTP/1.1\r\n\r\n", 400, "not a valid host"},
        {"markup in the name", "GET http://<b>x/ HTTP/1.1\r\n\r\n", 400, "&lt;b&gt;x"},
        {"IPv6 literal", "GET http://[::1]:" + refused.mid(10) + "/ HTTP/1.1\r\n\r\n", 502, "Connection refused"},
        {"port 0", "GET http://127.0.0.1:0/ HTTP/1.1\r\n\r\n", 400, "port"},
        {"port 70000", "GET http://127.0.0.1:70000/ HTTP/1.1\r\n\r\n", 400, "port"},
        {"to the proxy itself", "GET http://127.0.0.1:" + QByteArray::number(port) + "/ HTTP/1.1\r\n\r\n", 508,
         "leads back"},
    };
    // Every row must be answered well inside the 10 s timeout of ask, with a full page that names
    // the cause. The "to the proxy itself" row uses the port the fixture got in SetUp.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        const QByteArray answer = ask(c.request);
        EXPECT_EQ(statusOf(answer), c.status) << answer.left(200).toStdString();
        EXPECT_LT(timer.elapsed(), 5000);
        const auto [head, body] = splitResponse(answer);
        // The answer carries the request's version and the page's exact length.
        EXPECT_TRUE(head.startsWith(c.request.contains("HTTP/1.0") ? "HTTP/1.0 " : "HTTP/1.1 "));
        EXPECT_TRUE(head.contains("\r\nContent-Type: text/html\r\n"));
        EXPECT_TRUE(head.contains("\r\nConnection: close\r\n"));
        EXPECT_TRUE(head.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")));
        EXPECT_TRUE(body.contains(c.says)) << body.toStdString();
    }
    // None of these failures may reach the background exception hook.
    EXPECT_EQ(exceptions, 0);

    // A trailing dot is a name like any other.
    engine.setResolver(scriptedResolver({{"localhost.", {QHostAddress(QHostAddress::LocalHost)}}}));
    const QByteArray dotted = ask("GET http://localhost.:" + refused.mid(10) + "/ HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(dotted.contains("Connection refused")) << dotted.toStdString();
}

TEST_F(RelayFailureTest, TunnelsGetTheStatusLineAlone)
{
    const QByteArray refused = "127.0.0.1:" + QByteArray::number(closedPort());
    // The refused tunnel is compared byte for byte: only a status line, a zero length and no page.
    EXPECT_EQ(ask("CONNECT " + refused + " HTTP/1.1\r\nHost: " + refused + "\r\n\r\n"),
              "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    // Through a next hop that is down the browser learns it from the hop's side.
    engine.setNextHopProxy(refused);
    EXPECT_EQ(statusOf(ask("CONNECT example.com:443 HTTP/1.1\r\n\r\n")), 502);
    // With the next hop down, a tunnel and a plain request are both answered 502, and the page
    // names the hop as the proxy.
    const QByteArray page = ask("GET http://example.com/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(page), 502);
    EXPECT_TRUE(page.contains(QByteArray("the proxy " + refused)));
}

TEST_F(RelayFailureTest, ServerThatNeverAcceptsIsAnswered504)
{
    // A listener whose backlog is full drops further connection attempts, as a
    // host that never answers SYN does.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binds an ephemeral loopback port with a backlog of 0 and fills it with three connections.
    // Their results are ignored; only the full queue matters.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 full = ntohs(addr.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, full);
        (void)fillers.back()->waitForConnected(300);
    }

    // With a 500 ms connect timeout, the engine gives up on the unanswered attempt and answers
    // 504.
    engine.setConnectTimeoutMs(500);
    const QByteArray answer = ask("GET http://127.0.0.1:" + QByteArray::number(full) + "/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 504) << answer.toStdString();
    ::close(fd);
}

TEST_F(RelayFailureTest, NextHopThatIsThisEngineEndsAtOnce)
{
    // Counting descriptors first lets the end check that the looping requests left no sockets
    // open.
    const int before = openDescriptors();
    int disconnects = 0;
    engine.OnRemoteDisconnect = [&](auto&, auto&) { ++disconnects; };
    for (const QByteArray& hop : {QByteArray("127.0.0.1"), QByteArray("localhost"), QByteArray("0.0.0.0")}) {
        SCOPED_TRACE(hop.toStdString());
        engine.setNextHopProxy(hop + ':' + QByteArray::number(port));
        const QByteArray answer = ask("GET http://example.com/ HTTP/1.1\r\n\r\n");
        EXPECT_EQ(statusOf(answer), 508) << answer.toStdString();
    }
    EXPECT_EQ(disconnects, 3);  // the relay policy's "looking Down" warning still has its event
    // Connections may still be closing after the answers, so the test waits up to 2 s for the
    // client count to reach zero before comparing descriptors.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.ClientCount() == 0; }, 2000));
    EXPECT_LE(openDescriptors(), before);
}

TEST_F(RelayFailureTest, TwoEnginesForwardingToEachOtherEnd)
{
    // A second engine using the same registry folder as the fixture's engine. The two are then
    // chained: engine to other, and other back to engine through localhost.
    TCKHttpProxy other;
    other.setRegistryFolder(registry.path());
    other.setResolver(scriptedResolver());
    other.setPort(0);
    ASSERT_EQ(other.Start(), QString());
    const quint16 otherPort = other.SocketServer()->localPort();
    engine.setNextHopProxy("127.0.0.1:" + QByteArray::number(otherPort));
    other.setNextHopProxy("localhost:" + QByteArray::number(port));

    const int before = openDescriptors();
    const QByteArray answer = ask("GET http://example.com/ HTTP/1.1\r\n\r\n");
    // A request entering at either end of the loop comes back as 508 instead of circling.
    EXPECT_EQ(statusOf(answer), 508) << answer.toStdString();
    TestClient toOther(otherPort);
    toOther.send("GET http://example.com/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(statusOf(toOther.waitForClose()), 508);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.ClientCount() + other.ClientCount() == 0; }, 2000));
    EXPECT_LE(openDescriptors(), before);

    // A chain that leaves the two goes on as before.
    OriginServer origin;
    OriginServer::Reply ok;
    ok.blocks = {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nrelayed"};
    origin.setDefaultReply(ok);
    // Pointing the second engine at the origin breaks the loop, so engine, other and origin relay
    // in turn and the body arrives.
    other.setNextHopProxy(origin.hostPort());
    EXPECT_TRUE(ask("GET http://example.com/ HTTP/1.1\r\n\r\n").endsWith("relayed"));
}

TEST_F(RelayFailureTest, FloodOfNoHostRequestsIsAnsweredQuietly)
{
    // 1000 requests go out in 20 batches of 50. Each batch is fully answered before the next
    // opens, so at most 50 connections are open at once.
    constexpr int kRequests = 1000;
    constexpr int kAtOnce = 50;
    int answered = 0;
    for (int sent = 0; sent < kRequests; sent += kAtOnce) {
        std::vector<std::unique_ptr<TestClient>> batch;
        for (int i = 0; i < kAtOnce; ++i) {
            batch.push_back(std::make_unique<TestClient>(port));
            batch.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }
        // A bool adds as 0 or 1, so this counts the answers whose status is 400.
        for (auto& c : batch)
            answered += statusOf(c->waitForClose()) == 400;
    }
    EXPECT_EQ(answered, kRequests);
    EXPECT_EQ(exceptions, 0);
}

TEST(LocalProxyRegistry, KeepsOutOfAFolderOthersCanReach)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // Owner and others get read, write and search rights on this folder, while the group gets
    // none.
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther);
    LocalProxyRegistry::Record own;
    own.listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    own.listenPort = 18081;
    LocalProxyRegistry open(shared);
    // Publishing into a folder that others can write leaves no file there.
    open.publish(own);
    EXPECT_TRUE(QDir(shared).entryList(QDir::Files).isEmpty());

    const QString mine = dir.filePath(QStringLiteral("mine"));
    // This folder does not exist yet. After publishing, it holds exactly one record file.
    LocalProxyRegistry first(mine);
    first.publish(own);
    EXPECT_EQ(QDir(mine).entryList(QDir::Files).size(), 1);
    // The record was published for the any address, yet loopback on the same port is recognised as
    // leading back.
    EXPECT_TRUE(first.leadsBack(QHostAddress(QHostAddress::LocalHost), 18081));
}

TEST(RelayFailureAnswer, VersionAndShape)
{
    // The second argument is the version word that goes into the status line, checked here for
    // 1.0.
    EXPECT_TRUE(RelayFailureAnswer(RelayFailure::TimedOut, "1.0", "h", {}, false).startsWith("HTTP/1.0 504 Gateway Timeout\r\n"));
    // A version word with only its digits checked still gives a well-formed status line.
    EXPECT_TRUE(RelayFailureAnswer(RelayFailure::Loop, "1x1", "h", {}, false).startsWith("HTTP/1.1 508 Loop Detected\r\n"));
    // A 100000-byte third argument must not be echoed whole; the answer stays under 2000 bytes.
    const QByteArray huge = RelayFailureAnswer(RelayFailure::BadHost, "1.1", QByteArray(100000, 'a'), {}, false);
    EXPECT_LT(huge.size(), 2000);
}

} // namespace
