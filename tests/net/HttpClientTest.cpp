/*
 * Tests the incremental HTTP response parser against a table of wire inputs, each fed whole and
 * then one byte at a time. It then drives HttpClient against local test servers (plain, TLS,
 * silent and stalled) and checks the exact request bytes, the ordered signal sequence, how
 * failures are reported, abort, redirects and status handling. A Recorder attached to a client
 * turns every signal into a string, so whole sequences can be compared as lists. Its run() starts
 * a request and spins the event loop until a new requestDone arrives. Each case builds its own
 * server and client, except where a test reuses one client on purpose to show that it recovers.
 */
#include "net/HttpClient.h"
#include "net/HttpResponseParser.h"

#include "support/OriginServer.h"
#include "support/TestSupport.h"
#include "support/TlsOriginServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMetaEnum>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::TlsOriginServer;
using Parser = HttpResponseParser;

namespace {

const QByteArray kTail = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                         "Pragma: no-cache\r\n"
                         "User-Agent: Mozilla/3.0 (compatible)\r\n"
                         "\r\n";

// Maps a Q_ENUM value to its key through Qt's meta-object, so recorded events read like
// "state:Connected" or "done:NoError" and can be compared with literal strings.
template <typename E>
QString enumName(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// Everything the client says, in order; runs of documentData count once.
struct Recorder {
    // The client is held by reference; every connection below uses the client as its context
    // object.
    HttpClient& client;
    // One string per signal in arrival order, e.g. "state:Resolving", "begin:200:11", "data",
    // "location:<url>", "done:TooLarge".
    QStringList events;
    // Concatenation of every documentData chunk over the recorder's whole life; it is not cleared
    // between runs.
    QByteArray data;
    // Starts true and stays false once any requestDone finds the client not idle or not in the
    // Ready state, so a test can check that the client was reusable each time it reported done.
    bool idleAtDone = true;
    // Optional hook called after each event has been appended; the abort test uses it to act at an
    // exact point in the sequence.
    std::function<void(const QString&)> onEvent;

    explicit Recorder(HttpClient& c) : client(c)
    {
        // Each state change is recorded by its enum key, so the full state path appears in the
        // event list.
        QObject::connect(&c, &HttpClient::stateChanged, &c, [this](HttpClient::State s) {
            add("state:" + enumName(s));
        });
        // Records the status and the announced length; the header bytes are ignored. The cases
        // expect -1 as the length for chunked and close-delimited bodies.
        QObject::connect(&c, &HttpClient::documentBegin, &c, [this](int status, const QByteArray&, qint64 length) {
            add(QStringLiteral("begin:%1:%2").arg(status).arg(length));
        });
        // Every chunk is kept in data, but an event is only added when the previous event is not
        // "data". A body delivered in five chunks therefore shows as one "data" entry, while data,
        // then a state change, then data would show two.
        QObject::connect(&c, &HttpClient::documentData, &c, [this](const QByteArray& chunk) {
            data += chunk;
            if (events.isEmpty() || events.last() != "data")
                add("data");
        });
        QObject::connect(&c, &HttpClient::documentEnd, &c, [this] { add("end"); });
        QObject::connect(&c, &HttpClient::locationChanged, &c, [this](const QString& url) { add("location:" + url); });
        // idleAtDone is updated before the event is added, so an onEvent hook reacting to "done:"
        // already sees the updated value.
        QObject::connect(&c, &HttpClient::requestDone, &c, [this](int error) {
            idleAtDone = idleAtDone && client.isIdle() && client.state() == HttpClient::State::Ready;
            add("done:" + enumName(HttpClient::Error(error)));
        });
    }

    // The event is appended before the hook runs, so a hook that snapshots events.size() counts
    // the triggering event itself.
    void add(const QString& event)
    {
        events << event;
        if (onEvent)
            onEvent(event);
    }

    // Counts requestDone reports so far; run() uses growth of this count to detect the end of its
    // own request.
    qsizetype doneCount() const
    {
        return std::count_if(events.begin(), events.end(), [](const QString& e) { return e.startsWith("done:"); });
    }

    // Returns the events that start with the prefix, in arrival order.
    QStringList matching(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : events) {
            if (e.startsWith(prefix))
                out << e;
        }
        return out;
    }

    // Starts a request and waits for its end; nothing may be heard inside get().
    QString run(const QString& url, int timeoutMs = 5000)
    {
        // Snapshots taken before get() so that events produced by this run can be told apart from
        // those of earlier runs on the same recorder.
        const qsizetype before = events.size();
        const qsizetype doneBefore = doneCount();
        client.get(url);
        // Fails if any signal fired synchronously inside get(); every report is expected to come
        // later from the event loop.
        EXPECT_EQ(events.size(), before) << "signal emitted inside get()";
        // qWaitFor keeps processing events until a new done appears or the timeout passes. The
        // default of 5000 ms is above every timeout the cases set.
        EXPECT_TRUE(QTest::qWaitFor([&] { return doneCount() > doneBefore; }, timeoutMs));
        // Picks the first done report of this run. If none arrived, value() returns an empty
        // string, so the caller's comparison fails instead of indexing out of range.
        return matching("done:").value(doneBefore);
    }
};

// Builds a server reply from raw blocks sent with delayMs between them; an empty list makes the
// server close without sending a byte.
OriginServer::Reply reply(QList<QByteArray> blocks, int delayMs = 0)
{
    OriginServer::Reply r;
    r.blocks = std::move(blocks);
    r.delayMs = delayMs;
    return r;
}

// Keeps each request's first line with its CRLF, e.g. "GET /1 HTTP/1.0\r\nHost: …" becomes "GET /1
// HTTP/1.0\r\n", so the request lines of several requests can be compared as one string.
QByteArray firstLines(const QList<QByteArray>& requests)
{
    QByteArray out;
    for (const QByteArray& r : requests)
        out += r.left(r.indexOf("\r\n") + 2);
    return out;
}

// A listening socket whose accept queue is full: the kernel drops further SYNs,
// so a connect to it neither succeeds nor fails.
class StalledListener {
public:
    // Binds to loopback with port 0 so the kernel chooses a free port, then reads it back with
    // getsockname. If any step fails, m_port stays 0 and ready() reports false.
    StalledListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // A backlog of 0 holds one connection that nobody accepts.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        (void)QTest::qWaitFor([this] { return m_filler.state() == QAbstractSocket::ConnectedState; }, 2000);
    }
    ~StalledListener() { ::close(m_fd); }
    quint16 port() const { return m_port; }
    // Usable only when a port was obtained and the filler connection really holds the queue slot.
    bool ready() const { return m_port != 0 && m_filler.state() == QAbstractSocket::ConnectedState; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    // Connects but is never accepted, so a later connect to the same port stays pending.
    QTcpSocket m_filler;
};

// ---- HttpResponseParser ----

struct Outcome {
    // Status of the last feed, or of finish() when the stream ends.
    Parser::Status status = Parser::Status::NeedMore;
    Parser::Error error = Parser::Error::None;
    int headers = 0;  // feeds that reported the head complete
    int statusCode = 0;
    QByteArray header;
    QByteArray body;
    // Sum of the bytes every feed reported as used; for a complete response it leaves out whatever
    // follows it.
    qsizetype consumed = 0;
    // The announced Content-Length; the cases expect -1 when it is absent or overridden.
    qint64 length = -1;
};

// Feeds the pieces in order, adding up body bytes and consumed counts and keeping only the last
// status. When streamEnds is set, finish() reports the closed connection and its status replaces
// the last one. The error, status code, head and length are read once all input has been fed.
Outcome parse(const QList<QByteArray>& pieces, bool streamEnds, qint64 maxBody)
{
    Parser parser(maxBody);
    Outcome out;
    for (const QByteArray& piece : pieces) {
        const Parser::Result r = parser.feed(piece);
        // Counts the feeds that reported the head ready, so the test can require exactly one such
        // report, or none when no status line was accepted.
        out.headers += r.headerReady ? 1 : 0;
        out.body += r.body;
        out.consumed += r.consumed;
        out.status = r.status;
    }
    if (streamEnds)
        out.status = parser.finish().status;
    out.error = parser.error();
    out.statusCode = parser.statusCode();
    out.header = parser.header();
    out.length = parser.contentLength();
    return out;
}

// One-byte pieces make the parser resume at every possible boundary, including inside the status
// line, header names, chunk sizes and the blank line.
QList<QByteArray> byteByByte(const QByteArray& bytes)
{
    QList<QByteArray> out;
    for (const char c : bytes)
        out.append(QByteArray(1, c));
    return out;
}

} // namespace

