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
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

namespace {

// A body of any length made up as it is read, so a test can see how far ahead
// of the client the server has read. Its bytes depend on their position: a
// block sent twice or out of order shows.
class PatternDevice : public QIODevice {
public:
    explicit PatternDevice(qint64 size)
        : m_size(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    static char byteAt(qint64 i) { return char((i * 131 + i / 4099) & 0xFF); }
    static QByteArray bytes(qint64 from, qint64 n)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            b[i] = byteAt(from + i);
        return b;
    }
    bool isSequential() const override { return true; }
    qint64 produced() const { return m_produced; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_size - m_produced);
        for (qint64 i = 0; i < n; ++i)
            data[i] = byteAt(m_produced + i);
        m_produced += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
    qint64 m_produced = 0;
};

// A client on a socket of its own, reading only when the test says so: a
// reader that holds back, as a slow link does. A small receive buffer keeps
// what the kernel takes on its behalf small.
class HoldingClient {
public:
    explicit HoldingClient(quint16 port, int receiveBuffer = 64 * 1024)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The listening socket completes the handshake itself: this returns at once.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~HoldingClient() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    void send(const QByteArray& bytes) { (void)::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    // Takes what has arrived, up to max bytes; false once the server has closed.
    bool take(qsizetype max)
    {
        QByteArray buffer(max, Qt::Uninitialized);
        const ssize_t n = ::recv(m_fd, buffer.data(), size_t(max), MSG_DONTWAIT);
        if (n > 0)
            received.append(buffer.constData(), n);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        return !m_closed;
    }
    bool closed() const { return m_closed; }
    QByteArray received;

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

const QByteArray kFileHead = "HTTP/1.0 200 OK\r\nContent-Length: ";

} // namespace

// The body follows the head in order and whole; one that ends before its
// announced length cuts the connection short instead of being padded.
TEST_F(HttpServerTest, StreamedBodyFollowsTheHeadWholeOrCutShort)
{
    struct Case {
        const char* name;
        qint64 available;  // bytes the device holds
        qint64 announced;  // the answer's length
        bool halfClose;
    };
    const Case cases[] = {
        {"small", 1000, 1000, false},
        {"many blocks, request half-closed", 3 * 1024 * 1024 + 17, 3 * 1024 * 1024 + 17, true},
        {"empty", 0, 0, false},
        {"device ends early", 600 * 1024, 1024 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray head = kFileHead + QByteArray::number(c.announced) + "\r\n\r\n";
        server.onGetAnswer = [&](THttpClient&) {
            HttpAnswer a;
            a.head = head;
            a.body = std::make_unique<PatternDevice>(c.available);
            a.bodyLength = c.announced;
            return a;
        };
        TestClient client(server.port());
        client.send("GET /f HTTP/1.0\r\n\r\n");
        if (c.halfClose)
            client.finishSending();
        const QByteArray received = client.waitForClose(10000);
        EXPECT_TRUE(client.isClosed());
        const QByteArray expected = head + PatternDevice::bytes(0, qMin(c.available, c.announced));
        EXPECT_TRUE(received == expected) << received.size() << " bytes, expected " << expected.size();
    }
    EXPECT_TRUE(connectionsSettleAt(0));
}

// A body larger than every buffer on the way is read only as the reader takes
// it, never whole; the reader still gets all of it.
TEST_F(HttpServerTest, StreamedBodyIsReadOnlyAsTheReaderTakesIt)
{
    constexpr qint64 kSize = 64 * 1024 * 1024;
    PatternDevice* device = nullptr;
    server.onGetAnswer = [&](THttpClient&) {
        HttpAnswer a;
        a.head = kFileHead + QByteArray::number(kSize) + "\r\n\r\n";
        auto body = std::make_unique<PatternDevice>(kSize);
        device = body.get();
        a.body = std::move(body);
        a.bodyLength = kSize;
        return a;
    };
    HoldingClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send("GET /big HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device && device->produced() > 0; }, 5000));
    // Everything the socket buffers can hold goes out, then the server waits.
    qint64 before = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 now = device->produced();
            QTest::qWait(50);
            return std::exchange(before, now) == now;
        },
        5000));
    EXPECT_LT(device->produced(), 16 * 1024 * 1024);

    const QByteArray head = kFileHead + QByteArray::number(kSize) + "\r\n\r\n";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            while (client.take(1024 * 1024)) {
                if (client.received.size() >= head.size() + kSize)
                    break;
                QCoreApplication::processEvents();
            }
            return client.closed();
        },
        30000));
    ASSERT_EQ(client.received.size(), head.size() + kSize);
    EXPECT_TRUE(client.received.startsWith(head));
    EXPECT_TRUE(QByteArrayView(client.received).sliced(head.size()) == PatternDevice::bytes(0, kSize));
}

// The idle limit counts from the last progress, not from the request: a large
// body read slowly arrives whole; a reader that stops is cut off.
TEST_F(HttpServerTest, StreamedBodyKeepsGoingWhileItMovesAndStopsWhenItDoesNot)
{
    constexpr qint64 kSize = 32 * 1024 * 1024;  // well beyond the socket buffers
    server.idleTimeoutMs = 500;
    server.onGetAnswer = [&](THttpClient&) {
        HttpAnswer a;
        a.head = "HTTP/1.0 200 OK\r\n\r\n";
        a.body = std::make_unique<PatternDevice>(kSize);
        a.bodyLength = kSize;
        return a;
    };
    HoldingClient slow(server.port(), 0);
    HoldingClient stalled(server.port());
    slow.send("GET / HTTP/1.0\r\n\r\n");
    stalled.send("GET / HTTP/1.0\r\n\r\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            slow.take(512 * 1024);
            QTest::qWait(20);
            return slow.closed();
        },
        30000));
    EXPECT_GT(timer.elapsed(), server.idleTimeoutMs);
    EXPECT_EQ(slow.received.size(), qsizetype(19 + kSize));

    // The stalled reader was cut off long ago: what it can still take ends short.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stalled.take(1024 * 1024); }, 5000));
    EXPECT_LT(stalled.received.size(), 19 + kSize);
    EXPECT_TRUE(connectionsSettleAt(0));
}
