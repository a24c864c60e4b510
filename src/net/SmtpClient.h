#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace cloakly {

// One plain-text mail.
struct SmtpMessage {
    QString from;     // envelope sender and From header
    QString to;       // envelope recipient and To header
    QString subject;
    QString body;     // lines end with LF, CR LF or CR
};

// One server reply taken from the front of a receive buffer. Replies come from
// the network, so their size is bounded: a server sending endless bytes is a
// TooLarge reply, not a growing buffer.
struct SmtpReply {
    enum class Status { Complete, Incomplete, Malformed, TooLarge };

    static constexpr qsizetype kMaxLine = 1000;
    static constexpr qsizetype kMaxReply = 16 * 1024;

    Status status = Status::Incomplete;
    qsizetype consumed = 0;  // bytes of the buffer the reply took (Complete only)
    int code = 0;
    // For messages: the code and the lines' texts joined by blanks
    // ("550 No such user here"); control characters removed.
    QString text;

    static SmtpReply parse(QByteArrayView buffer);
};

// Sends one mail over SMTP on the event loop: connect, read the greeting, EHLO
// (HELO when the server does not know EHLO), MAIL FROM, RCPT TO, DATA, message,
// QUIT. Every reply is checked; an unexpected one ends the attempt with the
// server's text. The owner drives the steps from the signals:
// connectToHost -> connected() -> send() -> sent() -> quit() -> closed().
// Signals are emitted only after the client's own step has finished, never from
// inside a call of the owner's.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    // The host name this program greets with: it says nothing about the user.
    static constexpr const char* kHeloName = "cloakly";

    explicit SmtpClient(QObject* parent = nullptr);
    ~SmtpClient() override;

    // Drops any earlier session first.
    void connectToHost(const QString& host, quint16 port);
    // Only after connected(); any other time fails.
    void send(const SmtpMessage& message);
    // Ends the session with QUIT while connected (closed() follows); before the
    // greeting, or once the connection is gone, drops it without a signal.
    void quit();
    // Drops the connection at once; no signal follows.
    void abort();

    // How long each server reply may take; 0 waits for ever. Default 60 s.
    void setReplyTimeout(int ms);

    // The DATA payload: headers, the body with CR LF line ends and dot-stuffing,
    // and the terminating ".".
    static QByteArray messageData(const SmtpMessage& message, const QDateTime& date);

Q_SIGNALS:
    void connected();  // greeted and ready to send
    void sent();       // the server accepted the message
    // The connection ended after quit() or after the message was accepted.
    void closed();
    // The attempt failed: the server's reply, or the socket's error text.
    void failed(const QString& errorText);

private:
    enum class State {
        Idle,
        Connecting,
        Greeting,
        Ehlo,
        Helo,
        Ready,
        MailFrom,
        RcptTo,
        Data,
        Message,
        Sent,
        Quit,
        Failed,
    };

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onTimeout();
    void handleReply(const SmtpReply& reply);
    void command(const QByteArray& line, State next);
    void fail(const QString& text);
    void finishClose();

    QTcpSocket* m_socket = nullptr;
    State m_state = State::Idle;
    QByteArray m_in;
    SmtpMessage m_message;
    QTimer m_replyTimer;
    quint32 m_session = 0;  // tells a queued report from an earlier session apart
};

} // namespace cloakly
