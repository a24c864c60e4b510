/*
 * Tests the relay policy that sits on the proxy engine's request-header step. It covers rotation
 * through favourite proxies, the hot key, direct versus remote connection, capability warnings,
 * refused clients, port checks and the connection monitor. The fixture builds a real engine, proxy
 * list, monitor and clock and hands them to the policy, then replaces the policy's callbacks with
 * lambdas that record pop-ups or return test data. Most tests call the engine's header callback
 * through the request helper, so they count requests without any socket; only the refused-client
 * and monitor tests go through a listening port.
 */
#include "net/TcpListener.h"
#include "platform/Clock.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/TCKHttpProxy.h"
#include "proxy_server/TProxyClient.h"
#include "support/OriginServer.h"
#include "support/TestClient.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::TestClient;

namespace {

class RelayPolicyTest : public ::testing::Test {
protected:
    RelayPolicyTest()
        : policy(engine, proxies, monitor, clock)
    {
        // Each pop-up is recorded as "text|milliseconds", so tests compare both the message and
        // how long it shows, e.g. "Proxy Changed!|2000".
        policy.showPopup = [this](const QString& text, int ms) { popups << QStringLiteral("%1|%2").arg(text).arg(ms); };
        // The lambda reads the member on every call, so a test can set or change favourites after
        // construction and the policy sees the new list.
        policy.favoriteLines = [this] { return favourites; };
    }

    // Runs the request-header step as the engine does for one request.
    QByteArray request(TProxyClient& client, const QByteArray& header = "GET http://h.example/ HTTP/1.1\r\n")
    {
        QByteArray url = header.split(' ').value(1), h = header, host = "h.example", hdrHost = "h.example", rc;
        bool ignore = false;
        // rc receives the reply text the header step produces, and the helper returns it.
        engine.OnClientHeaderAvailable(engine, client, url, h, host, hdrHost, ignore, rc);
        return rc;
    }

    TCKHttpProxy engine;
    ProxyListModel proxies;
    ProxyMonitorModel monitor;
    SystemClock clock;
    // Declared after the engine, list, monitor and clock because the constructor passes those to
    // it, and members are built in declaration order.
    RelayPolicy policy;
    QStringList popups;
    QStringList favourites;
};

TEST_F(RelayPolicyTest, RotatesThroughTheFavouritesInOrder)
{
    // Favourites are "address:port,host,country" lines; the second has host "Unknown!" and a blank
    // country, which is why its display text later shows only the address.
    favourites = {"10.0.0.1:8080,one.example.de,Germany", "10.0.0.2:3128,Unknown!, ", "10.0.0.3:80,three.example,"};
    policy.rotateProxy = [] { return true; };
    // With a count of 10 the hop is read after requests 10, 20, 30 and 40, giving the first,
    // second and third favourites and then wrapping back to the first.
    policy.proxyCount = [] { return 10; };
    // This selected proxy is not a favourite; the expected hops show rotation replaces it.
    policy.SelectedProxy = "10.9.9.9:1";
    policy.miUseRemoteProxyClick();
    TProxyClient client;
    QStringList hops;
    for (int i = 1; i <= 40; ++i) {
        request(client);
        if (i % 10 == 0)
            hops << policy.ActiveNextHop;
    }
    EXPECT_EQ(hops, QStringList({"10.0.0.1:8080", "10.0.0.2:3128", "10.0.0.3:80", "10.0.0.1:8080"}));
    // The engine's next hop follows the policy's active hop after the last switch.
    EXPECT_EQ(QString::fromLatin1(engine.NextHopProxy()), "10.0.0.1:8080");
    EXPECT_EQ(policy.displayText(), "[ 10.0.0.1:8080 ] - [ one.example.de ] - [ Germany ]");

    // While direct the counter runs on without switching; going remote switches at once.
    policy.miDoNotUseRemoteProxyClick();
    // Twelve more requests run while direct, so the counter keeps rising with no hop set; after
    // going remote, the next request leaves the second favourite active.
    for (int i = 0; i < 12; ++i)
        request(client);
    EXPECT_EQ(policy.ActiveNextHop, "");
    policy.miUseRemoteProxyClick();
    request(client);
    EXPECT_EQ(policy.ActiveNextHop, "10.0.0.2:3128");
    EXPECT_EQ(policy.displayText(), "[ 10.0.0.2:3128 ]");
}

TEST_F(RelayPolicyTest, HotKeyTakesTheNextFavouriteOrNothing)
{
    policy.ProxyChangerHotKeyPressed();  // no favourites: nothing changes, no pop-up
    EXPECT_TRUE(popups.isEmpty());
    EXPECT_EQ(policy.ActiveNextHop, "");
    favourites = {"10.0.0.1:8080,a.example,"};
    policy.ProxyChangerHotKeyPressed();
    EXPECT_EQ(policy.ActiveNextHop, "10.0.0.1:8080");
    EXPECT_EQ(popups, QStringList({"Proxy Changed!|2000"}));
    EXPECT_TRUE(policy.DirectConnection);  // the connection type is not changed
}

TEST_F(RelayPolicyTest, UseRemoteProxyWithNothingSelectedStaysDirect)
{
    // Going remote with no hop set clears DirectConnection, yet the display still reads direct and
    // the engine gets no next hop.
    policy.miUseRemoteProxyClick();
    EXPECT_FALSE(policy.DirectConnection);
    EXPECT_EQ(policy.displayText(), "[ Direct Connection ]");
    EXPECT_TRUE(engine.NextHopProxy().isEmpty());
}

TEST_F(RelayPolicyTest, WarnsWhenTheProxyLacksACapability)
{
    ProxyRecord record;
    record.Address = "10.0.0.7";
    record.Port = "3128";
    // Features lists Tunneling but not SSL, so the CONNECT to port 443 warns about SSL; after
    // column 2 becomes "Anonymous, SSL", the CONNECT to 8443 warns about tunneling and the plain
    // GET warns about nothing.
    record.Features = "Anonymous, Tunneling";
    proxies.append(record);
    // The hop names the appended record's address and port.
    policy.SetNextHop("10.0.0.7:3128", "Unknown!");
    policy.miUseRemoteProxyClick();
    TProxyClient client;
    request(client, "CONNECT secure.example:443 HTTP/1.1\r\n");
    proxies.setField(0, 2, "Anonymous, SSL");
    request(client, "CONNECT irc.example:8443 HTTP/1.1\r\n");
    request(client, "GET http://plain.example/ HTTP/1.1\r\n");
    EXPECT_EQ(popups, QStringList({"The Proxy you are using does not support SSL Connections! Please choose SSL labeled "
                                   "proxy!|10000",
                                   "The Proxy you are using does not support HTTP Tunneling! Please choose Tunneling "
                                   "labeled proxy!|10000"}));
}

TEST_F(RelayPolicyTest, RefusedClientsGetTheBlockedPageAndStillCount)
{
    // Every client is refused, and the browser's whole reply before the close is the blocked page.
    policy.isAccessDenied = [](const QHostAddress&) { return true; };
    policy.blockedPage = [] { return QByteArray("blocked"); };
    QStringList history;
    policy.addHistoryEntry = [&](const QString& client, const QString& url) { history << client + " " + url; };
    bool modifiersRan = false;
    // A generic lambda with five auto& parameters accepts whatever the policy passes; it only
    // records that it ran.
    policy.applyRequestModifiers = [&](auto&, auto&, auto&, auto&, auto&) { modifiersRan = true; };

    // Port 0 lets the system choose a free port, read back through SocketServer().
    engine.setPort(0);
    engine.setClientClass([] { return new TProxyClient; });
    ASSERT_EQ(engine.Start(), QString());
    TestClient browser(engine.SocketServer()->localPort());
    browser.send("GET http://h.example/x HTTP/1.1\r\nHost: h.example\r\n\r\n");
    EXPECT_EQ(browser.waitForClose(), "blocked");
    // A refused request still advances the rotation counter, skips the request modifiers and is
    // written to history as "client-address URL".
    EXPECT_EQ(policy.RotationCounter, 1);
    EXPECT_FALSE(modifiersRan);
    EXPECT_EQ(history, QStringList({"127.0.0.1 http://h.example/x"}));
}

TEST_F(RelayPolicyTest, StartRefusesBadOrUsedPorts)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const QString used = QString::number(taken.serverPort());
    // A port already in use, one containing a letter and one above 65535 all give the same
    // "Already used!" message and leave the proxy stopped.
    EXPECT_EQ(policy.miStartProxyClick(used, "All Addresses!"), "Unable to activate proxy server! " + used + " Already used!");
    EXPECT_FALSE(policy.isRunning());
    EXPECT_EQ(policy.miStartProxyClick("80a", "All Addresses!"), "Unable to activate proxy server! 80a Already used!");
    EXPECT_EQ(policy.miStartProxyClick("70000", "All Addresses!"), "Unable to activate proxy server! 70000 Already used!");
    EXPECT_FALSE(policy.isRunning());
}

