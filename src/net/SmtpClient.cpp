#include "net/SmtpClient.h"

#include <QPointer>
#include <QStringList>
#include <QTcpSocket>

#include <algorithm>

namespace cloakly {

namespace {

// SMTP's limit for one line of a message, without its CR LF.
constexpr qsizetype kMaxDataLine = 998;
// Longest server text passed on to a message box.
constexpr qsizetype kMaxReplyText = 1000;

bool isContinuationByte(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// Server text for the user: Latin-1 keeps every byte, control characters go.
QString printable(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u != 0x7F)
            text.append(QChar(u));
    }
    return text;
}

// A header value on one line: a line break from the user would start a header
// of their own making. Text that is not plain ASCII, or is too long for one
// line, goes as RFC 2047 encoded words, one per folded line, each cut on a
// character boundary.
QByteArray headerValue(const QString& value)
{
    QString flat = value;
    for (QChar& c : flat) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    const QByteArray utf8 = flat.toUtf8();
    const bool plain = utf8.size() <= 900
                       && std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
    if (plain)
        return utf8;
    QByteArray encoded;
    qsizetype pos = 0;
    while (pos < utf8.size()) {
        qsizetype end = std::min(pos + 45, utf8.size());
        while (end > pos + 1 && end < utf8.size() && isContinuationByte(utf8[end]))
            --end;
        if (!encoded.isEmpty())
            encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + utf8.mid(pos, end - pos).toBase64() + "?=";
        pos = end;
    }
    return encoded;
}

// An address that can stand between "<" and ">" in a command without changing it.
bool isPlainAddress(const QString& address)
{
    if (address.isEmpty() || address.size() > 254)
        return false;
    return std::all_of(address.begin(), address.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char('<')
               && c != QLatin1Char('>');
    });
}

} // namespace

SmtpReply SmtpReply::parse(QByteArrayView buffer)
{
    SmtpReply reply;
    QStringList texts;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n', pos);
        if (lf < 0) {
            if (buffer.size() - pos > kMaxLine || buffer.size() > kMaxReply) {
                reply.status = Status::TooLarge;
                reply.text = QStringLiteral("Reply from the mail server is too long");
            }
            return reply;
        }
        QByteArrayView line = buffer.sliced(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = lf + 1;
        if (line.size() > kMaxLine || pos > kMaxReply) {
            reply.status = Status::TooLarge;
            reply.text = QStringLiteral("Reply from the mail server is too long");
            return reply;
        }
        // "250-more lines follow", "250 last line", or a bare "250".
        const bool wellFormed = line.size() >= 3
                                && std::all_of(line.begin(), line.begin() + 3,
                                               [](char c) { return c >= '0' && c <= '9'; })
                                && (line.size() == 3 || line[3] == '-' || line[3] == ' ');
        if (!wellFormed) {
            reply.status = Status::Malformed;
            reply.text = QStringLiteral("Unexpected reply from the mail server: ")
                         + printable(line.first(std::min<qsizetype>(line.size(), 200)));
            return reply;
        }
        reply.code = line.first(3).toInt();
        const QString lineText = printable(line.sliced(std::min<qsizetype>(4, line.size()))).trimmed();
        if (!lineText.isEmpty())
            texts.append(lineText);
        if (line.size() == 3 || line[3] == ' ')
            break;
    }
    reply.status = Status::Complete;
    reply.consumed = pos;
    reply.text = QString::number(reply.code);
    if (!texts.isEmpty())
        reply.text += QLatin1Char(' ') + texts.join(QLatin1Char(' ')).left(kMaxReplyText);
    return reply;
}

SmtpClient::SmtpClient(QObject* parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    // Qt stops reading from the kernel once this much waits unread, so a
    // flooding server cannot grow the socket's buffer either.
    m_socket->setReadBufferSize(64 * 1024);
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(60 * 1000);
    connect(m_socket, &QTcpSocket::connected, this, &SmtpClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &SmtpClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmtpClient::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SmtpClient::onSocketError);
    connect(&m_replyTimer, &QTimer::timeout, this, &SmtpClient::onTimeout);
}

SmtpClient::~SmtpClient()
{
    abort();
}

void SmtpClient::setReplyTimeout(int ms)
{
    m_replyTimer.setInterval(ms);
}

void SmtpClient::connectToHost(const QString& host, quint16 port)
{
    abort();
    m_state = State::Connecting;
    if (m_replyTimer.interval() > 0)
        m_replyTimer.start();
    m_socket->connectToHost(host, port);
}

void SmtpClient::send(const SmtpMessage& message)
{
    QString problem;
    if (m_state != State::Ready)
        problem = QStringLiteral("Not connected to the mail server");
    else if (!isPlainAddress(message.from))
        problem = QStringLiteral("Invalid mail address: ") + message.from.simplified();
    else if (!isPlainAddress(message.to))
        problem = QStringLiteral("Invalid mail address: ") + message.to.simplified();
    if (!problem.isEmpty()) {
        if (m_state == State::Ready)
            m_state = State::Failed;
        // The owner is still inside this call: report from the event loop, and
        // only if no new session has started meanwhile.
        QTimer::singleShot(0, this, [this, problem, session = m_session] {
            if (session == m_session)
                fail(problem);
        });
        return;
    }
    m_message = message;
    command("MAIL FROM:<" + message.from.toLatin1() + '>', State::MailFrom);
}

void SmtpClient::quit()
{
    switch (m_state) {
    case State::Idle:
    case State::Quit:
        return;
    case State::Connecting:
    case State::Greeting:
        abort();
        return;
    default:
        break;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        abort();
        return;
    }
    m_in.clear();
    command("QUIT", State::Quit);
}

