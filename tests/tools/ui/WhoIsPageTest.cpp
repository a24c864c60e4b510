#include "tools/ui/WhoIsPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

// A whois server on one loopback address: it records each query line and
// answers with its script, piece by piece, then closes; or stays silent, or
// never stops talking.
class WhoisServer : public QObject {
public:
    enum class Mode { Answer, Silent, Endless };

    bool listen(const char* address, quint16 port)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    request += s->readAll();
                    if (request.endsWith("\r\n"))
                        respond(s);
                });
            }
        });
        return server.listen(QHostAddress(QLatin1String(address)), port);
    }
    void respond(QTcpSocket* s)
    {
        queries << request;
        request.clear();
        if (mode == Mode::Silent)
            return;
        if (mode == Mode::Endless) {
            auto* flood = new QTimer(s);
            connect(flood, &QTimer::timeout, s, [s] { s->write(QByteArray(4096, 'x')); });
            flood->start(1);
            return;
        }
        int delay = 0;
        for (const QByteArray& piece : pieces) {
            QTimer::singleShot(delay, s, [s, piece] { s->write(piece); s->flush(); });
            delay += 50;
        }
        QTimer::singleShot(delay, s, [s] { s->disconnectFromHost(); });
    }

    QTcpServer server;
    Mode mode = Mode::Answer;
    QList<QByteArray> pieces;
    QByteArray request;
    QList<QByteArray> queries;
    int connections = 0;
};

class WhoIsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One port on both addresses, as whois servers share 43.
        for (int attempt = 0; attempt < 20; ++attempt) {
            first = std::make_unique<WhoisServer>();
            second = std::make_unique<WhoisServer>();
            if (first->listen("127.0.0.1", 0) && second->listen("127.0.0.2", first->server.serverPort()))
                break;
        }
        ASSERT_TRUE(second->server.isListening());
        qputenv("CLOAKLY_WHOIS_PORT", QByteArray::number(first->server.serverPort()));
        page = std::make_unique<WhoIsPage>();
        page->cbWhoIsServer->setEditText("127.0.0.1");
        page->DomainEdit->setText("example.test");
    }
    void TearDown() override { qunsetenv("CLOAKLY_WHOIS_PORT"); }

    // Runs a query until the page is idle again (a referral included).
    void find()
    {
        page->btnFind->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && page->btnFind->isEnabled(); }, 10000));
        QTest::qWait(100);  // a posted referral starts here
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && page->btnFind->isEnabled(); }, 10000));
    }
    // The memo shows line ends as LF.
    QString memo() const { return page->WhoIsResultMemo->toPlainText(); }
    static QString shown(const QByteArray& bytes) { return QString::fromLatin1(bytes).replace("\r\n", "\n"); }
    QString status() const { return page->StatusDisplay->text(); }

    std::unique_ptr<WhoisServer> first;
    std::unique_ptr<WhoisServer> second;
    std::unique_ptr<WhoIsPage> page;
};

} // namespace

// The referral is followed once with the same query, whatever the line looks
// like or however it arrives; both answers show in order.
TEST_F(WhoIsPageTest, FollowsTheReferralOnceWithTheSameQuery)
{
    const QList<QList<QByteArray>> firstAnswers = {
        {"Domain: EXAMPLE.TEST\r\n   Whois Server: 127.0.0.2\r\n   Referral URL: x\r\n"},
        {"Domain: EXAMPLE.TEST\r\n   Whois Ser", "ver: 127.0.", "0.2\r\n   Updated: y\r\n"},  // split
        {"Domain: EXAMPLE.TEST\nRegistrar WHOIS Server: 127.0.0.2\nUpdated: z\n"},            // LF only
    };
    second->pieces = {"Registrant: Example Holder\r\n"};
    for (const auto& pieces : firstAnswers) {
        first->pieces = pieces;
        first->queries.clear();
        second->queries.clear();
        find();
        EXPECT_EQ(first->queries, QList<QByteArray>{"example.test\r\n"});
        EXPECT_EQ(second->queries, QList<QByteArray>{"example.test\r\n"});
        EXPECT_EQ(memo(), shown(pieces.join() + "Registrant: Example Holder\r\n"));
        EXPECT_EQ(status(), "Status : Completed...");
        EXPECT_EQ(page->WhoIsProgressBar->value(), 8);
    }
}

// A server that names itself, or a referral back to the first: two
// connections, never a third.
TEST_F(WhoIsPageTest, AReferralIsFollowedAtMostOnce)
{
    first->pieces = {"Whois Server: 127.0.0.2\r\n"};
    second->pieces = {"Whois Server: 127.0.0.1\r\n"};
    find();
    QTest::qWait(200);
    EXPECT_EQ(first->connections, 1);
    EXPECT_EQ(second->connections, 1);
    EXPECT_EQ(memo(), "Whois Server: 127.0.0.2\nWhois Server: 127.0.0.1\n");
}

TEST_F(WhoIsPageTest, FailuresAndHostileServersEndTheQueryWithTheirReason)
{
    // Refused: nothing listens on 127.0.0.3 at this port.
    page->cbWhoIsServer->setEditText("127.0.0.3");
    find();
    EXPECT_EQ(status(), "Status : Connection Failed (Connection refused)...");
    EXPECT_EQ(memo(), "");

    page->cbWhoIsServer->setEditText("");
    find();
    EXPECT_TRUE(status().startsWith("Status : Connection Failed ("));

    // Endless: cut at the limit, what arrived stays, no referral from it.
    page->cbWhoIsServer->setEditText("127.0.0.1");
    page->answerLimit = 64 * 1024;
    first->mode = WhoisServer::Mode::Endless;
    find();
    EXPECT_EQ(status(), "Status : Answer Too Long...");
    EXPECT_EQ(memo().size(), 64 * 1024);

    // Silent: cut at the time limit.
    page->roundTimeLimitMs = 300;
    first->mode = WhoisServer::Mode::Silent;
    find();
    EXPECT_EQ(status(), "Status : Time Out...");
    EXPECT_EQ(second->connections, 0);
}
