/*
 * Drives the support mail dialog against a loopback SMTP fixture and checks input validation, the
 * exact SMTP commands and message text it sends, the status label at each protocol step, how
 * server failures are reported, and the static entry used from the help menu. The fixture points
 * the dialog at its server through two environment variables. The dialog member is built before
 * SetUp runs, and several tests re-point the variables between sends, so the address must be read
 * at send time. Every message shown to the user goes through ScriptedPrompts, which must be told
 * in advance what to expect, and TearDown fails the test if any expectation is left unused.
 */
#include "core/ui/TfrmMailToKestrune.h"

#include "support/ScriptedPrompts.h"
#include "support/SmtpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using namespace cloakly;
using cloakly::test::ScriptedPrompts;
using cloakly::test::SmtpServer;
using Step = SmtpServer::Step;

namespace {

// The dialog takes the mail server from Endpoints, as in production; here it is
// the loopback fixture.
class SupportMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pointMailServerAt(server.port());
        dialog.show();
    }

    // Clears the variables so a later test cannot reach this test's port, and prints every prompt
    // seen so an unused expectation can be traced.
    void TearDown() override
    {
        qunsetenv("CLOAKLY_SMTP_HOST");
        qunsetenv("CLOAKLY_SMTP_PORT");
        EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" / ").toStdString();
    }

    // Sets loopback plus the given listening port; a new server created inside a test only takes
    // effect once this is called again with its port.
    static void pointMailServerAt(quint16 port)
    {
        qputenv("CLOAKLY_SMTP_HOST", "127.0.0.1");
        qputenv("CLOAKLY_SMTP_PORT", QByteArray::number(port));
    }

    // Looks a widget up by object name and records a failure naming it when it is absent; the
    // caller then gets null.
    template <typename T>
    T* child(const char* name)
    {
        T* widget = dialog.findChild<T*>(name);
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Fills every field before clicking Send, so table cases on the same dialog never inherit
    // earlier input. Sending is asynchronous, so callers must then wait on the prompts or the
    // server.
    void fillAndSend(const QString& from, const QString& subject, const QString& text)
    {
        child<QLineEdit>("FromEdit")->setText(from);
        child<QLineEdit>("SubjectEdit")->setText(subject);
        child<QPlainTextEdit>("MsgMemo")->setPlainText(text);
        QTest::mouseClick(child<QPushButton>("btnSend"), Qt::LeftButton);
    }

    // This is not the negation of buttonsDisabled: both helpers need the two buttons to agree, so
    // with one enabled and one disabled each returns false.
    bool buttonsEnabled()
    {
        return child<QPushButton>("btnSend")->isEnabled() && child<QPushButton>("btnClose")->isEnabled();
    }

    bool buttonsDisabled()
    {
        return !child<QPushButton>("btnSend")->isEnabled() && !child<QPushButton>("btnClose")->isEnabled();
    }

    QString status() { return child<QLabel>("StatusLabel")->text(); }
    bool statusShown() { return child<QLabel>("StatusLabel")->isVisible(); }

    SmtpServer server;
    ScriptedPrompts prompts;
    // The second argument prefixes the subject line, so a subject of "Proxy list" is sent as
    // "SUPPORT! - Proxy list"; the third is the recipient address.
    TfrmMailToKestrune dialog{prompts, QStringLiteral("SUPPORT!"), QStringLiteral("support@kestrune.test")};
};

} // namespace

TEST_F(SupportMailTest, StartsReadyWithItsCaptions)
{
    EXPECT_EQ(dialog.windowTitle(), "Support");
    EXPECT_EQ(child<QPushButton>("btnSend")->text(), "Send");
    EXPECT_EQ(child<QPushButton>("btnClose")->text(), "Close");
    EXPECT_EQ(status(), "Ready...");
    EXPECT_FALSE(statusShown());
    // Captions are matched by their text across all labels rather than looked up by object name.
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    for (const char* caption : {"Your Mail Address", "Your Message Subject", "Message Text:"})
        EXPECT_TRUE(labels.contains(caption)) << caption;
}

