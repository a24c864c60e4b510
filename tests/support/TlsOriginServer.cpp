/*
 * Serves HTTPS on loopback. A QTcpServer subclass hands each raw descriptor to onConnection, which
 * wraps it in a QSslSocket showing the given certificate and key. Each socket buffers input until
 * a blank line ends a head. A head read in the clear is answered 200 and TLS starts after it; a
 * head read over TLS gets m_reply, and the connection closes.
 */
#include "support/TlsOriginServer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

namespace cloakly::test {

// QSslServer would start TLS at once; a CONNECT must be read in the clear first.
class TlsOriginServer::Listener : public QTcpServer {
public:
    explicit Listener(TlsOriginServer* owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->onConnection(descriptor); }

private:
    TlsOriginServer* m_owner;
};

TlsOriginServer::TlsOriginServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
    : QObject(parent)
    , m_certificate(certificate)
    , m_key(key)
    , m_reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
    , m_listener(std::make_unique<Listener>(this))
{
    m_listener->listen(QHostAddress::LocalHost, 0);
}

TlsOriginServer::~TlsOriginServer() = default;

quint16 TlsOriginServer::port() const
{
    return m_listener->serverPort();
}

void TlsOriginServer::onConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The buffer lives with the lambda alone. Clearing it after each head keeps a CONNECT head
    // apart from the request read over TLS.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_requests.append(buffer->left(end + 4));
        buffer->clear();
        if (socket->isEncrypted()) {
            socket->write(m_reply);
            socket->disconnectFromHost();
        } else {
            socket->write("HTTP/1.0 200 Connection established\r\n\r\n");
            socket->startServerEncryption();
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); socket->deleteLater(); });
    // With expectConnect set, TLS waits for the CONNECT head; otherwise the handshake starts at
    // once.
    if (!m_expectConnect)
        socket->startServerEncryption();
}

} // namespace cloakly::test
