/*
 * Decides a proxy's status and features from its test outcome, gathers a CONNECT reply piece by
 * piece, and times a test in 55 ms ticks read from the injected clock.
 */
#include "analysis/ProxyVerdict.h"

#include "analysis/JudgePage.h"
#include "platform/Clock.h"

namespace cloakly {

namespace {

bool connectSucceeded(const QByteArray& reply)
{
    return reply.startsWith("HTTP/1.0 200") || reply.startsWith("HTTP/1.1 200");
}

} // namespace

ProxyVerdict ClassifyProxy(const ProxyTestOutcome& outcome, QByteArrayView activeIp)
{
    ProxyVerdict verdict;
    if (outcome.httpTested && outcome.httpCompleted && outcome.body.startsWith(kJudgeMarker)) {
        const bool seen = !activeIp.isEmpty() && outcome.body.contains(activeIp);
        verdict.status = seen ? ProxyStatus::Transparent : ProxyStatus::Anonymous;
        verdict.features = seen ? QStringLiteral("Transparent") : QStringLiteral("Anonymous");
    }
    // The suffixes are appended even to "Unknown!", so a down proxy with a working CONNECT reads
    // "Unknown!, SSL".
    if (connectSucceeded(outcome.sslReply))
        verdict.features += QLatin1String(", SSL");
    if (connectSucceeded(outcome.tunnelReply))
        verdict.features += QLatin1String(", Tunneling");
    return verdict;
}

bool ConnectReply::add(QByteArrayView piece)
{
    // Only what fits under kMaxBytes is kept: with 4,000 bytes already held, a 200-byte piece adds
    // just 96.
    m_bytes.append(piece.first(qMin(piece.size(), kMaxBytes - m_bytes.size())));
    // A tunnel target may greet at once after the proxy's "200": the header's
    // end decides, not the end of what arrived.
    return m_bytes.contains("\r\n\r\n") || m_bytes.contains("\n\n") || m_bytes.size() >= kMaxBytes;
}

void AnalyzerStopwatch::start()
{
    // The start is kept in ticks, so the elapsed time is a difference of ticks; 10 ticks give (19
    // × 92) / 1675 = 1 second.
    m_startTick = m_clock.tickMs() / 55;
}

int AnalyzerStopwatch::elapsedSeconds() const
{
    // qMax keeps a clock that reads earlier than the start from giving a negative count.
    return secondsForTicks(qMax<qint64>(0, m_clock.tickMs() / 55 - m_startTick));
}

} // namespace cloakly