TEST_F(SupportMailTest, InvalidInputIsRefusedWithItsMessage)
{
    struct Case {
        const char* name;
        const char* from;
        const char* text;
        const char* message;
        const char* focus;
        const char* fromAfter;
    };
    const Case cases[] = {
        {"no address", "", "Hello", "Please Enter Your Correct eMail Address!", "FromEdit", ""},
        {"no at sign", "user.example.org", "Hello", "Please Enter Your Correct eMail Address!",
         "FromEdit", "user.example.org"},
        {"no dot", "user@localhost", "Hello", "Please Enter Your Correct eMail Address!", "FromEdit",
         "user@localhost"},
        {"blank message", " us er@exam ple.org ", " \n\t \n", "Please Enter Your Message!", "MsgMemo",
         "user@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.expectWarning(c.message);
        fillAndSend(c.from, "Subject", c.text);

        EXPECT_EQ(prompts.seen().last(), c.message);
        EXPECT_EQ(dialog.focusWidget()->objectName(), c.focus);
        EXPECT_EQ(child<QLineEdit>("FromEdit")->text(), c.fromAfter);
        EXPECT_TRUE(buttonsEnabled());
        EXPECT_FALSE(statusShown());
    }
    // The pause gives any stray connection attempt time to arrive before the fixture's connection
    // count is checked.
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(SupportMailTest, SendsTheMailAndReportsSuccess)
{
    prompts.expectInformation("Your Mail has been sent succesfully!");
    fillAndSend("  user@example.org ", "Proxy list", "Hello\n.hidden dot line\n..two\n\nBye");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));

    EXPECT_EQ(prompts.seen(), QStringList{"Your Mail has been sent succesfully!"});
    EXPECT_FALSE(statusShown());
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_EQ(server.commands(), (QList<QByteArray>{"EHLO cloakly", "MAIL FROM:<user@example.org>",
                                                    "RCPT TO:<support@kestrune.test>", "DATA", "QUIT"}));
    const QString data = QString::fromUtf8(server.message());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        "From: user@example\\.org\r\n"
        "To: support@kestrune\\.test\r\n"
        "Subject: SUPPORT! - Proxy list\r\n"
        "Date: \\d\\d [A-Z][a-z][a-z] \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\r\n"
        "MIME-Version: 1\\.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n"
        "\r\n"
        "Hello\r\n"
        "\\.\\.hidden dot line\r\n"
        "\\.\\.\\.two\r\n"
        "\r\n"
        "Bye\r\n"
        "\\.\r\n"));
    EXPECT_TRUE(expected.match(data).hasMatch()) << data.toStdString();
}

// For each step the fixture answers nothing at that point, so the dialog stays there while the
// status text, the disabled buttons and the lack of prompts are checked mid-send.
TEST_F(SupportMailTest, StatusFollowsTheStepsAndSuccessWaitsForTheClose)
{
    struct Case {
        Step silentAt;
        QString status;
    };
    const Case cases[] = {
        {Step::Greeting, " Connecting To Kestrune..."},
        {Step::Message, " Connected! Sending Mail..."},
        {Step::Quit, " Mail Sended! Disconnecting..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // Each case gets its own stalled server and its own dialog with the "COMMENTS!" prefix,
        // built after the variables point at that server.
        SmtpServer silent;
        silent.setReply(c.silentAt, "");
        pointMailServerAt(silent.port());
        TfrmMailToKestrune mail(prompts, "COMMENTS!", "support@kestrune.test");
        mail.show();
        mail.findChild<QLineEdit*>("FromEdit")->setText("user@example.org");
        mail.findChild<QPlainTextEdit*>("MsgMemo")->setPlainText("Hi");
        QTest::mouseClick(mail.findChild<QPushButton*>("btnSend"), Qt::LeftButton);

        // Waits for the server-side sign that the dialog has reached the stalled step: a
        // connection for the greeting, received message data for the message, and the QUIT command
        // for quit.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return c.silentAt == Step::Greeting ? silent.connectionCount() > 0
                       : c.silentAt == Step::Message ? !silent.message().isEmpty()
                                                     : silent.commands().contains("QUIT");
            },
            5000));
        // Gives the dialog's event loop a moment to update the label after the server has seen the
        // step.
        QTest::qWait(20);
        auto* label = mail.findChild<QLabel*>("StatusLabel");
        EXPECT_EQ(label->text(), c.status);
        EXPECT_TRUE(label->isVisible());
        EXPECT_FALSE(mail.findChild<QPushButton*>("btnSend")->isEnabled());
        EXPECT_FALSE(mail.findChild<QPushButton*>("btnClose")->isEnabled());
        EXPECT_TRUE(prompts.seen().isEmpty());

        if (c.silentAt == Step::Quit) {
            // An empty subject still yields the prefix, the separator and its trailing space.
            EXPECT_TRUE(silent.message().contains("Subject: COMMENTS! - \r\n"));
            // The mail is accepted; only the server's hang-up completes it.
            prompts.expectInformation("Your Mail has been sent succesfully!");
            silent.closeConnections();
            EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
            EXPECT_FALSE(label->isVisible());
        } else {
            // Closing the dialog mid-send drops the attempt without a message.
            mail.reject();
            QTest::qWait(50);
            EXPECT_TRUE(prompts.seen().isEmpty());
        }
    }
}

