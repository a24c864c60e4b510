#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace cloakly::test {

// A loopback HTTP server for tests, listening on 127.0.0.1 on a free port. Each
// connection reads one request (head up to the blank line, then as many body
// bytes as its Content-Length announces) and answers with the scripted reply
// for its request target. Also serves as a recording next-hop proxy: the target
// is matched exactly as the request line carries it ("http://host/a", "h:443").
class OriginServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        QList<QByteArray> blocks;  // written in this order, each in its own write
        int delayMs = 0;           // pause before each block after the first (slow server)
        bool closeAfter = true;    // close the connection once the last block is written
        bool echoAfter = false;    // afterwards echo every byte received (a tunnel's far end)
    };

    explicit OriginServer(QObject* parent = nullptr);
    ~OriginServer() override;

    quint16 port() const;
    QByteArray hostPort() const;  // "127.0.0.1:<port>"

    void setReply(const QByteArray& target, Reply reply);
    void setDefaultReply(Reply reply);  // initially a 404 with a short text body

    // Each request as received: head with its blank line, then the body bytes.
    QList<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    // Reply builders.
    static QByteArray gzip(const QByteArray& body);
    static QByteArray deflateZlib(const QByteArray& body);
    static QByteArray deflateRaw(const QByteArray& body);
    // Chunked transfer coding of body in chunks of chunkSize bytes; ext, when not
    // empty, is added after each chunk size with a blank ("1a ext").
    static QByteArray chunked(const QByteArray& body, int chunkSize, const QByteArray& ext = {});

private:
    void onNewConnection();

    QTcpServer m_server;
    QHash<QByteArray, Reply> m_replies;
    Reply m_defaultReply;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};

} // namespace cloakly::test
