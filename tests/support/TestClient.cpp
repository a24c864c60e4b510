/*
 * Drives a loopback client from the test by spinning the event loop with QTest::qWaitFor until a
 * condition holds. pump moves arrived bytes into m_received and notes a closed peer. Each wait
 * calls it inside the loop and once after, so the returned bytes are current even after a timeout.
 */
#include "support/TestClient.h"

#include <QTest>

#include <sys/socket.h>

namespace cloakly::test {

TestClient::TestClient(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { m_closed = true; });
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
}

bool TestClient::connected(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

void TestClient::send(const QByteArray& bytes)
{
    connected();
    m_socket.write(bytes);
    m_socket.flush();
}

void TestClient::finishSending()
{
    m_socket.flush();
    (void)QTest::qWaitFor([&] { return m_socket.bytesToWrite() == 0; }, 2000);
    ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
}

void TestClient::pump()
{
    m_received.append(m_socket.readAll());
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        m_closed = true;
}

QByteArray TestClient::waitForBytes(qsizetype n, int timeoutMs)
{
    (void)QTest::qWaitFor([&] {
        pump();
        return m_received.size() >= n || m_closed;
    }, timeoutMs);
    pump();
    return m_received;
}

QByteArray TestClient::waitForClose(int timeoutMs)
{
    (void)QTest::qWaitFor([&] {
        pump();
        return m_closed;
    }, timeoutMs);
    pump();
    return m_received;
}

QByteArray TestClient::received()
{
    pump();
    return m_received;
}

ParsedResponse splitResponse(const QByteArray& response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (end < 0)
        return {response, {}};
    // The head keeps its four-byte blank line. A response without one is all head with an empty
    // body, e.g. "HTTP/1.0 200 OK\r\n".
    return {response.left(end + 4), response.mid(end + 4)};
}

} // namespace cloakly::test
