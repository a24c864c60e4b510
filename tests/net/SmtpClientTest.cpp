/*
 * Tests the mail-sending code in three layers: SmtpReply parsing of server replies, whole, in
 * pieces and at their size limits; SmtpClient::messageData, which builds the header and
 * dot-stuffed body; and whole sessions against a scripted SmtpServer. Session connects connected
 * to send, sent to quit, and failed to quit unless quitOnFailure is false, and records each signal
 * name in order. Tests then compare that event list with the commands the server received.
 * withoutDate removes the Date header so that messages built at different moments can be compared.
 */
#include "net/SmtpClient.h"

#include "support/SmtpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <functional>

using namespace cloakly;
using cloakly::test::SmtpServer;
using Step = SmtpServer::Step;

namespace {

// The body's second line starts with a dot, so a whole session shows the dot stuffing on the wire.
const SmtpMessage kMessage{"user@example.org", "support@kestrune.test", "SUPPORT! - Hello",
                           "First line\n.starts with a dot\n"};

// Drives a client through a whole mail the way the support dialog does, and
// records the signals in order.
struct Session {
    SmtpClient client;
    // Signal names in the order they were emitted; tests compare whole sequences.
    QStringList events;
    QString failure;
    // When false, a failure is left without a QUIT, so tests can see the client's own reaction.
    bool quitOnFailure = true;

    // The message is captured by value, so the connected handler still has it after the
    // constructor returns.
    explicit Session(const SmtpMessage& message = kMessage)
    {
        QObject::connect(&client, &SmtpClient::connected, &client, [this, message] {
            events << "connected";
            client.send(message);
        });
        QObject::connect(&client, &SmtpClient::sent, &client, [this] {
            events << "sent";
            client.quit();
        });
        QObject::connect(&client, &SmtpClient::closed, &client, [this] { events << "closed"; });
        QObject::connect(&client, &SmtpClient::failed, &client, [this](const QString& text) {
            events << "failed";
            failure = text;
            if (quitOnFailure)
                client.quit();
        });
    }

    // Waits at most 5 s for closed or failed; a failure followed by QUIT stops this wait at
    // failed, so callers that need closed must wait again.
    void run(quint16 port)
    {
        client.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return events.contains("closed") || events.contains("failed"); }, 5000));
    }
};

// The Latin-1 round trip maps each byte to one character and back, so no byte changes except the
// removed Date line.
QByteArray withoutDate(QByteArray data)
{
    return QString::fromLatin1(data)
        .remove(QRegularExpression(QStringLiteral("Date: [^\r]*\r\n")))
        .toLatin1();
}

} // namespace

