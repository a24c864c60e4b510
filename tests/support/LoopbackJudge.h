#pragma once

#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace cloakly::test {

// A remote judge on loopback: it answers a GET with the address it sees the
// visitor at, as the maker's judge does, unless told to stay silent.
class LoopbackJudge : public QObject {
public:
    LoopbackJudge()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    request += s->readAll();
                    if (!request.endsWith("\r\n\r\n") || silent)
                        return;
                    QTimer::singleShot(delayMs, s, [s] { answer(s); });
                });
            }
        });
    }
    static void answer(QTcpSocket* s)
    {
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!Created by #Kestrune#><BR>\r\n"
                 "REMOTE_ADDR = " + s->peerAddress().toString().toLatin1() + "<br>\r\n"
                 "SERVER_ADDR = 127.0.0.1<br>\r\n");
        s->disconnectFromHost();
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/proxycheck/proxyjudge.cgi").arg(server.serverPort());
    }

    QTcpServer server;
    QByteArray request;
    bool silent = false;
    int delayMs = 0;
};

} // namespace cloakly::test
