#include "net/HttpServer.h"

#include "net/HttpRequestHead.h"

#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace cloakly;
using cloakly::test::TestClient;
using Status = HttpRequestHead::Status;

namespace {

constexpr qsizetype kMax = HttpServer::kMaxHeadBytes;

const QByteArray kNotImplemented = "HTTP/1.0 501 Not Implemented\r\nContent-Length: 0\r\n\r\n";

} // namespace

TEST(HttpRequestHeadTest, ParsesWholeAndInPieces)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray method;
        QByteArray target;
        QByteArray version;
        QList<QByteArray> headerLines;
        qsizetype bodyBytes;  // what follows the head
    };
    const Case cases[] = {
        {"CR LF, body after", "GET /a?b HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\nBODY", "GET", "/a?b", "HTTP/1.1",
         {"Host: x", "Accept: */*"}, 4},
        {"no version", "GET /\r\nVia: p\r\n\r\n", "GET", "/", "HTTP/1.0", {"Via: p"}, 0},
        {"version with a blank after it", "GET / http/1.1 \r\n\r\n", "GET", "/", "HTTP/1.1", {}, 0},
        {"lower case", "get / http/1.0\r\n\r\n", "get", "/", "HTTP/1.0", {}, 0},
        {"runs of blanks and tabs", "GET\t /x  \tHTTP/1.1\r\n\r\n", "GET", "/x", "HTTP/1.1", {}, 0},
        {"bare LF keeps the order", "GET / HTTP/1.1\nZ: 1\nA: 2\nHost: h\n\n", "GET", "/", "HTTP/1.1",
         {"Z: 1", "A: 2", "Host: h"}, 0},
        {"mixed line ends", "GET / HTTP/1.1\r\nA: 1\nB: 2\r\n\n", "GET", "/", "HTTP/1.1", {"A: 1", "B: 2"}, 0},
        {"lines kept as received", "GET / HTTP/1.1\r\n  x-odd :\tv a l \r\nC: a\rb\r\n\r\n", "GET", "/", "HTTP/1.1",
         {"  x-odd :\tv a l ", "C: a\rb"}, 0},
        {"empty request line", "\r\n\r\n", "", "", "HTTP/1.0", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequestHead head = HttpRequestHead::parse(c.bytes, kMax);
        ASSERT_EQ(head.status, Status::Complete);
        EXPECT_EQ(head.consumed, c.bytes.size() - c.bodyBytes);
        EXPECT_EQ(head.method, c.method);
        EXPECT_EQ(head.target, c.target);
        EXPECT_EQ(head.version, c.version);
        EXPECT_EQ(head.headerLines, c.headerLines);

        // Every cut before the end of the head is incomplete, and resuming the
        // search from where it stopped finds the same head as one search.
        qsizetype searched = 0;
        for (qsizetype cut = 0; cut < head.consumed; ++cut) {
            const HttpRequestHead part = HttpRequestHead::parse(c.bytes.left(cut), kMax, searched);
            ASSERT_EQ(part.status, Status::Incomplete) << cut;
            EXPECT_LE(part.searched, cut);
            searched = part.searched;
        }
        const HttpRequestHead resumed = HttpRequestHead::parse(c.bytes, kMax, searched);
        EXPECT_EQ(resumed.status, Status::Complete);
        EXPECT_EQ(resumed.consumed, head.consumed);
        EXPECT_EQ(resumed.headerLines, head.headerLines);
    }
}

TEST(HttpRequestHeadTest, HeadIsBounded)
{
    const QByteArray line = "GET / HTTP/1.0\r\n";
    auto headOf = [&](qsizetype size) {
        QByteArray head = line + "X: " + QByteArray(size - line.size() - 7, 'a') + "\r\n\r\n";
        EXPECT_EQ(head.size(), size);
        return head;
    };
    EXPECT_EQ(HttpRequestHead::parse(headOf(kMax), kMax).status, Status::Complete);
    EXPECT_EQ(HttpRequestHead::parse(headOf(kMax + 1), kMax).status, Status::TooLarge);
    EXPECT_EQ(HttpRequestHead::parse(QByteArray(kMax - 1, 'a'), kMax).status, Status::Incomplete);
    EXPECT_EQ(HttpRequestHead::parse(QByteArray(kMax, 'a'), kMax).status, Status::TooLarge);
    // The last bytes of the limit could still be the start of the end.
    EXPECT_EQ(HttpRequestHead::parse(headOf(kMax + 1).left(kMax - 1), kMax).status, Status::Incomplete);
}

namespace {

struct SeenRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QByteArray> headerLines;
};

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.idleTimeoutMs = 5000;
        server.onGetDocument = [this](THttpClient& c) {
            seen.append({c.method, c.target, c.version, c.headerLines});
            return document;
        };
        ASSERT_EQ(server.listen("127.0.0.1", 0), QString());
    }

    // Sends request, waits for the server to close; everything received.
    QByteArray exchange(const QByteArray& request)
    {
        TestClient client(server.port());
        client.send(request);
        return client.waitForClose();
    }

    bool connectionsSettleAt(int n)
    {
        return QTest::qWaitFor([&] { return server.connectionCount() == n; }, 5000);
    }

    HttpServer server;
    QByteArray document = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    QList<SeenRequest> seen;
};

} // namespace