TEST(HttpResponseParserTest, FramesWholeAndByteByByte)
{
    using S = Parser::Status;
    using E = Parser::Error;
    struct Case {
        const char* name;
        QByteArray wire;
        // When true, parse() calls finish() after the bytes, which is how close-delimited bodies
        // end and how truncation is detected.
        bool streamEnds;  // the connection closes after the bytes
        qint64 maxBody;
        S status;
        E error;
        int statusCode;
        QByteArray body;
        qsizetype rest;   // bytes after the response, not consumed
        qint64 length;
    };
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // A head of exactly the limit, blank line included, and one a byte longer.
    const QByteArray filler = ok + "X-Fill: ";
    // filler + (K − filler.size() − 4) × 'a' + "\r\n\r\n" comes to exactly K bytes with K =
    // kMaxHeaderBytes; pastLimit uses −3, so it is K + 1.
    const QByteArray atLimit = filler + QByteArray(Parser::kMaxHeaderBytes - filler.size() - 4, 'a') + "\r\n\r\n";
    const QByteArray pastLimit = filler + QByteArray(Parser::kMaxHeaderBytes - filler.size() - 3, 'a') + "\r\n\r\n";
    // rest is the byte count left over after the response: "HTTP/1.1" after "hello" is 8, and
    // "NEXT" after the trailers is 4. The 304 and chunked cases expect length −1 even though a
    // Content-Length was sent. The cap cases still expect the bytes up to the cap ("hell",
    // "abcde") to be delivered before the failure. Cases rejected in the head expect statusCode 0.
    // The non-HTTP input is longer than the endless-head case, yet it is expected to fail as
    // NotHttp, not HeaderTooLarge.
    const Case cases[] = {
        {"by length, what follows left", ok + "Content-Length: 5\r\n\r\nhelloHTTP/1.1", false, -1, S::Complete, E::None,
         200, "hello", 8, 5},
        {"empty by length", ok + "Content-Length: 0\r\n\r\n", false, -1, S::Complete, E::None, 200, "", 0, 0},
        {"chunked with extensions and trailers",
         chunkedHead + "5;name=value\r\nhello\r\n6 ; x\r\n world\r\n0\r\nExpires: never\r\nX-T: 1\r\n\r\nNEXT",
         false, -1, S::Complete, E::None, 200, "hello world", 4, -1},
        {"chunked wins over Content-Length",
         ok + "Content-Length: 3\r\nTransfer-Encoding: gzip, Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n", false, -1,
         S::Complete, E::None, 200, "0123456789", 0, -1},
        {"until the close, bare LF head", "HTTP/1.0 200 OK\nServer: x\n\nall of it\r\n", true, -1, S::Complete,
         E::None, 200, "all of it\r\n", 0, -1},
        {"interim 100 skipped", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", false, -1,
         S::Complete, E::None, 200, "ok", 0, 2},
        {"304 has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, -1, S::Complete,
         E::None, 304, "", 0, -1},
        {"head at the limit", atLimit + "tail", true, -1, S::Complete, E::None, 200, "tail", 0, -1},
        {"head over the limit", pastLimit, false, -1, S::Failed, E::HeaderTooLarge, 0, "", 0, -1},
        {"endless head", ok + "X: " + QByteArray(70000, 'a'), false, -1, S::Failed, E::HeaderTooLarge, 0, "", 0, -1},
        {"body at its cap", ok + "Content-Length: 4\r\n\r\nfour", false, 4, S::Complete, E::None, 200, "four", 0, 4},
        {"body over its cap", ok + "Content-Length: 5\r\n\r\nhello", false, 4, S::Failed, E::TooLarge, 200, "hell",
         0, 5},
        {"chunked body over its cap", chunkedHead + "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n", false, 5, S::Failed,
         E::TooLarge, 200, "abcde", 0, -1},
        {"short body", ok + "Content-Length: 10\r\n\r\nhello", true, -1, S::Failed, E::ShortBody, 200, "hello", 0, 10},
        {"chunked cut before the last chunk", chunkedHead + "5\r\nhello\r\n", true, -1, S::Failed, E::ShortBody, 200,
         "hello", 0, -1},
        {"chunk longer than its size", chunkedHead + "3\r\nhello\r\n0\r\n\r\n", false, -1, S::Failed, E::BadChunk,
         200, "hel", 0, -1},
        {"chunk size not hexadecimal", chunkedHead + "zz\r\n", false, -1, S::Failed, E::BadChunk, 200, "", 0, -1},
        {"chunk size too large", chunkedHead + "1000000000000000\r\n", false, -1, S::Failed, E::BadChunk, 200, "", 0,
         -1},
        {"two different lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, -1, S::Failed,
         E::BadHeader, 0, "", 0, -1},
        {"length not a number", ok + "Content-Length: 5, 5\r\n\r\nhello", false, -1, S::Failed, E::BadHeader, 0, "",
         0, -1},
        {"status not three digits", "HTTP/1.1 20 OK\r\n\r\n", false, -1, S::Failed, E::BadHeader, 0, "", 0, -1},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n" + QByteArray(100000, 'x'), false, -1, S::Failed, E::NotHttp, 0, "", 0,
         -1},
        {"closed inside the head", ok + "Content-Le", true, -1, S::Failed, E::TruncatedHeader, 0, "", 0, -1},
        {"closed before a byte", "", true, -1, S::Failed, E::NoResponse, 0, "", 0, -1},
    };
    for (const Case& c : cases) {
        // Every case must give the same outcome whether it arrives in one piece or one byte at a
        // time.
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (whole ? ", whole" : ", byte by byte"));
            const Outcome out = parse(whole ? QList<QByteArray>{c.wire} : byteByByte(c.wire), c.streamEnds, c.maxBody);
            EXPECT_EQ(out.status, c.status);
            EXPECT_EQ(out.error, c.error);
            EXPECT_EQ(out.statusCode, c.statusCode);
            // A head counts as reported exactly once whenever a status code was parsed; the cases
            // that fail in the head expect 0 for both.
            EXPECT_EQ(out.headers, c.statusCode ? 1 : 0);
            EXPECT_EQ(out.body, c.body);
            EXPECT_EQ(out.length, c.length);
            if (c.status == S::Complete) {
                // On success the parser must consume exactly the response and leave any following
                // bytes, e.g. 8 bytes of the next "HTTP/1.1".
                EXPECT_EQ(out.consumed, c.wire.size() - c.rest);
                EXPECT_TRUE(out.header.startsWith("HTTP/1."));
                // The stored head keeps its terminating blank line, in either bare-LF or CRLF
                // form.
                EXPECT_TRUE(out.header.endsWith("\n\n") || out.header.endsWith("\n\r\n"));
            }
        }
    }
}

