#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace cloakly::test {

// A loopback mail server for tests, listening on 127.0.0.1 on a free port. It
// answers every step of an SMTP session with a well-behaved reply unless a test
// scripts that step otherwise, and records what the client sent.
class SmtpServer : public QObject {
    Q_OBJECT
public:
    enum class Step { Greeting, Ehlo, Helo, MailFrom, RcptTo, Data, Message, Quit };

    explicit SmtpServer(QObject* parent = nullptr);
    ~SmtpServer() override;

    quint16 port() const;

    // Answers the step with these bytes plus CR LF ("550 No such user",
    // "250-first\r\n250 last"); empty bytes answer nothing. closeAfter hangs up
    // once the answer is written.
    void setReply(Step step, const QByteArray& reply, bool closeAfter = false);
    // Hangs up every open connection now.
    void closeConnections();

    // Command lines in order, without their CR LF ("EHLO cloakly", "DATA").
    QList<QByteArray> commands() const { return m_commands; }
    // The last message exactly as sent after DATA, up to and with the line ".".
    QByteArray message() const { return m_message; }
    int connectionCount() const { return m_connectionCount; }

private:
    struct Reply {
        QByteArray text;
        bool closeAfter = false;
    };
    struct Session {
        QByteArray in;
        bool inData = false;
        QByteArray data;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Step step);

    QTcpServer m_server;
    QHash<int, Reply> m_replies;
    QHash<QTcpSocket*, Session> m_sessions;
    QList<QByteArray> m_commands;
    QByteArray m_message;
    int m_connectionCount = 0;
};

} // namespace cloakly::test
