/*
 * Tests StartupVersionCheck, which fetches a one-line version document and emits newerVersion only
 * when that version is above the running one. run() spies on the signal, starts the check and
 * polls running() until it ends, then returns every announced version. The tests pin the exact
 * request bytes and the one-run-per-object rule. They check silence for error statuses, redirects,
 * HTML, over-long and truncated bodies, an abort, and a refused connection. The last test runs the
 * check over HTTPS, trusting a test CA.
 */
#include "net/HttpClient.h"
#include "update/StartupVersionCheck.h"

#include "support/OriginServer.h"
#include "support/TlsOriginServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;

namespace {

const QByteArray kTarget = "/updates/ck_lastversion.txt";

QByteArray answer(const QByteArray& status, const QByteArray& body)
{
    // Like the download tests' helper but with the status first, and it marks the body as
    // text/plain.
    return "HTTP/1.0 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

class StartupVersionCheckTest : public ::testing::Test {
protected:
    QString url() const { return QString::fromLatin1("http://" + origin.hostPort() + kTarget); }
    // Runs one check to its end; returns what it announced (empty: nothing).
    QStringList run(StartupVersionCheck& check)
    {
        // The spy is attached before start so that an emission during start is recorded.
        QSignalSpy spy(&check, &StartupVersionCheck::newerVersion);
        check.start(url());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !check.running(); }, 10000));
        QStringList announced;
        for (const QList<QVariant>& args : spy)
            announced << args.at(0).toString();
        return announced;
    }

    OriginServer origin;
};

} // namespace

TEST_F(StartupVersionCheckTest, SendsTheRequestOfTheClientDefaultsDirectly)
{
    origin.setReply(kTarget, {{answer("200 OK", "2.0.0.1")}});
    StartupVersionCheck check("2.0.0.1");
    run(check);
    ASSERT_EQ(origin.requests().size(), 1);
    // The request is compared byte for byte: method line, Host, then the client's default headers
    // in this order, with nothing added by the check.
    EXPECT_EQ(origin.requests().at(0), "GET " + kTarget + " HTTP/1.0\r\n"
                                       "Host: " + origin.hostPort() + "\r\n"
                                       "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                       "Pragma: no-cache\r\n"
                                       "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                       "\r\n");
    // Once per run.
    check.start(url());
    // A second start on the same object does nothing: it is not running and no second connection
    // is opened.
    EXPECT_FALSE(check.running());
    EXPECT_EQ(origin.connectionCount(), 1);
}

// Running 2.0.1.10 in the first rows (the digit comparison's "newer" was
// older), 2.0.2.0 where noted.
TEST_F(StartupVersionCheckTest, SpeaksOnlyForARealNewerVersion)
{
    struct Case {
        const char* name;
        OriginServer::Reply reply;
        const char* running;
        QStringList announced;
    };
    const QByteArray endless = "9.9.9.9" + QByteArray(70 * 1024, ' ');
    const Case cases[] = {
        {"newer", {{answer("200 OK", "2.0.2.0")}}, "2.0.1.10", {"2.0.2.0"}},
        {"newer with a final line end", {{answer("200 OK", "2.0.2.0\r\n")}}, "2.0.1.10", {"2.0.2.0"}},
        {"equal", {{answer("200 OK", "2.0.1.10")}}, "2.0.1.10", {}},
        {"more digits but older", {{answer("200 OK", "2.0.1.10")}}, "2.0.2.0", {}},
        {"lower", {{answer("200 OK", "1.9")}}, "2.0.1.10", {}},
        {"a version on an error page", {{answer("404 Not Found", "9.9.9.9")}}, "2.0.1.10", {}},
        {"a version on a server error", {{answer("500 Oops", "9.9.9.9")}}, "2.0.1.10", {}},
        {"a version on a redirect", {{answer("302 Found", "9.9.9.9")}}, "2.0.1.10", {}},
        {"an HTML page", {{answer("200 OK", "<html>9.9.9.9</html>")}}, "2.0.1.10", {}},
        {"an endless answer", {{"HTTP/1.0 200 OK\r\n\r\n" + endless}}, "2.0.1.10", {}},
        {"cut short", {{"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n9.9.9.9"}}, "2.0.1.10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        origin.setReply(kTarget, c.reply);
        // A new check for every case, since each object runs only once.
        StartupVersionCheck check(QString::fromLatin1(c.running));
        EXPECT_EQ(run(check), c.announced);
    }
}

TEST_F(StartupVersionCheckTest, NoAnswerOrAnAbortStaysSilent)
{
    origin.setReply(kTarget, {{}, 0, false});  // accepts and never answers
    StartupVersionCheck check("2.0.0.1");
    QSignalSpy spy(&check, &StartupVersionCheck::newerVersion);
    check.start(url());
    // Waiting until the request reaches the server makes the abort hit a GET that is really
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return origin.requests().size() == 1; }, 5000));
    EXPECT_TRUE(check.running());
    check.abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.running(); }, 5000));
    EXPECT_EQ(spy.count(), 0);

    // Nothing listening at all.
    StartupVersionCheck refused("2.0.0.1");
    QSignalSpy refusedSpy(&refused, &StartupVersionCheck::newerVersion);
    // freeLoopbackPort gives a port with nothing listening, so the connection is refused. The
    // check must still end, and without a signal.
    refused.start("http://127.0.0.1:" + QString::number(cloakly::test::freeLoopbackPort()) + "/updates/x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.running(); }, 10000));
    EXPECT_EQ(refusedSpy.count(), 0);
}

// An https updates address goes through the client's TLS, certificate checked.
TEST_F(StartupVersionCheckTest, WorksOverHttps)
{
    auto pem = [](const char* name) {
        // Test keys and certificates are read from data/tls next to the test sources.
        QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../data/tls/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    cloakly::test::TlsOriginServer server(QSslCertificate(pem("server.pem")), QSslKey(pem("server.key"), QSsl::Ec));
    server.setReply("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\n2.0.0.2");
    StartupVersionCheck check("2.0.0.1");
    // The test CA is added to the check's own client before start, so the server certificate can
    // be verified.
    check.VersionClient().addCaCertificates({QSslCertificate(pem("ca.pem"))});
    QSignalSpy spy(&check, &StartupVersionCheck::newerVersion);
    check.start("https://127.0.0.1:" + QString::number(server.port()) + "/updates/ck_lastversion.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.running(); }, 10000));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "2.0.0.2");
}
