#include "server/MakerServer.h"
#include "server/RemoteJudge.h"

#include "analysis/IpCheck.h"
#include "analysis/JudgePage.h"
#include "analysis/ProxyVerdict.h"
#include "analysis/TProxyAnalyzer.h"
#include "net/HttpClient.h"
#include "support/ProxyFarm.h"
#include "support/TestClient.h"
#include "support/TestSupport.h"

#include "ServerTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::exchangeWith;
using cloakly::test::splitResponse;

namespace {

// The server stands on 127.0.0.3, so its own address differs from the one its
// loopback visitors come from (127.0.0.1).
constexpr char kServerAddress[] = "127.0.0.3";

class RemoteJudgeTest : public ::testing::Test {
protected:
    // Port 0 picks a free port. listen returns an empty string on success, and SetUp aborts the
    // test otherwise.
    void SetUp() override { ASSERT_EQ(server.listen(kServerAddress, 0), QString()); }

    QString judgeUrl() const
    {
        // The server's address and port, followed by kPath.
        return QStringLiteral("http://%1:%2%3").arg(kServerAddress).arg(server.port()).arg(RemoteJudge::kPath);
    }
    QByteArray bodyFor(const QByteArray& headerLines)
    {
        // Each given header line must end in \r\n; the final \r\n closes the head, so an empty
        // argument sends no headers.
        const QByteArray request = "GET " + QByteArray(RemoteJudge::kPath) + " HTTP/1.0\r\n" + headerLines + "\r\n";
        return splitResponse(exchangeWith(kServerAddress, server.port(), request)).body;
    }

    QTemporaryDir updates;
    // Declared after updates, so the temporary directory exists before the server takes its path
    // and outlives the server.
    MakerServer server{updates.path()};
};

} // namespace

// The page, byte for byte: the marker first, then one variable a line in the
// form the IP check parses, the visitor's text escaped.
TEST(RemoteJudgeReplyTest, EchoesEveryHeaderLineButHostAsCgiVariables)
{
    // Expected handling: Host and X-Forwarded-Host lines are dropped in any case, and so are lines
    // with no colon or no name. Values are trimmed of blanks and tabs. Names are upper-cased with
    // - turned to _ and prefixed HTTP_. A repeated name keeps each line, and an empty value still
    // gives a variable.
    const QList<QByteArray> lines{
        "Host: 203.0.113.7:8080",
        "Accept-Language:  en-GB \t",
        "x-odd-Name:<script>alert('&')</script>",
        "X-Forwarded-Host: 203.0.113.7",
        "host: lower.example",
        "no colon here",
        " : no name",
        "Via: 1.1 relay",
        "Via: 1.0 second",
        "X-Empty:",
    };
    const QByteArray answer =
        RemoteJudge::reply(QHostAddress(QStringLiteral("::ffff:198.51.100.20")), QHostAddress(QStringLiteral("192.0.2.1")), lines);
    const test::ParsedResponse parts = splitResponse(answer);
    const QByteArray body = "<!Created by #Kestrune#><BR>\r\n"
                            "REMOTE_ADDR = 198.51.100.20<br>\r\n"
                            "HTTP_ACCEPT_LANGUAGE = en-GB<br>\r\n"
                            "HTTP_X_ODD_NAME = &lt;script&gt;alert('&amp;')&lt;/script&gt;<br>\r\n"
                            "HTTP_VIA = 1.1 relay<br>\r\n"
                            "HTTP_VIA = 1.0 second<br>\r\n"
                            "HTTP_X_EMPTY = <br>\r\n"
                            "SERVER_ADDR = 192.0.2.1<br>\r\n";
    EXPECT_EQ(parts.body, body);
    // Content-Length must equal the body's byte count.
    EXPECT_EQ(parts.head, QByteArray("HTTP/1.0 200 OK\r\n"
                                     "Content-Type: text/html\r\n"
                                     "X-Content-Type-Options: nosniff\r\n"
                                     "Cache-Control: no-store\r\n"
                                     "Content-Length: "
                                     + QByteArray::number(body.size()) + "\r\n\r\n"));
    EXPECT_TRUE(body.startsWith(kJudgeMarker));
}

