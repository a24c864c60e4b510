/*
 * Runs whois queries over a TcpConnection held in m_socket. Find clears the results and connects
 * to the chosen server, and the socket callbacks carry the round through lookup, connect, sending
 * the query line, collecting the answer and close. Every round ends in endRound, which stops the
 * deadline, drops the socket and adds the answer to m_shownBefore. A completed first round may
 * name a referral server, which is posted as an event and queried in a second round. A non-null
 * m_socket means a round is running.
 */
#include "tools/ui/WhoIsPage.h"

#include "core/Endpoints.h"
#include "core/ui/DialogLayout.h"
#include "net/TcpConnection.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <cstring>

namespace cloakly {

namespace {

// A user event type for this page only, offset from QEvent::User by kReferralMessage.
const QEvent::Type kReferralEvent = QEvent::Type(QEvent::User + WhoIsPage::kReferralMessage);

QString connecting(const QString& server)
{
    return QStringLiteral("Status : Connecting To WhoIs Server (") + server + QStringLiteral(")...");
}

} // namespace

WhoIsPage::WhoIsPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WhoIsSheet"));
    auto* layout = new QGridLayout(this);
    DomainEdit = new QLineEdit(QStringLiteral("example.com"), this);
    DomainEdit->setObjectName(QStringLiteral("DomainEdit"));
    cbWhoIsServer = new QComboBox(this);
    cbWhoIsServer->setObjectName(QStringLiteral("cbWhoIsServer"));
    cbWhoIsServer->setEditable(true);
    cbWhoIsServer->addItem(Endpoints::whoisServer());
    btnFind = namedButton(this, "btnFind", "Find");
    btnWhoIsClose = namedButton(this, "btnWhoIsClose", "Close");
    WhoIsResultMemo = new QPlainTextEdit(this);
    WhoIsResultMemo->setObjectName(QStringLiteral("WhoIsResultMemo"));
    WhoIsResultMemo->setReadOnly(true);
    WhoIsResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WhoIsProgressBar = new QProgressBar(this);
    WhoIsProgressBar->setObjectName(QStringLiteral("WhoIsProgressBar"));
    // Eight steps of progress cover a round and its possible referral; step() stops at the
    // maximum.
    WhoIsProgressBar->setRange(0, 8);
    WhoIsProgressBar->setValue(0);
    WhoIsProgressBar->setTextVisible(false);
    StatusDisplay = namedLabel(this, "StatusDisplay", "Status : ...");

    layout->addWidget(new QLabel(QStringLiteral("Domain"), this), 0, 0);
    layout->addWidget(DomainEdit, 0, 1);
    layout->addWidget(btnFind, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("WhoIs Server"), this), 1, 0);
    layout->addWidget(cbWhoIsServer, 1, 1);
    layout->addWidget(btnWhoIsClose, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Results"), this), 2, 0, 1, 3);
    layout->addWidget(WhoIsResultMemo, 3, 0, 1, 3);
    layout->addWidget(WhoIsProgressBar, 4, 0, 1, 3);
    layout->addWidget(StatusDisplay, 5, 0, 1, 3);
    layout->setRowStretch(3, 1);

    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // A round that runs past roundTimeLimitMs ends as failed and gives no referral.
    connect(m_deadline, &QTimer::timeout, this, [this] { endRound(QStringLiteral("Status : Time Out..."), false); });
    connect(btnFind, &QPushButton::clicked, this, &WhoIsPage::btnFindClick);
}

WhoIsPage::~WhoIsPage()
{
    FormDestroy();
}

void WhoIsPage::step()
{
    WhoIsProgressBar->setValue(std::min(WhoIsProgressBar->value() + 1, WhoIsProgressBar->maximum()));
}

void WhoIsPage::btnFindClick()
{
    // Find is ignored while a round or a referral round is running.
    if (m_socket)
        return;
    const QString server = cbWhoIsServer->currentText();
    WhoIsProgressBar->setValue(0);
    StatusDisplay->setText(connecting(server));
    step();
    m_referral.clear();
    WhoIsResultMemo->clear();
    // Find starts a fresh chain: earlier answers and any pending referral are forgotten.
    m_shownBefore.clear();
    m_firstRound = true;
    btnFind->setEnabled(false);
    connectTo(server);
}

void WhoIsPage::connectTo(const QString& server)
{
    // m_connected tells a failed connect from a normal close in WhoIsSocketSessionClosed.
    m_answer = WhoisAnswerText();
    m_connected = false;
    m_received = false;
    // Reached only with no round running, since Find and the referral event both check m_socket
    // first.
    m_socket = std::make_unique<TcpConnection>();
    TcpConnection& s = *m_socket;
    s.setPort(Endpoints::whoisPort());
    s.onLookupDone = [this](int error, const QHostAddress& address) {
        if (error != 0) {
            endRound(QStringLiteral("Status : Connection Failed (Host not found)..."), false);
            return;
        }
        m_socket->connectTo(address);
    };
    s.onConnected = [this](int) { WhoIsSocketSessionConnected(); };
    s.onDataSent = [this] { WhoIsSocketSendData(); };
    s.onDataAvailable = [this](int) { WhoIsSocketDataAvailable(); };
    // The server ends its answer by closing; our side then closes too.
    s.onPeerFinished = [this] { WhoIsSocketSessionClosed(0); };
    s.onClosed = [this](int error) { WhoIsSocketSessionClosed(error); };
    s.onBgException = [](const std::exception&, bool& canClose) { canClose = true; };
    // One deadline covers the lookup, the connect and the answer together.
    m_deadline->start(roundTimeLimitMs);
    const QByteArray host = server.trimmed().toUtf8();
    // The failure is posted so endRound runs after connectTo and its caller have returned, as it
    // does for socket failures; the m_socket check skips it when the round has already ended.
    if (host.isEmpty()) {
        // The socket layer refuses an empty name.
        QTimer::singleShot(0, this, [this] {
            if (m_socket)
                endRound(QStringLiteral("Status : Connection Failed (No server given)..."), false);
        });
        return;
    }
    s.lookup(host);
}

