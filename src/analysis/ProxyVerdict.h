#pragma once

#include "proxy_list/ProxyStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace cloakly {

class Clock;

// What one proxy's tests brought back.
struct ProxyTestOutcome {
    bool httpTested = false;
    // The HTTP test ended without an error within the time limit: only then does
    // its body count (a proxy that sends the marker and stalls has not passed).
    bool httpCompleted = false;
    QByteArray body;
    QByteArray sslReply;     // empty when the SSL test was off
    QByteArray tunnelReply;  // empty when the tunnelling test was off
};

struct ProxyVerdict {
    ProxyStatus status = ProxyStatus::Down;
    QString features = QStringLiteral("Unknown!");
    bool working() const { return status == ProxyStatus::Anonymous || status == ProxyStatus::Transparent; }
};

// Working when the judge page begins with the marker at its first character;
// transparent when the active IP occurs anywhere in it (a plain substring
// test), anonymous otherwise; ", SSL" and ", Tunneling" for CONNECT replies
// that begin with an HTTP/1.x 200 status line.
ProxyVerdict ClassifyProxy(const ProxyTestOutcome& outcome, QByteArrayView activeIp);

// A CONNECT reply as it comes in, in however many pieces: kept up to 4 KiB,
// judged on its status line; complete once the header's end is in it (or the
// limit is reached), when the test closes its socket.
class ConnectReply {
public:
    static constexpr qsizetype kMaxBytes = 4096;

    void clear() { m_bytes.clear(); }
    // Adds a piece; true when the reply is complete.
    bool add(QByteArrayView piece);
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The test's duration in whole seconds, counted in ticks of 55 ms:
// ((ticks + 9) x 92) div 1675, so 549 ms give 0, 550 give 1, 1,540 give 2.
class AnalyzerStopwatch {
public:
    explicit AnalyzerStopwatch(const Clock& clock)
        : m_clock(clock)
    {
    }
    void start();
    int elapsedSeconds() const;
    static int secondsForTicks(qint64 ticks) { return int(((ticks + 9) * 92) / 1675); }

private:
    const Clock& m_clock;
    qint64 m_startTick = 0;
};

} // namespace cloakly