TEST_F(HttpServerTest, GetIsAnsweredWithTheDocumentWholeThenClosed)
{
    struct Case {
        const char* name;
        qsizetype documentSize;
        QList<QByteArray> pieces;
        bool halfClose;  // as a browser may after its request
    };
    const QByteArray request = "GET /judge?x=1 http/1.1 \r\nX-Forwarded-For: 10.1.2.3\r\nHost: a\r\nVia: b\r\n\r\n";
    const Case cases[] = {
        {"one block", 100, {request}, false},
        {"in pieces, split in a line end", 100, {request.left(20), request.mid(20, 24), request.mid(44)}, false},
        {"half-closed after the request", 100, {request}, true},
        {"large document, half-closed", 8 * 1024 * 1024, {request}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        document = QByteArray(c.documentSize, 'd');
        for (qsizetype i = 0; i < document.size(); i += 4096)
            document[i] = char('a' + (i / 4096) % 26);

        TestClient client(server.port());
        for (const QByteArray& piece : c.pieces) {
            client.send(piece);
            // Lets the server read this piece on its own before the next one.
            QCoreApplication::processEvents();
        }
        if (c.halfClose)
            client.finishSending();
        const QByteArray received = client.waitForClose(10000);
        EXPECT_TRUE(client.isClosed());
        EXPECT_TRUE(received == document) << received.size() << " of " << document.size() << " bytes";
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].method, "GET");
        EXPECT_EQ(seen[0].target, "/judge?x=1");
        EXPECT_EQ(seen[0].version, "HTTP/1.1");
        EXPECT_EQ(seen[0].headerLines, (QList<QByteArray>{"X-Forwarded-For: 10.1.2.3", "Host: a", "Via: b"}));
    }
    EXPECT_TRUE(connectionsSettleAt(0));
}

TEST_F(HttpServerTest, OtherMethodsAreNotImplemented)
{
    const QByteArray bigBody(1024 * 1024, 'b');
    const struct {
        const char* name;
        QByteArray request;
    } cases[] = {
        {"HEAD", "HEAD / HTTP/1.1\r\n\r\n"},
        {"lower-case get", "get / HTTP/1.1\r\n\r\n"},
        {"POST with a body that is never read",
         "POST /form HTTP/1.1\r\nContent-Length: " + QByteArray::number(bigBody.size()) + "\r\n\r\n" + bigBody},
        {"no request line", "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(c.request), kNotImplemented);
    }
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(HttpServerTest, EndlessHeaderClosesOnlyItsConnection)
{
    TestClient endless(server.port());
    endless.send("GET / HTTP/1.1\r\n");
    const QByteArray chunk = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    for (qsizetype sent = 0; sent <= kMax; sent += chunk.size())
        endless.send(chunk);

    TestClient other(server.port());
    other.send("GET /other HTTP/1.0\r\n\r\n");
    EXPECT_EQ(other.waitForClose(), document);
    EXPECT_TRUE(endless.waitForClose().isEmpty());
    EXPECT_TRUE(endless.isClosed());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].target, "/other");
}

TEST_F(HttpServerTest, ConnectionWithoutAHeadClosesAtTheDeadline)
{
    HttpServer quick;
    quick.idleTimeoutMs = 200;
    ASSERT_EQ(quick.listen("127.0.0.1", 0), QString());

    TestClient silent(quick.port());
    TestClient partial(quick.port());
    partial.send("GET / HTTP/1.1\r\nHost: x\r\n");
    // Bytes that keep coming do not hold the connection open past the deadline.
    TestClient trickle(quick.port());
    ASSERT_TRUE(trickle.connected());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (trickle.received(), trickle.isClosed())
                return true;
            trickle.send("X");
            return false;
        },
        3000));
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_TRUE(silent.waitForClose(3000).isEmpty());
    EXPECT_TRUE(partial.waitForClose(3000).isEmpty());
    EXPECT_TRUE(silent.isClosed() && partial.isClosed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick.connectionCount() == 0; }, 3000));
}

// At the cap the connection that has waited longest for its head gives way:
// silent connections never lock out a client with a request.
TEST_F(HttpServerTest, AtTheCapTheLongestSilentConnectionGivesWay)
{
    server.maxConnections = 3;
    std::vector<std::unique_ptr<TestClient>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<TestClient>(server.port()));
        ASSERT_TRUE(silent.back()->connected());
        ASSERT_TRUE(connectionsSettleAt(i + 1));
    }

    EXPECT_EQ(exchange("GET / HTTP/1.0\r\n\r\n"), document);
    EXPECT_TRUE(silent.front()->waitForClose(2000).isEmpty());
    EXPECT_TRUE(silent.front()->isClosed());  // the first silent one went
    EXPECT_FALSE(silent.back()->isClosed());
    ASSERT_TRUE(connectionsSettleAt(2));
    EXPECT_EQ(exchange("GET / HTTP/1.0\r\n\r\n"), document);
}

TEST_F(HttpServerTest, StartsFromTheEventLoopAndStops)
{
    HttpServer other;
    QSignalSpy started(&other, &HttpServer::serverStarted);
    EXPECT_EQ(other.listen("127.0.0.1", server.port()), QStringLiteral("Address already in use"));
    ASSERT_EQ(other.listen("127.0.0.1", 0), QString());
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(started.wait(2000));
    EXPECT_TRUE(other.isListening());

    TestClient open(other.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.connectionCount() == 1; }, 5000));
    const quint16 port = other.port();
    other.stop();
    EXPECT_FALSE(other.isListening());
    EXPECT_TRUE(open.waitForClose().isEmpty());
    EXPECT_TRUE(open.isClosed());

    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_FALSE(refused.waitForConnected(2000));
    EXPECT_EQ(started.count(), 1);
}