TEST(SmtpReplyTest, ParsesWholeAndInPieces)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        SmtpReply::Status status;
        int code;
        QString text;
        qsizetype consumed;
    };
    using S = SmtpReply::Status;
    // consumed counts only this reply's bytes. For example, "250-a\r\n" (7), "250-b b\r\n" (9) and
    // "250 c\r\n" (7) give 23, and the text joins the lines after the code with single spaces. A
    // malformed reply consumes 0.
    const Case cases[] = {
        {"one line", "220 ready\r\n", S::Complete, 220, "220 ready", 11},
        {"multi-line", "250-a\r\n250-b b\r\n250 c\r\n", S::Complete, 250, "250 a b b c", 23},
        {"bare code", "250\r\n", S::Complete, 250, "250", 5},
        {"LF only", "354 go\n", S::Complete, 354, "354 go", 7},
        {"next reply stays", "250 ok\r\n221 bye\r\n", S::Complete, 250, "250 ok", 8},
        {"control bytes dropped", "550 bad\x01\x7f\tuser\r\n", S::Complete, 550, "550 baduser", 16},
        {"not a code", "hello\r\n", S::Malformed, 0, "Unexpected reply from the mail server: hello", 0},
        {"short code", "25\r\n", S::Malformed, 0, "Unexpected reply from the mail server: 25", 0},
        {"bad separator", "250x\r\n", S::Malformed, 0, "Unexpected reply from the mail server: 250x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmtpReply whole = SmtpReply::parse(c.bytes);
        EXPECT_EQ(whole.status, c.status);
        // The code is checked only for complete replies.
        EXPECT_EQ(whole.code, c.status == S::Complete ? c.code : whole.code);
        EXPECT_EQ(whole.text, c.text);
        EXPECT_EQ(whole.consumed, c.consumed);
        // Every cut before the first line's end is simply incomplete.
        const qsizetype firstLineEnd = c.bytes.indexOf('\n');
        // The cut runs up to the position of the first LF, so every prefix lacks it; even "hello"
        // without its line end is Incomplete, not Malformed.
        for (qsizetype cut = 0; cut <= firstLineEnd; ++cut)
            EXPECT_EQ(SmtpReply::parse(c.bytes.left(cut)).status, S::Incomplete) << cut;
        // A multi-line reply is incomplete until its last line has ended.
        if (c.status == S::Complete) {
            // One byte short, meaning only the final LF is missing.
            EXPECT_EQ(SmtpReply::parse(c.bytes.left(c.consumed - 1)).status, S::Incomplete);
        }
    }
}

TEST(SmtpReplyTest, EndlessBytesAreTooLarge)
{
    // One byte over the line limit with no line end at all.
    const QByteArray longLine(SmtpReply::kMaxLine + 1, 'x');
    QByteArray endlessReply;
    // Each continuation line is short, so only the total size passes kMaxReply.
    while (endlessReply.size() <= SmtpReply::kMaxReply)
        endlessReply += "250-more and more\r\n";
    for (const QByteArray& bytes : {longLine, QByteArray("250 " + longLine + "\r\n"), endlessReply}) {
        const SmtpReply reply = SmtpReply::parse(bytes);
        EXPECT_EQ(reply.status, SmtpReply::Status::TooLarge);
        EXPECT_EQ(reply.text, "Reply from the mail server is too long");
    }
}

TEST(SmtpClientTest, MessageDataHasCrLfLinesAndDotStuffing)
{
    struct Case {
        const char* name;
        QString body;
        QByteArray expected;
    };
    // 1200 bytes on one line: the test expects a break after 998 bytes, with the remaining 202 on
    // a line of their own.
    const QByteArray longLine(1200, 'a');
    // A lone CR counts as a line end: "a\r\n\rb\nc" becomes a, an empty line, b and c, each ended
    // with CR LF. A last line without a break gets one, and an empty body adds nothing before the
    // final dot line.
    const Case cases[] = {
        {"dots stuffed only at line start", ".\nx.y\n..z\n. \n", "..\r\nx.y\r\n...z\r\n.. \r\n"},
        {"mixed line ends, empty lines kept", "a\r\n\rb\nc", "a\r\n\r\nb\r\nc\r\n"},
        {"no body", "", ""},
        {"only a line break", "\n", "\r\n"},
        {"over-long line broken", QString::fromLatin1(longLine),
         longLine.left(998) + "\r\n" + longLine.mid(998) + "\r\n"},
        {"non-ASCII as UTF-8", QString::fromUtf8("Grüße"), "Gr\xc3\xbc\xc3\x9f" "e\r\n"},
    };
    // A fixed UTC time makes the Date header exact, with offset +0000.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = SmtpClient::messageData({"a@b.c", "s@k.t", "Subject", c.body}, date);
        EXPECT_EQ(data, "From: a@b.c\r\n"
                        "To: s@k.t\r\n"
                        "Subject: Subject\r\n"
                        "Date: 05 Mar 2024 14:07:09 +0000\r\n"
                        "MIME-Version: 1.0\r\n"
                        "Content-Type: text/plain; charset=UTF-8\r\n"
                        "Content-Transfer-Encoding: 8bit\r\n"
                        "\r\n"
                        + c.expected + ".\r\n");
    }
}

