#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>

#include <memory>

namespace cloakly::test {

// A loopback HTTPS server for tests, on 127.0.0.1 and a free port, showing the
// certificate it is given. Each connection reads one request head, answers with
// the reply and closes. With expectConnect it also plays the next-hop proxy: a
// connection first carries a CONNECT head in the clear, which is recorded and
// answered with 200, and TLS starts after it on the same connection.
class TlsOriginServer : public QObject {
    Q_OBJECT
public:
    TlsOriginServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent = nullptr);
    ~TlsOriginServer() override;

    quint16 port() const;
    void setReply(const QByteArray& reply) { m_reply = reply; }
    void setExpectConnect(bool on) { m_expectConnect = on; }

    // Each request head as received, CONNECT heads included.
    QList<QByteArray> requests() const { return m_requests; }

private:
    class Listener;
    void onConnection(qintptr descriptor);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_reply;
    bool m_expectConnect = false;
    QList<QByteArray> m_requests;
    std::unique_ptr<Listener> m_listener;
};

} // namespace cloakly::test