// An error reply at any step must end in an error prompt quoting the reply inside "Error Occured!
// (...)", re-enabled buttons, a QUIT and no DATA. Both cases reuse the fixture's dialog, so the
// re-enabled buttons are what allow the next send.
TEST_F(SupportMailTest, FailuresShowTheServersTextAndEnableTheButtons)
{
    struct Case {
        const char* name;
        Step step;
        QByteArray reply;
        QString message;
    };
    const Case cases[] = {
        {"recipient refused", Step::RcptTo, "550 5.1.1 <support@kestrune.test>: No such user",
         "Error Occured! (550 5.1.1 <support@kestrune.test>: No such user)"},
        {"no service", Step::Greeting, "554 5.3.2 Try later", "Error Occured! (554 5.3.2 Try later)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer failing;
        failing.setReply(c.step, c.reply);
        pointMailServerAt(failing.port());
        prompts.expectError(c.message);
        fillAndSend("user@example.org", "Help", "Question");

        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
        EXPECT_EQ(prompts.seen().last(), c.message);
        EXPECT_TRUE(buttonsEnabled());
        // The failure still ends the session politely.
        EXPECT_TRUE(QTest::qWaitFor([&] { return failing.commands().contains("QUIT"); }, 5000));
        EXPECT_FALSE(failing.commands().contains("DATA"));
    }

    // Listens on a port the system picks, keeps its number, then destroys the listener when the
    // scope ends, which leaves a port that refuses connections.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    pointMailServerAt(closedPort);
    prompts.expectError("Error Occured! (Connection refused)");
    fillAndSend("user@example.org", "Help", "Question");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
    EXPECT_TRUE(buttonsEnabled());
}

// The static entry runs the dialog modally through the prompts. The scripted callback fills in and
// sends the form, waits until the success prompt queued after it has been consumed, then closes
// with Cancel. The mailbox variable replaces the recipient, as the RCPT command shows.
TEST_F(SupportMailTest, HelpMenuEntryWritesToTheSupportMailbox)
{
    qputenv("CLOAKLY_SUPPORT_MAILBOX", "help@kestrune.test");
    prompts.expectDialog("TfrmMailToKestrune", [&](QDialog& mail) {
        EXPECT_EQ(mail.windowTitle(), "Support");
        mail.findChild<QLineEdit*>("FromEdit")->setText("user@example.org");
        mail.findChild<QLineEdit*>("SubjectEdit")->setText("Idea");
        mail.findChild<QPlainTextEdit*>("MsgMemo")->setPlainText("More flags, please.");
        QTest::mouseClick(mail.findChild<QPushButton*>("btnSend"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
        return int(ModalResult::Cancel);
    });
    prompts.expectInformation("Your Mail has been sent succesfully!");
    TfrmMailToKestrune::sendToSupport(prompts, "COMMENTS!");
    qunsetenv("CLOAKLY_SUPPORT_MAILBOX");

    EXPECT_TRUE(server.commands().contains("RCPT TO:<help@kestrune.test>"));
    EXPECT_TRUE(server.message().contains("Subject: COMMENTS! - Idea\r\n"));
}
