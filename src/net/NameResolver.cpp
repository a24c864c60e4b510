/*
 * Implements the id-keyed lookup bookkeeping and its QHostInfo-backed subclass. start records a
 * Pending entry, arms an optional single-shot timer and calls the virtual begin. The subclass's
 * callback passes the system's answer to answer, which picks the result text. finish erases the
 * entry, then posts completed. Every completion path goes through finish, and finish returns early
 * when the entry is gone. So whichever of answer, time-out or cancel arrives first wins, and the
 * later ones find no entry and do nothing.
 */
#include "net/NameResolver.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

namespace cloakly {

namespace {

constexpr qsizetype kMaxNameLength = 253;

} // namespace

NameResolver::NameResolver(QObject* parent)
    : QObject(parent)
{
}

NameResolver::~NameResolver() = default;

NameResolver::LookupId NameResolver::lookupName(const QString& name, int timeoutMs)
{
    return start(Direction::Forward, name, timeoutMs);
}

NameResolver::LookupId NameResolver::lookupAddress(const QString& address, int timeoutMs)
{
    return start(Direction::Reverse, address, timeoutMs);
}

NameResolver::LookupId NameResolver::start(Direction direction, const QString& text, int timeoutMs)
{
    // Ids start at 1 and only count up, so a late system answer can only match the lookup it was
    // started for.
    const LookupId id = m_next++;
    Pending& p = m_pending[id];
    p.direction = direction;
    p.asked = text;
    if (timeoutMs > 0) {
        p.timer = new QTimer(this);
        p.timer->setSingleShot(true);
        p.timer->setTimerType(Qt::PreciseTimer);
        connect(p.timer, &QTimer::timeout, this, [this, id] {
            // The system lookup is aborted before finish schedules this timer for deletion; finish
            // uses deleteLater because it runs inside this timer's own timeout signal.
            abort(id);
            finish(id, TimedOut, {});
        });
        p.timer->start(timeoutMs);
    }
    // No name or address is that long; the system's resolver need not see it.
    if (text.size() > kMaxNameLength || !begin(id, direction, text))
        finish(id, CouldNotStart, {});
    return id;
}

void NameResolver::cancel(LookupId id)
{
    if (!m_pending.contains(id))
        return;
    abort(id);
    finish(id, Cancelled, {});
}

void NameResolver::answer(LookupId id, bool found, const QStringList& results)
{
    const auto it = m_pending.constFind(id);
    if (it == m_pending.cend())
        return;  // cancelled or timed out: this answer belongs to nobody now
    QString text;
    // A forward answer takes the first IPv4 address in the system's order; a result holding only
    // IPv6 addresses ends as NotFound.
    if (found && it->direction == Direction::Forward) {
        for (const QString& r : results) {
            if (QHostAddress(r).protocol() == QAbstractSocket::IPv4Protocol) {
                text = r;
                break;
            }
        }
    } else if (found && !results.isEmpty()) {
        text = results.first();
        // A resolver without a name for the address answers with the address.
        if (!QHostAddress(text).isNull())
            text.clear();
    }
    finish(id, text.isEmpty() ? NotFound : NoError, text);
}

void NameResolver::finish(LookupId id, int error, const QString& text)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    if (it->timer)
        it->timer->deleteLater();
    m_pending.erase(it);
    // Posted, so a caller that cancels inside its own handler is never re-entered.
    QMetaObject::invokeMethod(
        this, [this, id, error, text] { Q_EMIT completed(id, error, text); }, Qt::QueuedConnection);
}

SystemNameResolver::~SystemNameResolver()
{
    // Each lookup still registered with Qt is aborted as the resolver goes away.
    for (int hostInfoId : std::as_const(m_hostInfoIds))
        QHostInfo::abortHostLookup(hostInfoId);
}

bool SystemNameResolver::begin(LookupId id, Direction direction, const QString& text)
{
    if (text.isEmpty())
        return false;
    QString asked = text;
    if (direction == Direction::Reverse) {
        // Leading zeros are decimal here, as everywhere else in the program.
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return false;
        QStringList numbers;
        for (const QString& part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || value < 0 || value > 255)
                return false;
            numbers << QString::number(value);
        }
        asked = numbers.join(QLatin1Char('.'));
    } else if (!QHostAddress(text).isNull()) {
        return false;  // QHostInfo would take an address literal for a reverse lookup
    }
    const int hostInfoId = QHostInfo::lookupHost(asked, this, [this, id, direction](const QHostInfo& info) {
        // The id leaves m_hostInfoIds first, so a later abort for it finds nothing to abort.
        m_hostInfoIds.remove(id);
        QStringList results;
        if (direction == Direction::Reverse) {
            results << info.hostName();
        } else {
            for (const QHostAddress& a : info.addresses())
                results << a.toString();
        }
        answer(id, info.error() == QHostInfo::NoError, results);
    });
    m_hostInfoIds.insert(id, hostInfoId);
    return true;
}

void SystemNameResolver::abort(LookupId id)
{
    const auto it = m_hostInfoIds.constFind(id);
    if (it == m_hostInfoIds.cend())
        return;
    // If Qt answers anyway, the callback's answer finds no pending entry and drops it.
    QHostInfo::abortHostLookup(*it);
    m_hostInfoIds.erase(it);
}

} // namespace cloakly
