/*
 * Runs a TCKHttpProxy on a free local port with a scripted resolver. TestClient connections and
 * OriginServer instances stand in for browsers, web servers and a next-hop proxy. The tests cover
 * how requests are rewritten or rejected, how plain requests and CONNECT tunnels are forwarded
 * directly or through a next hop, and how HTML answers are decoded and passed to OnRemoteHtml.
 * They also cover which answers are relayed untouched, the order of the engine's events, its port
 * and next-hop settings, and its behaviour under long, idle, huge or random input.
 */
#include "net/TcpListener.h"
#include "proxy_server/HeaderOps.h"
#include "proxy_server/TCKHttpProxy.h"
#include "support/OriginServer.h"
#include "support/ScriptedResolver.h"
#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::splitResponse;
using cloakly::test::TestClient;

namespace {

// Builds an HTML page with one link paragraph per line. Three hundred lines give a body large
// enough to span several reply blocks.
QByteArray htmlPage(int lines)
{
    QByteArray p = "<html><body>\n";
    for (int i = 0; i < lines; ++i)
        p += "<p><a href=\"/l" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</a></p>\n";
    return p + "</body></html>\n";
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resolver and port are set before Start. Port 0 lets the system choose a free port,
        // which is then read back from the listening socket.
        engine.setResolver(cloakly::test::scriptedResolver());
        engine.setPort(0);
        ASSERT_EQ(engine.Start(), QString());
        port = engine.SocketServer()->localPort();
        ASSERT_NE(port, 0);
    }

    // The absolute URL form a client uses when talking to a proxy.
    QByteArray originUrl(const QByteArray& path) const { return "http://" + origin.hostPort() + path; }

    // One request through the proxy; waits until the proxy closes the connection.
    QByteArray roundTrip(const QByteArray& request)
    {
        TestClient client(port);
        client.send(request);
        return client.waitForClose();
    }

    QByteArray get(const QByteArray& path)
    {
        // A GET in absolute form with a matching Host line.
        return roundTrip("GET " + originUrl(path) + " HTTP/1.1\r\nHost: " + origin.hostPort() + "\r\n\r\n");
    }

    TCKHttpProxy engine;
    OriginServer origin;
    quint16 port = 0;
};

// The blocks are sent in order. closeAfter makes the server close once they are sent, which is
// what ends a body that has no length or chunking.
OriginServer::Reply reply(QList<QByteArray> blocks, bool closeAfter = true)
{
    OriginServer::Reply r;
    r.blocks = std::move(blocks);
    r.closeAfter = closeAfter;
    return r;
}

// Each case is sent whole and in two pieces. The origin must receive the path-only request line
// without Proxy-Connection, and "Connection: close" is added after the client's own headers.
// Credentials in the URL become an Authorization line after that. A missing Host becomes an empty
// Host line, and a body follows the head unchanged.
TEST_F(EngineTest, DirectRequestsAreRewrittenWholeOrSplit)
{
    origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"}));
    const QByteArray hp = origin.hostPort();
    const struct {
        const char* name;
        QByteArray request;
        QByteArray expectedHead;
    } cases[] = {
        {"absolute url", "GET http://" + hp + "/a?b=1 HTTP/1.1\r\nHost: " + hp + "\r\nProxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n",
         "GET /a?b=1 HTTP/1.1\r\nHost: " + hp + "\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
        {"user and password", "GET http://us:pw@" + hp + "/x HTTP/1.0\r\nHost: " + hp + "\r\n\r\n",
         "GET /x HTTP/1.0\r\nHost: " + hp + "\r\nConnection: close\r\nAuthorization: Basic dXM6cHc=\r\n\r\n"},
        {"no Host line", "GET http://" + hp + "/n HTTP/1.1\r\nAccept: a\r\n\r\n",
         "GET /n HTTP/1.1\r\nAccept: a\r\nHost: \r\nConnection: close\r\n\r\n"},
        {"body follows the head", "POST http://" + hp + "/p HTTP/1.1\r\nHost: " + hp + "\r\nContent-Length: 4\r\n\r\nabcd",
         "POST /p HTTP/1.1\r\nHost: " + hp + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nabcd"},
    };
    int headerEvents = 0;
    int dataEvents = 0;
    // Counters for the two client events. The header event must fire once per request, and only
    // after the head is complete.
    engine.OnClientHeaderAvailable = [&](auto&, auto&, auto&, auto&, auto&, auto&, auto&, auto&) { ++headerEvents; };
    engine.OnClientDataAvailable = [&](auto&, auto&, QByteArray&) { ++dataEvents; };
    for (const auto& c : cases) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (split ? " split" : " whole"));
            const qsizetype before = origin.requests().size();
            headerEvents = 0;
            dataEvents = 0;
            TestClient client(port);
            if (split) {
                // The cut falls after "\r\n\r", so the first piece lacks the final LF of the blank
                // line. The proxy reports data but no header until the second piece arrives.
                const qsizetype cut = c.request.indexOf("\r\n\r\n") + 3;  // before the last LF
                client.send(c.request.left(cut));
                // Waiting for the data event keeps the two pieces from reaching the proxy as one
                // read.
                ASSERT_TRUE(QTest::qWaitFor([&] { return dataEvents == 1; }, 5000));
                EXPECT_EQ(headerEvents, 0);
                client.send(c.request.mid(cut));
            } else {
                client.send(c.request);
            }
            const QByteArray answer = client.waitForClose();
            EXPECT_EQ(splitResponse(answer).body, "ok");
            EXPECT_EQ(headerEvents, 1);
            ASSERT_EQ(origin.requests().size(), before + 1);
            EXPECT_EQ(origin.requests().last(), c.expectedHead);
        }
    }
}