TEST(SmtpClientTest, HeaderValuesStayOnTheirLine)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // The subject contains CR LF, which the test expects as two spaces, so no Bcc line starts.
    const QByteArray injected = SmtpClient::messageData(
        {"a@b.c", "s@k.t", "Hi\r\nBcc: victim@example.org", ""}, date);
    EXPECT_TRUE(injected.contains("Subject: Hi  Bcc: victim@example.org\r\n"));
    EXPECT_FALSE(injected.contains("\nBcc"));

    // Text beyond ASCII goes as encoded words that decode to the subject.
    const QString subject = QString::fromUtf8("SUPPORT! - Çok güzel ") + QString(40, QChar(0x20AC));
    const QByteArray data = SmtpClient::messageData({"a@b.c", "s@k.t", subject, ""}, date);
    // 9 is the length of "Subject: ".
    const qsizetype start = data.indexOf("Subject: ") + 9;
    const QByteArray header = data.mid(start, data.indexOf("\r\nDate:") - start);
    QByteArray decoded;
    // Folded lines are split at LF; trimming removes the CR and the whitespace that begins a
    // folded line.
    for (const QByteArray& folded : header.split('\n')) {
        const QByteArray word = folded.trimmed();
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
        EXPECT_LE(word.size(), 75);
        // 10 is the length of "=?UTF-8?B?", and 12 adds the 2 bytes of "?=". The decoded bytes are
        // joined before the UTF-8 conversion.
        decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    EXPECT_EQ(QString::fromUtf8(decoded), subject);
}

TEST(SmtpClientTest, SendsOneMailStepByStep)
{
    SmtpServer server;
    Session session;
    session.run(server.port());

    EXPECT_EQ(session.events, (QStringList{"connected", "sent", "closed"}));
    EXPECT_EQ(server.commands(), (QList<QByteArray>{"EHLO cloakly", "MAIL FROM:<user@example.org>",
                                                    "RCPT TO:<support@kestrune.test>", "DATA",
                                                    "QUIT"}));
    // The bytes sent after DATA match messageData, apart from the Date line.
    EXPECT_EQ(withoutDate(server.message()),
              withoutDate(SmtpClient::messageData(kMessage, QDateTime::currentDateTime())));
    EXPECT_TRUE(server.message().endsWith("First line\r\n..starts with a dot\r\n.\r\n"));
}

TEST(SmtpClientTest, GreetsWithHeloWhenEhloIsUnknown)
{
    SmtpServer server;
    // A 502 reply to EHLO is answered with HELO, and the session still succeeds.
    server.setReply(Step::Ehlo, "502 5.5.1 Command not implemented");
    Session session;
    session.run(server.port());

    EXPECT_EQ(session.events, (QStringList{"connected", "sent", "closed"}));
    ASSERT_GE(server.commands().size(), 2);
    EXPECT_EQ(server.commands().mid(0, 2), (QList<QByteArray>{"EHLO cloakly", "HELO cloakly"}));
}

