/*
 * Tests the judge. JudgePage builds an HTTP answer that echoes a request's header lines, and
 * JudgeServer serves that answer over TCP. The page tests compare exact bytes and build the
 * expected head with answerHead, so Content-Length must equal the marker line plus the echoed
 * lines. The server tests start on a list of ports and wait for ServerStarted to be set from the
 * event loop. They also check the fallback from a busy port and the failure report when no port
 * can be opened.
 */
#include "analysis/JudgePage.h"
#include "analysis/JudgeServer.h"

#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using namespace cloakly;
using cloakly::test::TestClient;

namespace {

// Every judge body starts with this line: 24 marker bytes, <BR> and CRLF, 30 bytes in all. That is
// why a page holding only this line has Content-Length 30.
const QByteArray kMarkerLine = QByteArray(kJudgeMarker) + "<BR>\r\n";

// The status line repeats the request's version, and each case passes in the length of its own
// body.
QByteArray answerHead(const QByteArray& version, qsizetype bodySize)
{
    return version + " 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(bodySize)
           + "\r\n\r\n";
}

// A port nothing listens on right now.
} // namespace

TEST(JudgePageTest, OnlyAHostLineLeavesTheMarkerAlone)
{
    EXPECT_EQ(JudgePage("HTTP/1.0", {"Host: 127.0.0.1:8080"}),
              "HTTP/1.0 200 OK\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 30\r\n"
              "\r\n"
              "<!Created by #Kestrune#><BR>\r\n");
}

TEST(JudgePageTest, EchoesEveryLineButHostLinesWithTheirNumbers)
{
    struct Case {
        const char* name;
        QByteArray version;
        QList<QByteArray> lines;
        QByteArray echoed;  // the body after the marker line
    };
    // Numbering counts every received line, Host lines included, starting at 1, so dropping "Host:
    // judge" makes the first echoed line HDR2. Any line containing "host:" in any case is dropped,
    // such as X-Forwarded-Host or a Referer holding "localhost:". Lines are echoed byte for byte,
    // blank ones too.
    const Case cases[] = {
        {"Host first", "HTTP/1.0",
         {"Host: judge", "Accept: */*", "Via: 1.1 cache", "X-Forwarded-For: 10.0.0.9"},
         "HDR2) Accept: */*<BR>\r\nHDR3) Via: 1.1 cache<BR>\r\nHDR4) X-Forwarded-For: 10.0.0.9<BR>\r\n"},
        // A transparent proxy that puts its line first is seen.
        {"X-Forwarded-For first", "HTTP/1.0", {"X-Forwarded-For: 10.0.0.9", "Host: judge"},
         "HDR1) X-Forwarded-For: 10.0.0.9<BR>\r\n"},
        // Host lines in any case, and any line holding "host:", are left out.
        {"host in other cases", "HTTP/1.0",
         {"host: 1.2.3.4:3128", "HOST: a", "X-Forwarded-Host: b", "Referer: http://localhost:81/", "hOsT:c", "Via: v"},
         "HDR6) Via: v<BR>\r\n"},
        {"lines as received", "HTTP/1.1", {"  odd\tline : <b>x</b> ", "", "Cookie: a=b"},
         "HDR1)   odd\tline : <b>x</b> <BR>\r\nHDR2) <BR>\r\nHDR3) Cookie: a=b<BR>\r\n"},
        {"no lines", "HTTP/1.1", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = kMarkerLine + c.echoed;
        EXPECT_EQ(JudgePage(c.version, c.lines), answerHead(c.version, body.size()) + body);
    }
}

TEST(JudgeServerTest, EchoesARequestOverTheSocket)
{
    // Port "0" lets the system choose a port, and start returns the port it actually got.
    // ServerStarted is still false when start returns and turns true only after the event loop
    // runs, so the test waits up to two seconds for it.
    JudgeServer judge;
    judge.address = "127.0.0.1";
    judge.ports = {QStringLiteral("0")};
    const QString port = judge.start();
    ASSERT_FALSE(port.isEmpty()) << judge.lastError().toStdString();
    EXPECT_FALSE(judge.ServerStarted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return judge.ServerStarted; }, 2000));

    TestClient client(port.toUShort());
    client.send("GET / HTTP/1.1\r\n"
                "X-Forwarded-For: 10.0.0.7\r\n"
                "Host: 127.0.0.1:" + port.toLatin1() + "\r\n"
                "X-Forwarded-For: 10.0.0.8\r\n"
                "HOST: a\r\n"
                "Via: 1.1 relay\r\n"
                "host: b\r\n"
                "X-Forwarded-Host: c\r\n"
                "\r\n");
    // 130 bytes is the 30-byte marker line plus 37, 37 and 26 bytes for the three echoed lines.
    // The numbers 1, 3 and 5 show that the dropped Host lines still use up a number.
    EXPECT_EQ(client.waitForClose(),
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: text/html\r\n"
              "Content-Length: 130\r\n"
              "\r\n"
              "<!Created by #Kestrune#><BR>\r\n"
              "HDR1) X-Forwarded-For: 10.0.0.7<BR>\r\n"
              "HDR3) X-Forwarded-For: 10.0.0.8<BR>\r\n"
              "HDR5) Via: 1.1 relay<BR>\r\n");
    // After stop the listening socket is closed.
    judge.stop();
    EXPECT_FALSE(judge.server().isListening());
}

TEST(JudgeServerTest, StartFallsBackToTheNextPort)
{
    // A socket already listening on a system-chosen port makes the first entry in the list fail.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString takenPort = QString::number(taken.serverPort());

    JudgeServer judge;
    judge.address = "127.0.0.1";
    judge.ports = {takenPort, QStringLiteral("0")};
    const QString port = judge.start();
    EXPECT_FALSE(port.isEmpty());
    // The returned value is the bound port, never the "0" that was asked for.
    EXPECT_NE(port, "0");  // the port it really listens on
    EXPECT_EQ(judge.server().port(), port.toUShort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return judge.ServerStarted; }, 2000));

    // None listens: no port, a reason, and the flag stays clear.
    judge.ports = {takenPort, QStringLiteral("http")};
    // Every entry fails, so start returns an empty string. lastError names the busy port with the
    // system's reason, and nothing is left listening.
    EXPECT_EQ(judge.start(), QString());
    EXPECT_FALSE(judge.ServerStarted);
    EXPECT_TRUE(judge.lastError().contains(takenPort + QStringLiteral(": Address already in use")))
        << judge.lastError().toStdString();
    EXPECT_FALSE(judge.server().isListening());
    // ServerStarted must stay false even after pending events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(judge.ServerStarted);
}