// An unknown method, a malformed version and "OPTIONS *" get no reply and are not relayed. Their
// connections are even left open.
TEST_F(EngineTest, InvalidRequestsAreNeverRelayedOrAnswered)
{
    origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    const QByteArray hp = origin.hostPort();
    TestClient badMethod(port);
    badMethod.send("BREW http://" + hp + "/ HTTP/1.1\r\nHost: " + hp + "\r\n\r\n");
    TestClient badVersion(port);
    badVersion.send("GET http://" + hp + "/ HTTP/x.y\r\nHost: " + hp + "\r\n\r\n");
    TestClient optionsStar(port);
    optionsStar.send("OPTIONS * HTTP/1.1\r\nHost: " + hp + "\r\n\r\n");
    // A good request afterwards is served; the others stayed unanswered.
    EXPECT_EQ(splitResponse(get("/good")).body, "ok");
    // The single origin connection is the one made for the good request.
    EXPECT_EQ(origin.connectionCount(), 1);
    EXPECT_TRUE(badMethod.received().isEmpty());
    EXPECT_TRUE(badVersion.received().isEmpty());
    EXPECT_TRUE(optionsStar.received().isEmpty());
    EXPECT_FALSE(badMethod.isClosed());
}

// With a next hop set, the request goes to the hop exactly as the client wrote it, absolute URL
// and Proxy-Connection included. The hop's answer is relayed back.
TEST_F(EngineTest, NextHopGetsTheAbsoluteUrlAndProxyConnection)
{
    OriginServer hop;
    hop.setDefaultReply(reply({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nfrom hop"}));
    engine.setNextHopProxy(hop.hostPort());
    const QByteArray answer = roundTrip(
        "GET http://far.example/x?y HTTP/1.1\r\nHost: far.example\r\nProxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(splitResponse(answer).body, "from hop");
    ASSERT_EQ(hop.requests().size(), 1);
    EXPECT_EQ(hop.requests().first(),
              "GET http://far.example/x?y HTTP/1.1\r\nHost: far.example\r\nProxy-Connection: keep-alive\r\n\r\n");
}

TEST_F(EngineTest, HeaderHandlerDecidesHostAndNextHop)
{
    OriginServer hop;
    hop.setDefaultReply(reply({"HTTP/1.0 200 OK\r\n\r\nhop"}));
    origin.setDefaultReply(reply({"HTTP/1.0 200 OK\r\n\r\norigin"}));
    engine.setNextHopProxy(hop.hostPort());
    engine.OnClientHeaderAvailable = [&](auto&, auto&, QByteArray&, QByteArray&, QByteArray& host,
                                         QByteArray& hdrHost, bool& ignoreNextHop, QByteArray&) {
        ignoreNextHop = true;
        host = "127.0.0.1";
        hdrHost = "renamed.example";
    };
    const QByteArray answer = roundTrip("GET http://gone.invalid:" + QByteArray::number(origin.port())
                                        + "/z HTTP/1.1\r\nHost: gone.invalid\r\n\r\n");
    EXPECT_EQ(splitResponse(answer).body, "origin");
    EXPECT_TRUE(hop.requests().isEmpty());
    ASSERT_EQ(origin.requests().size(), 1);
    EXPECT_TRUE(origin.requests().first().contains("\r\nHost: renamed.example\r\n"));
}

TEST_F(EngineTest, DirectTunnelAnswersOnlyOnceConnected)
{
    origin.setReply("/t", reply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nin"}));
    TestClient client(port);
    client.send("CONNECT " + origin.hostPort() + " HTTP/1.1\r\nHost: " + origin.hostPort() + "\r\n\r\n");
    // On a direct CONNECT the proxy answers with its own 19-byte "HTTP/1.1 200 OK" and a blank
    // line. It does so only once the remote connection is up.
    EXPECT_EQ(client.waitForBytes(19), "HTTP/1.1 200 OK\r\n\r\n");
    client.send("GET /t HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray all = client.waitForClose();
    EXPECT_EQ(all, "HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nin");
    ASSERT_EQ(origin.requests().size(), 1);
    // After the tunnel opens, bytes pass through raw, and the origin never sees the CONNECT line.
    EXPECT_EQ(origin.requests().first(), "GET /t HTTP/1.1\r\nHost: x\r\n\r\n");  // no CONNECT
}

TEST_F(EngineTest, TunnelThroughNextHopRelaysItsAnswer)
{
    OriginServer hop;
    // closeAfter is false and echoAfter is set, so the hop stays open and sends back what follows.
    // That makes "ping" coming back proof that the tunnel carries data both ways.
    OriginServer::Reply r = reply({"HTTP/1.0 200 Connection established\r\nProxy-agent: hop\r\n\r\n"}, false);
    r.echoAfter = true;
    hop.setReply("secure.example:443", r);
    engine.setNextHopProxy(hop.hostPort());
    TestClient client(port);
    const QByteArray connectRequest = "CONNECT secure.example:443 HTTP/1.1\r\nHost: secure.example:443\r\n\r\n";
    client.send(connectRequest);
    const QByteArray established = "HTTP/1.0 200 Connection established\r\nProxy-agent: hop\r\n\r\n";
    // The client gets the hop's own establishment answer, not one made by the proxy.
    EXPECT_EQ(client.waitForBytes(established.size()), established);
    client.send("ping");
    EXPECT_EQ(client.waitForBytes(established.size() + 4), established + "ping");
    ASSERT_EQ(hop.requests().size(), 1);
    EXPECT_EQ(hop.requests().first(), connectRequest);
}

struct PageCase {
    const char* name;
    QByteArray encoding;  // Content-Encoding, empty for none
    // "close" means the server marks the end of the body only by closing the connection.
    const char* framing;  // "length", "chunked" or "close"
};

class HtmlPages : public EngineTest, public ::testing::WithParamInterface<PageCase> {};

// Whatever the encoding and framing, the proxy gathers the whole body, decodes it, and calls
// OnRemoteHtml once with the plain page. It sends the result without Content-Encoding or
// Transfer-Encoding. Content-Length matches the rewritten size, except for close framing, where
// none is sent.
TEST_P(HtmlPages, ArriveDecodedRewrittenAndWithTheirLength)
{
    const PageCase& c = GetParam();
    const QByteArray page = htmlPage(300);
    QByteArray encoded = page;
    if (c.encoding == "gzip")
        encoded = OriginServer::gzip(page);
    else if (c.encoding == "deflate")
        encoded = OriginServer::deflateRaw(page);
    else if (c.encoding == "deflate-zlib")
        encoded = OriginServer::deflateZlib(page);
    // Raw deflate and zlib-wrapped deflate are both labelled "deflate", so the proxy must accept
    // either form under that name.
    const QByteArray encodingName = c.encoding == "deflate-zlib" ? QByteArray("deflate") : c.encoding;

    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
    if (!encodingName.isEmpty())
        head += "Content-Encoding: " + encodingName + "\r\n";
    QByteArray body = encoded;
    if (QByteArray(c.framing) == "length")
        head += "Content-Length: " + QByteArray::number(encoded.size()) + "\r\n";
    else if (QByteArray(c.framing) == "chunked") {
        head += "Transfer-Encoding: chunked\r\n";
        body = OriginServer::chunked(encoded, 100, "x");
    }
    head += "\r\n";
    // The body arrives in several blocks, the first with the head.
    OriginServer::Reply r = reply({head + body.left(50), body.mid(50, 500), body.mid(550)});
    r.delayMs = 20;
    origin.setReply("/page", r);

    int htmlEvents = 0;
    // The handler checks that it sees exactly the decoded page, then appends a marker. The marker
    // in the received body proves the rewritten HTML was what got sent.
    engine.OnRemoteHtml = [&](auto&, auto&, QByteArray& html) {
        ++htmlEvents;
        EXPECT_EQ(html, page);
        html += "<!-- rewritten -->";
    };
    const auto [gotHead, gotBody] = splitResponse(get("/page"));
    const QByteArray expected = page + "<!-- rewritten -->";
    EXPECT_EQ(htmlEvents, 1);
    EXPECT_EQ(gotBody, expected);
    EXPECT_EQ(GetHeaderValue(gotHead, "Content-Encoding"), "");
    EXPECT_EQ(GetHeaderValue(gotHead, "Transfer-Encoding"), "");
    const QByteArray expectedLength =
        QByteArray(c.framing) == "close" ? QByteArray() : QByteArray::number(expected.size());
    EXPECT_EQ(GetHeaderValue(gotHead, "Content-Length"), expectedLength);
}

INSTANTIATE_TEST_SUITE_P(Framings, HtmlPages,
    ::testing::Values(PageCase{"plain_length", "", "length"}, PageCase{"gzip_length", "gzip", "length"},
        PageCase{"gzip_chunked", "gzip", "chunked"}, PageCase{"deflate_raw_chunked", "deflate", "chunked"},
        PageCase{"deflate_zlib_length", "deflate-zlib", "length"}, PageCase{"gzip_close", "gzip", "close"},
        PageCase{"plain_close", "", "close"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers that do not qualify for rewriting reach the client byte for byte. These are a non-HTML
// type, "Text/HTML" (the type test is case-sensitive), gzip that does not decode, an unknown
// encoding, a body shorter than its Content-Length, and a 204.
TEST_F(EngineTest, ResponsesPassedOnAsTheServerSentThem)
{
    const QByteArray page = htmlPage(20);
    const QByteArray gz = OriginServer::gzip(page);
    const struct {
        const char* name;
        QByteArray response;
    } cases[] = {
        {"not html", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"},
        {"capitalised type is not html", "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML\r\n\r\n" + page},
        {"undecodable gzip", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n\r\nnot-gzip!"},
        {"unknown encoding", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: br\r\nContent-Length: "
                                 + QByteArray::number(gz.size()) + "\r\n\r\n" + gz},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 9999\r\n\r\n<html>partial"},
        {"no body to wait for", "HTTP/1.1 204 No Content\r\nContent-Type: text/html\r\n\r\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so each request gets its own reply.
        const QByteArray path = "/r" + QByteArray::number(i++);
        origin.setReply(path, reply({c.response}));
        EXPECT_EQ(get(path).toStdString(), c.response.toStdString());
    }
}

TEST_F(EngineTest, HtmlWithoutABodyIsSentAtOnce)
{
    // The server keeps the connection open: the head must not wait for a close.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";
    // A HEAD answer may announce 5000 bytes yet carry none, so the proxy must not wait for them.
    const QByteArray headForHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\n";
    // Both replies leave the connection open. Without a close, the test only passes if the proxy
    // forwards the head as soon as it knows no body follows.
    origin.setReply("/empty", reply({head}, false));
    origin.setReply("/head", reply({headForHead}, false));
    TestClient a(port);
    a.send("GET " + originUrl("/empty") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(a.waitForBytes(head.size()), head);
    TestClient b(port);
    b.send("HEAD " + originUrl("/head") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(b.waitForBytes(headForHead.size()), headForHead);
}

TEST_F(EngineTest, ReturnContentIsTheWholeAnswer)
{
    QStringList events;
    engine.OnClientConnect = [&](auto&, auto&) { events << "ClientConnect"; };
    engine.OnClientDataAvailable = [&](auto&, auto&, auto&) { events << "ClientDataAvailable"; };
    engine.OnClientHeaderAvailable = [&](auto&, auto&, auto&, auto&, auto&, auto&, auto&, QByteArray& content) {
        events << "ClientHeaderAvailable";
        // Filling content in the header handler makes it the whole answer. The proxy sends it and
        // closes, with no remote socket or origin connection.
        content = "HTTP/1.0 403 Forbidden\r\n\r\nno";
    };
    engine.OnClientDisconnect = [&](auto&, auto&) { events << "ClientDisconnect"; };
    engine.OnRemoteSocketPrepared = [&](auto&, auto&) { events << "RemoteSocketPrepared"; };
    {
        TestClient client(port);
        client.send("POST " + originUrl("/") + " HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
        EXPECT_EQ(client.waitForClose(), "HTTP/1.0 403 Forbidden\r\n\r\nno");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("ClientDisconnect"); }, 5000));
    // No remote event appears, and the body "abc" raises no data event beyond the first.
    EXPECT_EQ(events, QStringList({"ClientConnect", "ClientDataAvailable", "ClientHeaderAvailable",
                                   "ClientDisconnect"}));
    EXPECT_EQ(origin.connectionCount(), 0);

    // A refused tunnel gets its answer too, though nothing follows its header.
    TestClient tunnel(port);
    tunnel.send("CONNECT " + origin.hostPort() + " HTTP/1.1\r\nHost: " + origin.hostPort() + "\r\n\r\n");
    EXPECT_EQ(tunnel.waitForClose(), "HTTP/1.0 403 Forbidden\r\n\r\nno");
    EXPECT_EQ(origin.connectionCount(), 0);
}

// The full event order for one relayed HTML GET. The DNS lookup comes before the socket is
// prepared. ClientCount is back to 0 once the client has disconnected.
TEST_F(EngineTest, EventsOfARelayedRequestComeInOrder)
{
    origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n<p/>"}));
    QStringList events;
    // Both factories return handlers that append the given name.
    auto note = [&](const char* name) { return [&events, name](auto&, auto&) { events << name; }; };
    auto noteData = [&](const char* name) { return [&events, name](auto&, auto&, QByteArray&) { events << name; }; };
    engine.OnClientConnect = note("ClientConnect");
    engine.OnClientDataAvailable = noteData("ClientDataAvailable");
    engine.OnClientHeaderAvailable = [&](auto&, auto&, auto&, auto&, auto&, auto&, auto&, auto&) {
        events << "ClientHeaderAvailable";
    };
    engine.OnRemoteSocketPrepared = note("RemoteSocketPrepared");
    engine.OnRemoteDNSLookupDone = note("RemoteDNSLookupDone");
    engine.OnRemoteConnect = note("RemoteConnect");
    engine.OnRemoteDataAvailable = noteData("RemoteDataAvailable");
    engine.OnRemoteHeaderAvailable = noteData("RemoteHeaderAvailable");
    engine.OnRemoteHtml = noteData("RemoteHtml");
    engine.OnRemoteDisconnect = note("RemoteDisconnect");
    engine.OnClientDisconnect = note("ClientDisconnect");
    EXPECT_EQ(engine.ClientCount(), 0);
    get("/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.contains("ClientDisconnect"); }, 5000));
    EXPECT_EQ(events, QStringList({"ClientConnect", "ClientDataAvailable", "ClientHeaderAvailable",
                                   "RemoteDNSLookupDone", "RemoteSocketPrepared", "RemoteConnect",
                                   "RemoteDataAvailable", "RemoteHeaderAvailable", "RemoteHtml",
                                   "RemoteDisconnect", "ClientDisconnect"}));
    EXPECT_EQ(engine.ClientCount(), 0);
}

// setNextHopProxy normalises its input. A missing port becomes 8080, a scheme and path are
// stripped, and port 0, a non-numeric port or empty text clear the setting.
TEST(EngineSettings, NextHopProxyReadsBack)
{
    const struct {
        QByteArray set;
        QByteArray read;
    } cases[] = {
        {"10.0.0.1:3128", "10.0.0.1:3128"},
        {"proxy.example", "proxy.example:8080"},
        {"http://proxy.example:81/", "proxy.example:81"},
        {"10.0.0.1:0", ""},
        {"10.0.0.1:abc", ""},
        {"", ""},
    };
    TCKHttpProxy engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.toStdString());
        engine.setNextHopProxy(c.set);
        EXPECT_EQ(engine.NextHopProxy(), c.read);
    }
}

// Start returns an empty string on success and an error text on failure.
TEST(EngineSettings, PortAndStartFailures)
{
    TCKHttpProxy first;
    first.setPort(0);
    ASSERT_EQ(first.Start(), QString());
    const int listening = first.SocketServer()->localPort();
    // While the engine listens, setPort is ignored and a second Start returns success without
    // doing anything. After Stop, a new port takes effect and Start succeeds again.
    first.setPort(1);  // ignored while listening
    EXPECT_EQ(first.Port(), 0);
    EXPECT_EQ(first.Start(), QString());  // a second start does nothing

    TCKHttpProxy second;
    second.setPort(listening);
    // The first engine holds this port, so a second engine fails to start with a message and stays
    // inactive.
    EXPECT_FALSE(second.Start().isEmpty());  // in use
    EXPECT_FALSE(second.Active());

    first.Stop();
    first.setPort(listening);
    EXPECT_EQ(first.Port(), listening);
    EXPECT_EQ(first.Start(), QString());
}

// A hundred clients each send a head that never ends. A head growing past 70 KiB gets its
// connection closed. A normal request is still served meanwhile, and the idle clients stay
// connected.
TEST_F(EngineTest, EndlessHeaderIsCutOffAndIdleClientsBlockNobody)
{
    origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<TestClient>(port));
        idle.back()->send("GET http://" + origin.hostPort() + "/ HTTP/1.1\r\n");
    }
    TestClient endless(port);
    endless.send("GET http://x/ HTTP/1.1\r\nX-Long: " + QByteArray(70 * 1024, 'a'));
    endless.waitForClose();
    EXPECT_TRUE(endless.isClosed());
    EXPECT_EQ(splitResponse(get("/")).body, "ok");
    EXPECT_FALSE(idle.front()->isClosed());
}

TEST_F(EngineTest, HalfClosedBrowserStillGetsTheAnswer)
{
    origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"}));
    TestClient client(port);
    client.send("GET " + originUrl("/") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // The client closes its sending side after the request. The proxy must still deliver the whole
    // answer.
    client.finishSending();
    EXPECT_EQ(splitResponse(client.waitForClose()).body, "hello");
}

TEST_F(EngineTest, LargeBodiesArriveIntact)
{
    // Eight MiB of binary data from a fixed seed, so every run sends the same bytes. The size
    // divides by 4, so fillRange fills every byte.
    QByteArray binary(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(binary.data()), binary.size() / 4);
    const QByteArray binHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                               + QByteArray::number(binary.size()) + "\r\n\r\n";
    origin.setReply("/bin", reply({binHead + binary}));
    EXPECT_EQ(get("/bin"), binHead + binary);

    // An HTML page beyond the collection bound is passed on as the server framed it.
    const QByteArray huge = htmlPage(1).repeated(int(THttpProxyClient::kMaxHtmlBody / htmlPage(1).size()) + 10);
    const QByteArray htmlHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                + QByteArray::number(huge.size()) + "\r\n\r\n";
    origin.setReply("/huge", reply({htmlHead + huge}));
    int htmlEvents = 0;
    engine.OnRemoteHtml = [&](auto&, auto&, auto&) { ++htmlEvents; };
    const QByteArray got = get("/huge");
    EXPECT_EQ(got.size(), htmlHead.size() + huge.size());
    // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of data.
    EXPECT_TRUE(got == htmlHead + huge);
    EXPECT_EQ(htmlEvents, 0);
}

// Forty clients send random bytes after one of four prefixes. Twenty origin answers carry random
// bodies under varied types, framings and a gzip label. Afterwards a normal request must still
// succeed. The fixed seeds make every run send the same bytes.
TEST_F(EngineTest, HostileBytesNeitherCrashNorStallOthers)
{
    QRandomGenerator rng(42);
    auto randomBytes = [&](int n) {
        QByteArray b(n, Qt::Uninitialized);
        for (char& c : b)
            c = char(rng.bounded(256));
        return b;
    };
    const QByteArray prefixes[] = {"", "GET ", "GET http://127.0.0.1:1/ HTTP/1.1\r\n", "CONNECT "};
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<TestClient>(port));
        clients.back()->send(prefixes[i % 4] + randomBytes(int(rng.bounded(1, 3000))));
    }
    // Random answers from a server, HTML and not, framed and not.
    for (int i = 0; i < 20; ++i) {
        const QByteArray type = i % 2 ? "text/html" : "text/plain";
        // i % 3 selects chunked, a random Content-Length below 5000, or no framing at all.
        const QByteArray framing = (i % 3 == 0) ? "Transfer-Encoding: chunked\r\n"
                                   : (i % 3 == 1) ? "Content-Length: " + QByteArray::number(rng.bounded(5000)) + "\r\n"
                                                  : QByteArray();
        // Every fourth answer claims gzip over random bytes, so decoding must fail without harm.
        const QByteArray encoding = i % 4 == 0 ? "Content-Encoding: gzip\r\n" : "";
        const QByteArray path = "/fuzz" + QByteArray::number(i);
        origin.setReply(path, reply({"HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + framing + encoding
                                     + "\r\n" + randomBytes(int(rng.bounded(1, 4000)))}));
        get(path);
    }
    origin.setReply("/after", reply({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
    EXPECT_EQ(splitResponse(get("/after")).body, "ok");
}

} // namespace
