/*
 * Runs a scripted SMTP dialogue on loopback. Each accepted socket gets a Session holding its
 * unread bytes and DATA state. onReadyRead splits input into lines, maps each command's first four
 * letters to a Step, and answer writes that step's reply from m_replies. The constructor presets
 * the replies, and setReply replaces them. Commands and the last message are kept across all
 * connections.
 */
#include "support/SmtpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace cloakly::test {

SmtpServer::SmtpServer(QObject* parent)
    : QObject(parent)
{
    m_replies[int(Step::Greeting)] = {"220 loopback ESMTP ready"};
    // Multi-line on purpose: clients must read to the last line.
    m_replies[int(Step::Ehlo)] = {"250-loopback greets cloakly\r\n250-8BITMIME\r\n250 SIZE 1000000"};
    m_replies[int(Step::Helo)] = {"250 loopback"};
    m_replies[int(Step::MailFrom)] = {"250 2.1.0 Ok"};
    m_replies[int(Step::RcptTo)] = {"250 2.1.5 Ok"};
    m_replies[int(Step::Data)] = {"354 End data with <CR><LF>.<CR><LF>"};
    m_replies[int(Step::Message)] = {"250 2.0.0 Ok: queued"};
    m_replies[int(Step::Quit)] = {"221 2.0.0 Bye", true};
    connect(&m_server, &QTcpServer::newConnection, this, &SmtpServer::onNewConnection);
    // Port 0 lets the system choose a free port, read back through port(). If listening fails,
    // port() returns 0.
    m_server.listen(QHostAddress::LocalHost, 0);
}

SmtpServer::~SmtpServer()
{
    closeConnections();
}

quint16 SmtpServer::port() const
{
    return m_server.serverPort();
}

void SmtpServer::setReply(Step step, const QByteArray& reply, bool closeAfter)
{
    m_replies[int(step)] = {reply, closeAfter};
}

void SmtpServer::closeConnections()
{
    // Keys are copied and the map cleared first, and each socket is disconnected from this object.
    // Signals raised by abort then do not reach this object's handlers, which would remove and
    // delete the socket again.
    const QList<QTcpSocket*> sockets = m_sessions.keys();
    m_sessions.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void SmtpServer::onNewConnection()
{
    // Loops because one signal may cover several pending connections. Each is counted, tracked and
    // greeted at once.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        m_sessions.insert(socket, Session());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sessions.remove(socket);
            socket->deleteLater();
        });
        answer(socket, Step::Greeting);
    }
}

void SmtpServer::onReadyRead(QTcpSocket* socket)
{
    // A socket already dropped by closeAfter or closeConnections may still deliver bytes; they are
    // ignored.
    auto session = m_sessions.find(socket);
    if (session == m_sessions.end())
        return;
    session->in.append(socket->readAll());
    for (;;) {
        // Only whole lines are handled, and a partial line waits in `in` for more bytes. A bare LF
        // also ends a line.
        const qsizetype lf = session->in.indexOf('\n');
        if (lf < 0)
            return;
        const QByteArray line = session->in.left(lf + 1);
        session->in.remove(0, lf + 1);
        if (session->inData) {
            session->data.append(line);
            // The end marker must be exactly ".\r\n", and it is stored with the message. For
            // example, "hi\r\n.\r\n" is stored whole.
            if (line == ".\r\n") {
                session->inData = false;
                m_message = session->data;
                answer(socket, Step::Message);
            }
            continue;
        }
        // trimmed strips the CR LF and outer spaces, so "mail from:<a>\r\n" is recorded as "mail
        // from:<a>", and its verb uppercases to MAIL.
        const QByteArray command = line.trimmed();
        m_commands.append(command);
        const QByteArray verb = command.left(4).toUpper();
        Step step;
        if (verb == "EHLO")
            step = Step::Ehlo;
        else if (verb == "HELO")
            step = Step::Helo;
        else if (verb == "MAIL")
            step = Step::MailFrom;
        else if (verb == "RCPT")
            step = Step::RcptTo;
        else if (verb == "DATA")
            step = Step::Data;
        else if (verb == "QUIT")
            step = Step::Quit;
        else {
            // Unknown commands are still recorded. They get this fixed reply whatever the script
            // says, and the connection is never closed for them.
            socket->write("500 5.5.2 Unknown command\r\n");
            continue;
        }
        // Body mode starts only when DATA's reply begins with 354. If a test scripts "554 No", the
        // following lines are read as commands.
        if (step == Step::Data && m_replies.value(int(step)).text.startsWith("354")) {
            session->inData = true;
            session->data.clear();
        }
        answer(socket, step);
        // The answer may have hung up.
        session = m_sessions.find(socket);
        // Stops once the session is gone, so lines after a hang-up such as QUIT are not processed.
        if (session == m_sessions.end())
            return;
    }
}

void SmtpServer::answer(QTcpSocket* socket, Step step)
{
    const Reply reply = m_replies.value(int(step));
    // Empty text answers nothing, which lets a test keep the server silent at a step; closeAfter
    // still applies.
    if (!reply.text.isEmpty())
        socket->write(reply.text + "\r\n");
    if (reply.closeAfter) {
        // Removed before disconnecting, so further reads are ignored. The disconnected handler
        // later deletes the socket.
        m_sessions.remove(socket);
        socket->disconnectFromHost();
    }
}

} // namespace cloakly::test