void SmtpClient::abort()
{
    ++m_session;
    // Idle first: the close below must not report anything.
    m_state = State::Idle;
    m_replyTimer.stop();
    m_in.clear();
    m_socket->abort();
}

void SmtpClient::command(const QByteArray& line, State next)
{
    m_state = next;
    m_socket->write(line + "\r\n");
    if (m_replyTimer.interval() > 0)
        m_replyTimer.start();
}

void SmtpClient::onConnected()
{
    if (m_state == State::Connecting)
        m_state = State::Greeting;
}

void SmtpClient::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_state == State::Idle || m_state == State::Failed)
        return;
    m_in.append(bytes);
    QPointer<SmtpClient> self(this);
    while (self && !m_in.isEmpty() && m_state != State::Idle && m_state != State::Failed) {
        const SmtpReply reply = SmtpReply::parse(m_in);
        if (reply.status == SmtpReply::Status::Incomplete)
            return;
        if (m_state == State::Quit) {
            // Whatever the answer to QUIT, the session is over.
            m_in.clear();
            m_socket->disconnectFromHost();
            return;
        }
        if (reply.status != SmtpReply::Status::Complete) {
            fail(reply.text);
            return;
        }
        m_in.remove(0, reply.consumed);
        handleReply(reply);
    }
}

void SmtpClient::handleReply(const SmtpReply& reply)
{
    switch (m_state) {
    case State::Greeting:
        if (reply.code == 220)
            command(QByteArray("EHLO ") + kHeloName, State::Ehlo);
        else
            fail(reply.text);
        return;
    case State::Ehlo:
    case State::Helo:
        if (reply.code == 250) {
            m_state = State::Ready;
            m_replyTimer.stop();
            Q_EMIT connected();
        } else if (m_state == State::Ehlo && reply.code >= 500 && reply.code < 600) {
            // A server that predates EHLO still knows HELO.
            command(QByteArray("HELO ") + kHeloName, State::Helo);
        } else {
            fail(reply.text);
        }
        return;
    case State::MailFrom:
        if (reply.code == 250)
            command("RCPT TO:<" + m_message.to.toLatin1() + '>', State::RcptTo);
        else
            fail(reply.text);
        return;
    case State::RcptTo:
        if (reply.code == 250 || reply.code == 251)
            command("DATA", State::Data);
        else
            fail(reply.text);
        return;
    case State::Data:
        if (reply.code == 354) {
            m_state = State::Message;
            m_socket->write(messageData(m_message, QDateTime::currentDateTime()));
            if (m_replyTimer.interval() > 0)
                m_replyTimer.start();
        } else {
            fail(reply.text);
        }
        return;
    case State::Message:
        if (reply.code == 250) {
            m_state = State::Sent;
            m_replyTimer.stop();
            Q_EMIT sent();
        } else {
            fail(reply.text);
        }
        return;
    default:
        // Nothing was asked: a server closing down ("421 ...") or a confused one.
        fail(reply.text);
        return;
    }
}

void SmtpClient::onDisconnected()
{
    switch (m_state) {
    case State::Quit:
    case State::Sent:  // the message was accepted before the server hung up
        finishClose();
        return;
    case State::Idle:
    case State::Failed:
        m_state = State::Idle;
        return;
    default:
        fail(m_socket->error() == QAbstractSocket::UnknownSocketError
                 ? QStringLiteral("Connection closed by the mail server")
                 : m_socket->errorString());
        return;
    }
}

void SmtpClient::onSocketError()
{
    switch (m_state) {
    case State::Quit:
    case State::Sent:
        m_socket->abort();  // may report the close itself
        finishClose();
        return;
    case State::Idle:
    case State::Failed:
        return;
    default:
        fail(m_socket->errorString());
        return;
    }
}

void SmtpClient::onTimeout()
{
    if (m_state == State::Quit) {
        m_socket->abort();
        finishClose();
        return;
    }
    // A server this slow gets no polite QUIT: drop it, then report.
    m_state = State::Idle;
    m_socket->abort();
    fail(QStringLiteral("Timed out waiting for the mail server"));
}

void SmtpClient::fail(const QString& text)
{
    m_state = State::Failed;
    m_replyTimer.stop();
    m_in.clear();
    Q_EMIT failed(text);
}

void SmtpClient::finishClose()
{
    if (m_state == State::Idle)
        return;
    m_state = State::Idle;
    m_replyTimer.stop();
    m_in.clear();
    Q_EMIT closed();
}

QByteArray SmtpClient::messageData(const SmtpMessage& message, const QDateTime& date)
{
    QByteArray out;
    out += "From: " + headerValue(message.from) + "\r\n";
    out += "To: " + headerValue(message.to) + "\r\n";
    out += "Subject: " + headerValue(message.subject) + "\r\n";
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n"
           "\r\n";

    QByteArray body = message.body.toUtf8();
    body.replace("\r\n", "\n");
    body.replace('\r', '\n');
    QList<QByteArray> lines = body.split('\n');
    // A final line break ends the last line; it does not start another.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : lines) {
        do {
            qsizetype take = line.size();
            if (take > kMaxDataLine) {
                take = kMaxDataLine;
                while (take > 1 && isContinuationByte(line[take]))
                    --take;
            }
            // A line of its own "." would end the message early.
            if (line.startsWith('.'))
                out += '.';
            out += line.left(take) + "\r\n";
            line.remove(0, take);
        } while (!line.isEmpty());
    }
    out += ".\r\n";
    return out;
}

} // namespace cloakly