// With the second constructor argument set to true, the parser stops at the end of the head and
// treats nothing after it as body.
TEST(HttpResponseParserTest, HeadOnlyEndsAtTheBlankLine)
{
    // The answer to CONNECT: what follows is the tunnel's, not a body.
    Parser parser(-1, true);
    const QByteArray head = "HTTP/1.0 200 Connection established\r\nVia: p\r\n\r\n";
    // The extra bytes after the blank line must remain unconsumed, so consumed equals the head's
    // size and the body is empty.
    const Parser::Result r = parser.feed(QByteArray(head + "\x16\x03\x01"));
    EXPECT_EQ(r.status, Parser::Status::Complete);
    EXPECT_EQ(r.consumed, head.size());
    EXPECT_TRUE(r.body.isEmpty());
    // The lookup is made with a lower-case name against a "Via" header, so the expected match does
    // not depend on case.
    EXPECT_EQ(parser.headerValue("via"), "p");
}

// ---- HttpClient ----

TEST(HttpClientTest, SendsExactlyTheRequestLines)
{
    // One server is shared by all cases, so each case compares only the latest request it
    // recorded.
    OriginServer server;
    const QString port = QString::number(server.port());
    const QByteArray hostPort = server.hostPort();
    struct Case {
        const char* name;
        QString url;
        bool viaProxy;
        bool noCache;
        QByteArray expected;
    };
    // Direct requests use the path-and-query form with the port in Host, and the fragment is
    // dropped. Proxy requests use the absolute URL. Credentials and a default port of 80 are
    // removed, a non-default port is kept, and IPv6 hosts keep their brackets.
    const Case cases[] = {
        {"direct: origin form, port in Host, no fragment", "http://127.0.0.1:" + port + "/dir/p.html?a=1&b=%20#top",
         false, true, "GET /dir/p.html?a=1&b=%20 HTTP/1.0\r\nHost: " + hostPort + "\r\n" + kTail},
        {"direct: empty path", "http://127.0.0.1:" + port, false, true,
         "GET / HTTP/1.0\r\nHost: " + hostPort + "\r\n" + kTail},
        {"proxy: absolute URL, default port left out", "http://www.example.test/a?b", true, true,
         "GET http://www.example.test/a?b HTTP/1.0\r\nHost: www.example.test\r\n" + kTail},
        {"proxy: written default port left out, no credentials", "http://u:pw@www.example.test:80", true, true,
         "GET http://www.example.test/ HTTP/1.0\r\nHost: www.example.test\r\n" + kTail},
        {"proxy: other port kept, IPv6 in brackets", "http://[2001:db8::1]:8080/x", true, true,
         "GET http://[2001:db8::1]:8080/x HTTP/1.0\r\nHost: [2001:db8::1]:8080\r\n" + kTail},
        {"no-cache off", "http://127.0.0.1:" + port + "/", false, false,
         "GET / HTTP/1.0\r\nHost: " + hostPort + "\r\n" + QByteArray(kTail).replace("Pragma: no-cache\r\n", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        client.noCache = c.noCache;
        if (c.viaProxy) {
            // The origin server stands in as the proxy; only the bytes it receives are checked, so
            // any host named in the URL reaches it.
            client.proxyHost = "127.0.0.1";
            client.proxyPort = server.port();
        }
        Recorder rec(client);
        EXPECT_EQ(rec.run(c.url), "done:NoError");
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last(), c.expected);
    }
}

TEST(HttpClientTest, DeliversADocumentStepByStep)
{
    struct Case {
        const char* name;
        QList<QByteArray> blocks;
        bool collect;
        QString begin;
        // Delay in milliseconds the server waits between sending the blocks.
        int delayMs = 20;  // between the blocks
        int limitMs = 0;   // connect and idle limits
    };
    // The first case splits "Content-Length" across two blocks, so the head must be resumed in the
    // middle of a header name.
    const Case cases[] = {
        {"by length, collected", {"HTTP/1.1 200 OK\r\nContent-Len", "gth: 11\r\n\r\nhel", "lo world"}, true,
         "begin:200:11"},
        {"chunked, only counted",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "6\r\nhello \r\n", "5\r\nworld\r\n0\r\n\r\n"}, false,
         "begin:200:-1"},
        {"until the close", {"HTTP/1.0 200 OK\r\n\r\nhello", " world"}, true, "begin:200:-1"},
        // Longer in all than either limit: the connect limit ends with the
        // connection, and each byte holds the idle limit off.
        {"slow but steady", {"HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n", "hel", "lo wo", "rl", "d"}, true,
         "begin:200:11", 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginServer server;
        server.setReply("/doc", reply(c.blocks, c.delayMs));
        HttpClient client;
        client.collectBody = c.collect;
        // Limits are changed only when the case sets them; otherwise the client keeps its own
        // values.
        if (c.limitMs > 0) {
            client.connectTimeoutMs = c.limitMs;
            client.idleTimeoutMs = c.limitMs;
        }
        Recorder rec(client);
        const QString url = "http://127.0.0.1:" + QString::number(server.port()) + "/doc";
        EXPECT_EQ(rec.run(url), "done:NoError");

        // The full sequence is fixed. begin comes after the ReceivingBody state, every body chunk
        // collapses into one "data" entry, and the client is Ready before requestDone.
        EXPECT_EQ(rec.events, (QStringList{"state:NotConnected", "state:Resolving", "state:Resolved",
                                           "state:Connected", "state:WaitingHeader", "state:ReceivingBody", c.begin,
                                           "data", "end", "state:Ready", "done:NoError"}));
        EXPECT_TRUE(rec.idleAtDone);
        EXPECT_EQ(rec.data, "hello world");
        // With collectBody off, body() stays empty, yet bodyBytes() still counts all 11 bytes.
        EXPECT_EQ(client.body(), c.collect ? QByteArray("hello world") : QByteArray());
        EXPECT_EQ(client.bodyBytes(), 11);
        EXPECT_EQ(client.statusCode(), 200);
        EXPECT_TRUE(client.responseHeader().startsWith("HTTP/1."));
        EXPECT_TRUE(client.responseHeader().endsWith("\r\n\r\n"));
        // With no redirect, the location is the URL that was requested.
        EXPECT_EQ(client.location(), url);
        EXPECT_EQ(client.errorText(), "");
    }
}

TEST(HttpClientTest, FailuresEndTheRequestOnce)
{
    // A fresh Env per case keeps default replies and listening sockets from leaking between cases;
    // each Env also creates a stalled listener even when the case does not use it.
    struct Env {
        OriginServer origin;
        QTcpServer silent;  // accepts and never answers
        StalledListener stalled;
        QString base;
        QString url(quint16 port, const char* path = "/") const
        {
            return "http://127.0.0.1:" + QString::number(port) + path;
        }
    };
    struct Case {
        const char* name;
        // Each setup may change the client's settings or the servers before the request and
        // returns the URL to fetch.
        std::function<QString(HttpClient&, Env&)> setup;  // returns the URL
        HttpClient::Error error;
    };
    const Case cases[] = {
        {"not http", [](HttpClient&, Env&) { return QString("ftp://127.0.0.1/x"); }, HttpClient::BadUrl},
        {"no host", [](HttpClient&, Env&) { return QString("http:///x"); }, HttpClient::BadUrl},
        {"refused",
         [](HttpClient&, Env&) -> QString {
             // The probe stops listening when the lambda returns, leaving the port with no
             // listener, so connecting to it is expected to be refused.
             QTcpServer probe;
             probe.listen(QHostAddress::LocalHost, 0);
             return "http://127.0.0.1:" + QString::number(probe.serverPort()) + "/";
         },
         HttpClient::ConnectFailed},
        {"closed without a byte",
         [](HttpClient&, Env& e) {
             // An empty reply closes the connection without a byte; this is expected to count as a
             // failed connection, not as a bad response.
             e.origin.setDefaultReply(reply({}));
             return e.url(e.origin.port());
         },
         HttpClient::ConnectFailed},
        {"connect timeout",
         [](HttpClient& c, Env& e) {
             EXPECT_TRUE(e.stalled.ready());
             c.connectTimeoutMs = 200;
             return e.url(e.stalled.port());
         },
         HttpClient::ConnectTimeout},
        {"idle timeout",
         [](HttpClient& c, Env& e) {
             // The silent server accepts but never writes, so only the 200 ms idle limit can end
             // the request.
             e.silent.listen(QHostAddress::LocalHost, 0);
             c.idleTimeoutMs = 200;
             return e.url(e.silent.serverPort());
         },
         HttpClient::IdleTimeout},
        {"not an HTTP answer",
         [](HttpClient&, Env& e) {
             e.origin.setDefaultReply(reply({"SSH-2.0-OpenSSH_9.2\r\n"}));
             return e.url(e.origin.port());
         },
         HttpClient::BadResponse},
        {"malformed chunk",
         [](HttpClient&, Env& e) {
             e.origin.setDefaultReply(reply({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n"}));
             return e.url(e.origin.port());
         },
         HttpClient::BadResponse},
        {"short body",
         [](HttpClient&, Env& e) {
             e.origin.setDefaultReply(reply({"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello"}));
             return e.url(e.origin.port());
         },
         HttpClient::ShortBody},
        {"body over maxBodyBytes",
         [](HttpClient& c, Env& e) {
             c.maxBodyBytes = 4;
             e.origin.setDefaultReply(reply({"HTTP/1.0 200 OK\r\n\r\nhello"}));
             return e.url(e.origin.port());
         },
         HttpClient::TooLarge},
        {"proxy refuses the tunnel",
         [](HttpClient& c, Env& e) {
             c.proxyHost = "127.0.0.1";
             c.proxyPort = e.origin.port();
             // Replies are keyed by the CONNECT target, so the tunnel request gets 403 while no
             // origin request is ever made.
             e.origin.setReply("www.example.test:443", reply({"HTTP/1.0 403 Forbidden\r\n\r\n"}));
             return QString("https://www.example.test/");
         },
         HttpClient::ProxyRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        HttpClient client;
        Recorder rec(client);
        const QString url = c.setup(client, env);
        // Every failure must end in under 3 s, well inside run()'s 5 s wait, so a timeout that
        // never fires shows up as a failure here.
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(rec.run(url), "done:" + enumName(c.error));
        EXPECT_LT(clock.elapsed(), 3000);
        // A failure must produce exactly one requestDone and, as checked next, no documentEnd.
        EXPECT_EQ(rec.doneCount(), 1);
        EXPECT_TRUE(rec.idleAtDone);
        EXPECT_FALSE(client.errorText().isEmpty());
        EXPECT_FALSE(rec.events.contains("end"));
    }
}

TEST(HttpClientTest, AbortInEachStateEndsOnceWithAborted)
{
    struct Case {
        const char* name;
        QString trigger;
    };
    const Case cases[] = {
        {"while connecting", "state:Resolved"},
        {"waiting for the header", "state:WaitingHeader"},
        {"during the body", "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginServer server;
        // 300 ms between the two blocks keeps the request in the middle of the body long enough to
        // abort there.
        server.setReply("/slow", reply({"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nhello", "world"}, 300));
        HttpClient client;
        Recorder rec(client);
        bool abortedQuietly = false;
        rec.onEvent = [&](const QString& event) {
            // The Aborting check stops the hook from acting again if its trigger event recurs
            // after the abort.
            if (event != c.trigger || client.state() == HttpClient::State::Aborting)
                return;
            const qsizetype before = rec.events.size();
            client.abort();
            client.abort();  // a second one is nothing
            // The abort must emit nothing synchronously and leave the client in Aborting and not
            // idle; Ready and requestDone come later from the event loop.
            abortedQuietly = rec.events.size() == before && client.state() == HttpClient::State::Aborting
                             && !client.isIdle();
        };
        EXPECT_EQ(rec.run("http://127.0.0.1:" + QString::number(server.port()) + "/slow"), "done:Aborted");
        EXPECT_TRUE(abortedQuietly);
        const qsizetype at = rec.events.indexOf(c.trigger);
        ASSERT_GE(at, 0);
        // After the trigger, exactly these three events follow, and no "end" or further "data"
        // appears.
        EXPECT_EQ(rec.events.mid(at + 1), (QStringList{"state:Aborting", "state:Ready", "done:Aborted"}));
        EXPECT_TRUE(rec.idleAtDone);

        // The client is whole again, and no second report of the abort follows.
        rec.onEvent = nullptr;
        server.setReply("/next", reply({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}));
        EXPECT_EQ(rec.run("http://127.0.0.1:" + QString::number(server.port()) + "/next"), "done:NoError");
        // Across both runs there are exactly two done reports, which shows the abort was not
        // reported a second time.
        EXPECT_EQ(rec.matching("done:"), (QStringList{"done:Aborted", "done:NoError"}));
        EXPECT_EQ(client.body(), "ok");
    }
}

TEST(HttpClientTest, FollowsRedirectsThroughTheSameProxy)
{
    // The proxy's replies are keyed by absolute URL, since requests through a proxy carry the full
    // URL.
    OriginServer proxy;
    proxy.setReply("http://a.test/1",
                   reply({"HTTP/1.0 302 Found\r\nLocation: http://b.test:81/2\r\nContent-Length: 0\r\n\r\n"}));
    // The relative Location "/3?x=1" must resolve against b.test:81. The "ignored" body of the 301
    // is not delivered, because only the final 200 produces a begin event.
    proxy.setReply("http://b.test:81/2", reply({"HTTP/1.0 301 Moved\r\nLocation: /3?x=1\r\n\r\nignored"}));
    proxy.setReply("http://b.test:81/3?x=1", reply({"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone"}));
    HttpClient client;
    client.followRedirects = true;
    client.proxyHost = "127.0.0.1";
    client.proxyPort = proxy.port();
    Recorder rec(client);

    EXPECT_EQ(rec.run("http://a.test/1"), "done:NoError");
    EXPECT_EQ(rec.matching("location:"),
              (QStringList{"location:http://b.test:81/2", "location:http://b.test:81/3?x=1"}));
    EXPECT_EQ(rec.matching("begin:"), QStringList{"begin:200:4"});
    EXPECT_EQ(firstLines(proxy.requests()), "GET http://a.test/1 HTTP/1.0\r\n"
                                            "GET http://b.test:81/2 HTTP/1.0\r\n"
                                            "GET http://b.test:81/3?x=1 HTTP/1.0\r\n");
    ASSERT_EQ(proxy.requests().size(), 3);
    // After the redirect, Host must name the new host with its non-default port.
    EXPECT_TRUE(proxy.requests().at(2).contains("\r\nHost: b.test:81\r\n"));
    EXPECT_EQ(client.location(), "http://b.test:81/3?x=1");
    EXPECT_EQ(client.body(), "done");
}

TEST(HttpClientTest, FollowsAtMostTenRedirects)
{
    // With 10 hops, /r0 to /r9 redirect and /r10 answers 200. With 11 hops, /r10 also redirects.
    // In both cases the client makes 11 requests and follows 10 redirects, and in the second case
    // the eleventh redirect ends the request with TooManyRedirects and status 307.
    for (const int hops : {10, 11}) {
        SCOPED_TRACE(hops);
        OriginServer server;
        for (int i = 0; i < hops; ++i) {
            server.setReply("/r" + QByteArray::number(i),
                            reply({"HTTP/1.1 307 Temporary\r\nLocation: /r" + QByteArray::number(i + 1) + "\r\n\r\n"}));
        }
        server.setReply("/r" + QByteArray::number(hops), reply({"HTTP/1.0 200 OK\r\n\r\nend"}));
        HttpClient client;
        client.followRedirects = true;
        Recorder rec(client);
        const QString base = "http://127.0.0.1:" + QString::number(server.port());

        EXPECT_EQ(rec.run(base + "/r0"), hops == 10 ? "done:NoError" : "done:TooManyRedirects");
        EXPECT_EQ(rec.matching("location:").size(), 10);
        EXPECT_EQ(server.requests().size(), 11);
        EXPECT_EQ(client.location(), base + "/r10");
        EXPECT_EQ(client.statusCode(), hops == 10 ? 200 : 307);
    }
}

TEST(HttpClientTest, StatusHandlingFollowsTheSettings)
{
    struct Case {
        const char* name;
        QByteArray head;
        bool failOnErrorStatus;
        QString done;
        QStringList begins;
    };
    // followRedirects is left unset here, so a 302 is delivered as a document. With
    // failOnErrorStatus, an error status gives no begin event and no body, but the status code and
    // head are still recorded.
    const Case cases[] = {
        {"redirect not followed is a document", "HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n", false,
         "done:NoError", {"begin:302:4"}},
        {"error status as a document", "HTTP/1.0 404 Not Found\r\n", false, "done:NoError", {"begin:404:4"}},
        {"error status fails", "HTTP/1.0 404 Not Found\r\n", true, "done:ErrorStatus", {}},
        {"server error fails", "HTTP/1.0 500 Oops\r\n", true, "done:ErrorStatus", {}},
        {"success with failOnErrorStatus", "HTTP/1.0 200 OK\r\n", true, "done:NoError", {"begin:200:4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginServer server;
        // Each head gets Content-Length 4 to match the four-byte body "body".
        const QByteArray head = c.head + "Content-Length: 4\r\n\r\n";
        server.setDefaultReply(reply({head + "body"}));
        HttpClient client;
        client.failOnErrorStatus = c.failOnErrorStatus;
        Recorder rec(client);
        EXPECT_EQ(rec.run("http://127.0.0.1:" + QString::number(server.port()) + "/"), c.done);
        EXPECT_EQ(rec.matching("begin:"), c.begins);
        EXPECT_EQ(server.requests().size(), 1);
        // mid(9, 3) takes the three digits after "HTTP/1.0 ", e.g. "404".
        EXPECT_EQ(client.statusCode(), head.mid(9, 3).toInt());
        EXPECT_EQ(client.responseHeader(), head);
        EXPECT_EQ(client.body(), c.begins.isEmpty() ? QByteArray() : QByteArray("body"));
    }
}

TEST(HttpClientTest, RequestDoneHandlerStartsTheNextRequest)
{
    OriginServer server;
    for (const QByteArray path : {"/1", "/2", "/3"})
        server.setReply(path, reply({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n" + path}));
    const QString base = "http://127.0.0.1:" + QString::number(server.port());
    HttpClient client;
    QStringList bodies;
    bool idleInHandler = true;
    // The next get() is made from inside requestDone, which the client must accept because it is
    // already idle at that point.
    QObject::connect(&client, &HttpClient::requestDone, &client, [&](int error) {
        EXPECT_EQ(error, HttpClient::NoError);
        idleInHandler = idleInHandler && client.isIdle();
        bodies << QString::fromLatin1(client.body());
        // After the append, a count of 1 requests /2 and 2 requests /3; at 3 the chain stops. Each
        // body is its own two-byte path.
        if (bodies.size() < 3)
            client.get(base + "/" + QString::number(bodies.size() + 1));
    });
    client.get(base + "/1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 3; }, 5000));
    EXPECT_EQ(bodies, (QStringList{"/1", "/2", "/3"}));
    EXPECT_TRUE(idleInHandler);
    EXPECT_EQ(firstLines(server.requests()), "GET /1 HTTP/1.0\r\nGET /2 HTTP/1.0\r\nGET /3 HTTP/1.0\r\n");
}

namespace {

QSslCertificate certificate(const QString& name)
{
    // Test certificates are PEM files under the data/tls directory next to the test sources; a
    // file that fails to open is reported with its name.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../data/tls/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QSslCertificate(file.readAll(), QSsl::Pem);
}

QSslKey key(const QString& name)
{
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../data/tls/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // Keys are read as PEM-encoded elliptic-curve keys.
    return QSslKey(file.readAll(), QSsl::Ec, QSsl::Pem);
}

} // namespace

TEST(HttpClientTest, HttpsDirectAndThroughTheProxy)
{
    // Without TLS support in the Qt build, none of the cases could run.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    struct Case {
        const char* name;
        const char* server;  // certificate and key file name
        bool viaProxy;
        bool trustCa;
        QString host;        // "" for 127.0.0.1 and the server's port
        HttpClient::Error error;
        QList<QByteArray> requests;  // with PORT for the server's port
    };
    const QByteArray get = "GET /secure HTTP/1.0\r\nHost: ";
    // An https URL without a port tunnels to port 443, and the CONNECT request carries the same
    // target in Host.
    const QByteArray connect = "CONNECT localhost:443 HTTP/1.0\r\nHost: localhost:443\r\n\r\n";
    // Failed direct handshakes record no request. A failed tunnel records only the CONNECT. The
    // wronghost certificate is accepted when the URL names elsewhere.invalid, so the name check
    // uses the URL's host, not the proxy's address. The last case leaves the CA untrusted.
    const Case cases[] = {
        {"direct to an address", "server", false, true, "", HttpClient::NoError,
         {get + "127.0.0.1:PORT\r\n" + kTail}},
        {"tunnel to a name", "server", true, true, "localhost", HttpClient::NoError,
         {connect, get + "localhost\r\n" + kTail}},
        {"direct, certificate for another name", "wronghost", false, true, "", HttpClient::TlsFailed, {}},
        {"tunnel, certificate for another name", "wronghost", true, true, "localhost", HttpClient::TlsFailed,
         {connect}},
        {"tunnel checks the target's name, not the proxy's", "wronghost", true, true, "elsewhere.invalid",
         HttpClient::NoError,
         {QByteArray(connect).replace("localhost", "elsewhere.invalid"), get + "elsewhere.invalid\r\n" + kTail}},
        {"direct, unknown authority", "server", false, false, "", HttpClient::TlsFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsOriginServer server(certificate(c.server + QString(".pem")), key(c.server + QString(".key")));
        // The TLS server takes the proxy's role too, reading a CONNECT request before the
        // handshake when the case goes through the proxy.
        server.setExpectConnect(c.viaProxy);
        server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        const QByteArray port = QByteArray::number(server.port());
        HttpClient client;
        if (c.trustCa)
            client.addCaCertificates({certificate("ca.pem")});
        if (c.viaProxy) {
            client.proxyHost = "127.0.0.1";
            client.proxyPort = server.port();
        }
        Recorder rec(client);
        const QString url = c.host.isEmpty() ? QString("https://127.0.0.1:" + port + "/secure")
                                             : QString("https://" + c.host + "/secure");
        EXPECT_EQ(rec.run(url), "done:" + enumName(c.error));
        QList<QByteArray> expected;
        for (const QByteArray& r : c.requests)
            expected << QByteArray(r).replace("PORT", port);
        EXPECT_EQ(server.requests(), expected);
        EXPECT_EQ(client.body(), c.error == HttpClient::NoError ? QByteArray("secret") : QByteArray());
        if (c.error == HttpClient::TlsFailed) {
            EXPECT_FALSE(client.errorText().isEmpty());
        }
    }
}