// The program's own IP check, on the page fetched by the program's own client:
// the visitor's address is read, the server's own is not.
TEST_F(RemoteJudgeTest, TheIpCheckReadsThePeerAndIgnoresTheServerAddress)
{
    HttpClient client;
    client.failOnErrorStatus = true;
    int done = -1;
    QObject::connect(&client, &HttpClient::requestDone, &client, [&](int error) { done = error; });
    // A query string on the judge path still gets the page.
    client.get(judgeUrl() + QStringLiteral("?ignored=1&x=<y>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done >= 0; }, 10000));
    ASSERT_EQ(done, HttpClient::NoError) << client.errorText().toStdString();
    const QByteArray body = client.body();
    EXPECT_TRUE(body.startsWith(kJudgeMarker));
    EXPECT_TRUE(body.contains("SERVER_ADDR = 127.0.0.3<br>"));

    const QList<IpRow> rows = JudgeReplyRows(body);
    // Only REMOTE_ADDR yields a row, carrying the visitor's 127.0.0.1.
    EXPECT_EQ(rows, (QList<IpRow>{{"127.0.0.1", "Test Result", "REMOTE_ADDR"}}));
    const IpCheckResult result = DecideActiveIp(rows, {QStringLiteral("127.0.0.1")});
    EXPECT_EQ(result.activeIP, "127.0.0.1");
    EXPECT_EQ(result.connectionType, "Direct");
    EXPECT_EQ(result.proxyIP, "0.0.0.0");
}

// The analyzer's classification of what reached the judge, with the active IP
// taken as 127.0.0.9: only a line carrying it makes a proxy transparent, and a
// visitor's markup comes back inert.
TEST_F(RemoteJudgeTest, TheAnalyzerSeesWhatAProxyPassedOn)
{
    struct Case {
        const char* name;
        QByteArray headerLines;
        ProxyStatus expected;
    };
    const Case cases[] = {
        {"a transparent proxy's forwarding line", "Accept: */*\r\nX-Forwarded-For: 127.0.0.9\r\n",
         ProxyStatus::Transparent},
        {"nothing of the visitor's", "Accept: */*\r\nVia: 1.1 relay\r\n", ProxyStatus::Anonymous},
        {"the address only in the Host line", "Host: 127.0.0.9\r\n", ProxyStatus::Anonymous},
        {"markup", "X-Test: <script>alert(1)</script>\r\n", ProxyStatus::Anonymous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = bodyFor(c.headerLines);
        ASSERT_TRUE(body.startsWith(kJudgeMarker)) << body.left(100).toStdString();
        EXPECT_FALSE(body.contains("<script>"));
        ProxyTestOutcome outcome;
        // Built by hand as a completed HTTP test whose body is the page, so only the page's
        // content decides the status.
        outcome.httpTested = outcome.httpCompleted = true;
        outcome.body = body;
        EXPECT_EQ(ClassifyProxy(outcome, "127.0.0.9").status, c.expected);
    }
    // Shows the escaped form a tag in a header value takes on the page.
    EXPECT_TRUE(bodyFor("X-Test: <b>\r\n").contains("HTTP_X_TEST = &lt;b&gt;<br>\r\n"));
}

// The analyzer's own worker, through a loopback proxy, takes the page for a
// judge's: the marker survives the relay.
TEST_F(RemoteJudgeTest, AnAnalyzerWorkerJudgesAProxyByIt)
{
    test::ProxyFarm farm;
    const test::ProxyFarm::Entry proxy = farm.add(test::ProxyFarm::Behaviour::Anonymous);
    // A port of 0 is taken as the proxy failing to start.
    ASSERT_NE(proxy.port, 0);
    TProxyAnalyzer::Tests tests;
    // Only the plain HTTP test runs, against this server's judge page.
    tests.ssl = tests.tunnel = false;
    tests.judgeUrl = judgeUrl();
    tests.timeoutMs = 10000;
    test::ManualClock clock;
    TProxyAnalyzer worker(tests, clock);
    bool done = false;
    QObject::connect(&worker, &TProxyAnalyzer::testsDone, &worker, [&] { done = true; });
    // An empty first argument, then the proxy's address and its port as text.
    worker.dispatch({}, proxy.address, QString::number(proxy.port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    const ProxyVerdict verdict = ClassifyProxy(worker.outcome(), "127.0.0.9");
    EXPECT_EQ(verdict.status, ProxyStatus::Anonymous) << worker.outcome().body.left(200).toStdString();
    EXPECT_TRUE(verdict.working());
}