TEST(SmtpClientTest, AFailingStepReportsTheServersTextAndStops)
{
    struct Case {
        Step step;
        QByteArray reply;
        QString text;
        // Empty for the greeting, where the client has sent nothing before its QUIT.
        QByteArray lastCommand;  // before the QUIT the failure leads to
    };
    const Case cases[] = {
        {Step::Greeting, "554 5.3.2 No service here", "554 5.3.2 No service here", ""},
        {Step::Ehlo, "421 4.3.2 Shutting down", "421 4.3.2 Shutting down", "EHLO cloakly"},
        {Step::MailFrom, "553 5.1.8 Bad sender", "553 5.1.8 Bad sender",
         "MAIL FROM:<user@example.org>"},
        {Step::RcptTo, "550-5.1.1 No such user\r\n550 5.1.1 Try another",
         "550 5.1.1 No such user 5.1.1 Try another", "RCPT TO:<support@kestrune.test>"},
        {Step::Data, "554 5.5.1 No valid recipients", "554 5.5.1 No valid recipients", "DATA"},
        {Step::Message, "552 5.3.4 Message too big", "552 5.3.4 Message too big", "DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SmtpServer server;
        server.setReply(c.step, c.reply);
        Session session;
        session.run(server.port());
        // run() may return at failed while the QUIT is still in progress.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session.events.contains("closed"); }, 5000));

        EXPECT_EQ(session.failure, c.text);
        EXPECT_EQ(session.events.mid(session.events.indexOf("failed")),
                  (QStringList{"failed", "closed"}));
        EXPECT_FALSE(session.events.contains("sent"));
        QList<QByteArray> commands = server.commands();
        ASSERT_FALSE(commands.isEmpty());
        EXPECT_EQ(commands.takeLast(), "QUIT");
        // After removing QUIT, the command before it shows where the session stopped.
        EXPECT_EQ(commands.isEmpty() ? QByteArray() : commands.last(), c.lastCommand);
    }
}

TEST(SmtpClientTest, ConnectionTroubleFailsWithTheSocketsText)
{
    struct Case {
        const char* name;
        std::function<void(SmtpServer&)> script;
        QString text;
    };
    const Case cases[] = {
        {"hang-up mid-session", [](SmtpServer& s) { s.setReply(Step::RcptTo, "", true); },
         "The remote host closed the connection"},
        {"endless greeting",
         [](SmtpServer& s) { s.setReply(Step::Greeting, QByteArray(4 * 1024 * 1024, 'x')); },
         "Reply from the mail server is too long"},
        {"silent server", [](SmtpServer& s) { s.setReply(Step::MailFrom, ""); },
         "Timed out waiting for the mail server"},
        {"not a mail server", [](SmtpServer& s) { s.setReply(Step::Greeting, "HTTP/1.0 400 Bad"); },
         "Unexpected reply from the mail server: HTTP/1.0 400 Bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer server;
        c.script(server);
        Session session;
        // Without a QUIT, failed is the last event; the 300 ms reply timeout lets the silent
        // server's case fail quickly.
        session.quitOnFailure = false;
        session.client.setReplyTimeout(300);
        session.run(server.port());

        EXPECT_EQ(session.failure, c.text);
        EXPECT_EQ(session.events.last(), "failed");
        EXPECT_FALSE(session.events.contains("sent"));
    }

    // Nobody listening.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Session refused;
    refused.run(closedPort);
    // There is no connected signal and no closed, only failed.
    EXPECT_EQ(refused.events, QStringList{"failed"});
    EXPECT_EQ(refused.failure, "Connection refused");
}

TEST(SmtpClientTest, UnsafeAddressIsRefusedBeforeItIsSent)
{
    SmtpServer server;
    SmtpMessage message = kMessage;
    // The CR LF would put a second command on its own line.
    message.from = "a@b.c>\r\nRCPT TO:<victim@example.org";
    Session session(message);
    bool failedInsideSend = false;
    // This handler runs after Session's connected handler, which calls send, so it shows whether
    // failed was emitted inside send.
    QObject::connect(&session.client, &SmtpClient::connected, &session.client,
                     [&] { failedInsideSend = session.events.contains("failed"); });
    session.run(server.port());
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.events.contains("closed"); }, 5000));

    EXPECT_FALSE(failedInsideSend);
    // The CR LF appears as a space in the reported address.
    EXPECT_TRUE(session.failure.startsWith("Invalid mail address: a@b.c> RCPT TO:<victim"));
    // The server sees no MAIL FROM: the bad address never reaches it.
    EXPECT_EQ(server.commands(), (QList<QByteArray>{"EHLO cloakly", "QUIT"}));
}
