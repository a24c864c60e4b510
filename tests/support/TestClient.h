#pragma once

#include <QByteArray>
#include <QTcpSocket>

namespace cloakly::test {

// A browser stand-in on 127.0.0.1 that lives in the test's own event loop, so
// the proxy under test keeps running while the test waits for its answer.
class TestClient {
public:
    explicit TestClient(quint16 port);

    bool connected(int timeoutMs = 5000);
    void send(const QByteArray& bytes);
    // Shuts down the sending side only (a TCP half-close).
    void finishSending();

    // Waits until at least n bytes arrived (or the peer closed); all received so far.
    QByteArray waitForBytes(qsizetype n, int timeoutMs = 5000);
    // Waits until the proxy closed its side; everything received.
    QByteArray waitForClose(int timeoutMs = 5000);
    QByteArray received();
    bool isClosed() const { return m_closed; }

private:
    void pump();

    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// Splits an HTTP response into its head (with the blank line) and its body.
struct ParsedResponse {
    QByteArray head;
    QByteArray body;
};
ParsedResponse splitResponse(const QByteArray& response);

} // namespace cloakly::test