void WhoIsPage::WhoIsSocketSessionConnected()
{
    m_connected = true;
    StatusDisplay->setText(QStringLiteral("Status : Connected..."));
    step();
    TcpConnection* socket = m_socket.get();
    socket->send(WhoisQueryLine(DomainEdit->text()));
    // A query the socket took at once drains no queue, so no sent event comes.
    if (socket->sendQueueEmpty()) {
        // Posted, and skipped when the socket it was meant for has since been dropped or replaced.
        QTimer::singleShot(0, socket, [this, socket] {
            if (m_socket.get() == socket)
                WhoIsSocketSendData();
        });
    }
}

void WhoIsPage::WhoIsSocketSendData()
{
    StatusDisplay->setText(QStringLiteral("Status : Query Sended..."));
    step();
}

void WhoIsPage::WhoIsSocketDataAvailable()
{
    if (!m_socket)
        return;
    QByteArray bytes = m_socket->receiveAll();
    if (bytes.isEmpty())
        return;
    m_received = true;
    // Caps the answer at answerLimit bytes: with a limit of 100, 90 bytes held and a 30-byte
    // block, only 10 bytes are kept and the round ends.
    const qint64 room = answerLimit - m_answer.size();
    const bool tooLong = bytes.size() > room;
    if (tooLong)
        bytes.truncate(std::max<qint64>(room, 0));
    // A true result lets only the new text be appended; otherwise the memo is rebuilt from the
    // earlier rounds plus this answer.
    if (m_answer.add(bytes)) {
        QTextCursor end(WhoIsResultMemo->document());
        end.movePosition(QTextCursor::End);
        end.insertText(m_answer.appended());
    } else {
        WhoIsResultMemo->setPlainText(m_shownBefore + m_answer.text());
    }
    // Ending the round here drops the socket, so its later callbacks reach nothing.
    if (tooLong)
        endRound(QStringLiteral("Status : Answer Too Long..."), false);
}

void WhoIsPage::WhoIsSocketSessionClosed(int error)
{
    if (!m_socket)
        return;
    // Data still buffered at close is read first, so the tail of the answer is not lost.
    if (m_socket->receivedSize() > 0)
        WhoIsSocketDataAvailable();
    // That read may have ended the round through the length limit.
    if (!m_socket)
        return;
    // A failed connect is reported as a close; its reason is kept aside.
    if (!m_connected) {
        // The close's own error comes first, then the socket's last error; 0 from both shows as
        // "Closed".
        const int reason = error != 0 ? error : m_socket->lastError();
        endRound(QStringLiteral("Status : Connection Failed (") +
                     (reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : QStringLiteral("Closed")) +
                     QStringLiteral(")..."),
                 false);
        return;
    }
    // Only a round that connected and then closed counts as complete and may give a referral.
    endRound(QStringLiteral("Status : Completed..."), true);
}

void WhoIsPage::endRound(const QString& status, bool complete)
{
    m_deadline->stop();
    // Called from the socket's own events: it goes once they have returned.
    if (TcpConnection* socket = dropSocket())
        socket->deleteLater();
    // When finish() gives false, the whole text is redrawn from m_shownBefore plus this answer.
    if (!m_answer.finish())
        WhoIsResultMemo->setPlainText(m_shownBefore + m_answer.text());
    // Kept so that a referral round's text follows the first answer.
    m_shownBefore += m_answer.text();
    btnFind->setEnabled(true);
    StatusDisplay->setText(status);
    step();
    // One referral at most, and only from a whole first answer.
    if (complete && m_firstRound) {
        m_referral = WhoisReferral(m_answer.text());
        // Posted rather than started here, since endRound may be running inside the old socket's
        // callback.
        if (!m_referral.isEmpty())
            QCoreApplication::postEvent(this, new QEvent(kReferralEvent));
    }
    m_firstRound = false;
}

bool WhoIsPage::event(QEvent* event)
{
    if (event->type() != kReferralEvent)
        return QWidget::event(event);
    // A Find or FormDestroy since the post cleared or replaced the referral, so the event does
    // nothing.
    if (m_referral.isEmpty() || m_socket)
        return true;
    // Taken and cleared at once, so a referral is followed only once.
    const QString server = std::exchange(m_referral, QString());
    StatusDisplay->setText(connecting(server));
    step();
    btnFind->setEnabled(false);
    connectTo(server);
    return true;
}

void WhoIsPage::FormDestroy()
{
    m_referral.clear();
    m_deadline->stop();
    // Deleted at once, unlike endRound's deleteLater, with its callbacks already cleared.
    delete dropSocket();
}

TcpConnection* WhoIsPage::dropSocket()
{
    // Released before close() so m_socket is already null, and with the callbacks cleared close()
    // reaches no page code.
    TcpConnection* socket = m_socket.release();
    if (socket) {
        socket->onLookupDone = nullptr;
        socket->onConnected = nullptr;
        socket->onDataSent = nullptr;
        socket->onDataAvailable = nullptr;
        socket->onPeerFinished = nullptr;
        socket->onClosed = nullptr;
        socket->close();
    }
    return socket;
}

} // namespace cloakly