TEST_F(RelayPolicyTest, MonitorRowFollowsTheConnection)
{
    OriginServer origin;
    OriginServer::Reply reply;
    reply.blocks = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3000\r\n\r\n" + QByteArray(3000, 'x')};
    reply.delayMs = 100;
    reply.blocks.append(QByteArray());
    origin.setDefaultReply(reply);
    QTcpServer probe;
    // Binding port 0 and closing again finds a port that was free a moment before; the proxy is
    // then started on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    ASSERT_EQ(policy.miStartProxyClick(port, "127.0.0.1"), QString());
    {
        TestClient browser(port.toUShort());
        browser.send("GET http://" + origin.hostPort() + "/x HTTP/1.1\r\nHost: a\r\n\r\n");
        // Waiting for all 3000 body bytes before publishing gives a byte count of 3000, which
        // shows as "3 Kb" since 3000 / 1024 ≈ 2.93 rounds to 3.
        browser.waitForBytes(3000);
        monitor.publish();
        ASSERT_EQ(monitor.rowCount(), 1);
        EXPECT_EQ(monitor.text(0, 0), "1");
        EXPECT_TRUE(monitor.text(0, 1).startsWith("127.0.0.1 : "));
        EXPECT_EQ(monitor.text(0, 3), "127.0.0.1");
        EXPECT_EQ(monitor.text(0, 5), "127.0.0.1");
        EXPECT_EQ(monitor.text(0, 4), "3 Kb");
    }
    // After the browser leaves scope the row must vanish within five seconds; qWaitFor runs the
    // event loop while it polls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.rowCount() == 0; }, 5000));
}

TEST(ProxyMonitorModel, KilobytesRoundHalvesToEven)
{
    const struct {
        double bytes;
        const char* text;
    } cases[] = {{0, "0 Kb"}, {512, "0 Kb"}, {1536, "2 Kb"}, {2560, "2 Kb"}, {3584, "4 Kb"}, {1023, "1 Kb"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProxyMonitorModel::kilobytes(c.bytes), c.text) << c.bytes;
}

} // namespace
