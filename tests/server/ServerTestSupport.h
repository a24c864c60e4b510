#pragma once

// Shared by the maker's server tests: raw exchanges with a server in the
// test's own event loop, on any loopback address.

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTest>

namespace cloakly::test {

// Sends request to address:port and returns everything received until the
// server closed.
inline QByteArray exchangeWith(const QString& address, quint16 port, const QByteArray& request, int timeoutMs = 10000)
{
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { closed = true; });
    socket.connectToHost(address, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    socket.write(request);
    (void)QTest::qWaitFor([&] { return closed || socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    received += socket.readAll();
    return received;
}

// The status code of a raw answer; 0 when there is none.
inline int statusOf(const QByteArray& answer)
{
    if (!answer.startsWith("HTTP/1.") || answer.size() < 12)
        return 0;
    return answer.mid(9, 3).toInt();
}

} // namespace cloakly::test
