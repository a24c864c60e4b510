/*
 * Runs a traceroute as a table model with one row per hop. start fills kHops rows, then takes a
 * dotted address as it is or resolves the host through the shared NameResolver. resolveFinished
 * then runs up to kRounds rounds of echo probes, each sent with its hop number as TTL; a round
 * begins only when every probe of the previous one has finished, and only rows still unanswered
 * are probed again. After the last round, rows past the target are dropped and each known address
 * is looked up by name. m_state goes Idle, Resolving, Probing, LookingUp and back to Idle through
 * end().
 */
#include "tools/TraceRoute.h"

#include "platform/IcmpEcho.h"

#include <algorithm>
#include <optional>

namespace cloakly {

namespace {

// Marks a hop with no reply; startLookups compares against it and skips the name lookup for such
// rows.
const QString kUnknown = QStringLiteral("Unknown");

// Indexed by Column; headerData reads it only after a range check.
constexpr const char* kCaptions[TraceRoute::ColumnCount] = {"Hop", "IP address", "Time", "Host name", "Result"};

// A dotted IPv4 literal needs no lookup (and the resolver takes only names).
// Leading zeros are decimal, as everywhere in the program.
std::optional<QString> dottedAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QStringList numbers;
    for (const QString& part : parts) {
        // One to three digits per part, so "1..2.3" and "1234.0.0.1" are refused.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const int value = part.toInt();
        if (value > 255)
            return std::nullopt;
        numbers << QString::number(value);
    }
    return numbers.join(QLatin1Char('.'));
}

} // namespace

bool IcmpEchoProber::available()
{
    return IcmpEcho::availableSocketKind() != IcmpEcho::SocketKind::None;
}

std::unique_ptr<QObject> IcmpEchoProber::send(const QString& address, int ttl, int timeoutMs, int dataSize,
                                              Done done)
{
    // The caller owns the returned echo; done is called from its finished signal.
    auto echo = std::make_unique<IcmpEcho>();
    // With the echo itself as context, destroying the echo also removes the connection, so done
    // cannot run afterwards.
    QObject::connect(echo.get(), &IcmpEcho::finished, echo.get(),
                     [done = std::move(done)](const IcmpEcho::Result& r) {
                         done({r.replied(), r.address, r.roundTripMs});
                     });
    echo->send(address, ttl, timeoutMs, dataSize);
    return echo;
}

TraceRoute::TraceRoute(EchoProber& prober, NameResolver& resolver, QObject* parent)
    : QAbstractTableModel(parent)
    , m_prober(prober)
    , m_resolver(resolver)
{
    // Every completion of the shared resolver arrives here; onLookupCompleted ignores ids this
    // model did not start.
    connect(&m_resolver, &NameResolver::completed, this, &TraceRoute::onLookupCompleted);
}

TraceRoute::~TraceRoute()
{
    // Pending probes and lookups are dropped, so no callback reaches a destroyed model.
    stop();
}

TraceRoute::StartResult TraceRoute::start(const QString& hostText)
{
    const QString host = hostText.trimmed();
    if (host.isEmpty())
        return StartResult::EmptyHost;
    // Checked after the empty host, so an empty field reports EmptyHost even while a run is under
    // way.
    if (running())
        return StartResult::Busy;
    // Without ICMP every probe would end silently and 30 rows would read
    // "time out": a failure shown as a result.
    if (!m_prober.available())
        return StartResult::NoIcmpAccess;

    // Each row starts with result "..1". A leading '.' is the marker startRound uses for a hop not
    // yet answered.
    beginResetModel();
    m_rows.clear();
    for (int hop = 1; hop <= kHops; ++hop) {
        Row row;
        row[HopColumn] = QString::number(hop);
        row[ResultColumn] = QStringLiteral("..1");
        m_rows.append(row);
    }
    endResetModel();
    // startRound increments m_round before probing, so the first round is 1.
    m_round = 0;
    m_target.clear();
    m_state = State::Resolving;

    // A literal skips the resolver, and resolveFinished runs before start returns, so round 1 has
    // already been sent.
    if (const auto literal = dottedAddress(host)) {
        resolveFinished(true, *literal);
        return StartResult::Started;
    }
    // m_resolve holds the lookup's id, so onLookupCompleted can tell it from hop lookups and stop
    // can cancel it.
    m_resolve = std::make_unique<TPingThread>();
    m_resolve->mode = TPingThread::Mode::Resolve;
    m_resolve->host = host;
    m_resolve->timeoutMs = m_targetLookupMs;
    m_resolve->lookup = m_resolver.lookupName(host, m_targetLookupMs);
    return StartResult::Started;
}

void TraceRoute::stop()
{
    // m_resolve is cleared before cancel, so onLookupCompleted can no longer match this id,
    // whatever cancel does.
    if (m_resolve) {
        const NameResolver::LookupId id = m_resolve->lookup;
        m_resolve.reset();
        m_resolver.cancel(id);
    }
    // Destroying an echo closes its socket; its answer can no longer arrive.
    m_probes.clear();
    // Hop lookups follow the same order: the map is emptied first, then each id is cancelled.
    const QList<NameResolver::LookupId> lookups = m_lookups.keys();
    m_lookups.clear();
    for (NameResolver::LookupId id : lookups)
        m_resolver.cancel(id);
    m_state = State::Idle;
}

void TraceRoute::onLookupCompleted(NameResolver::LookupId id, int error, const QString& text)
{
    // A lookup counts as found only with no error and a non-empty text.
    const bool found = error == NameResolver::NoError && !text.isEmpty();
    if (m_resolve && m_resolve->lookup == id) {
        m_resolve.reset();
        resolveFinished(found, text);
        return;
    }
    const auto it = m_lookups.constFind(id);
    if (it == m_lookups.cend())
        return;  // another user's lookup, or one dropped by stop()
    // Copied and erased before lookupFinished, which may end the run and clear m_lookups.
    const TWSocketThread lookup = *it;
    m_lookups.erase(it);
    lookupFinished(lookup, found, text);
}

void TraceRoute::resolveFinished(bool found, const QString& address)
{
    // An unresolved host empties the table and ends the run.
    if (!found) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
        end();
        return;
    }
    m_target = address;
    startRound();
}

void TraceRoute::startRound()
{
    m_state = State::Probing;
    m_probesStarted = 0;
    m_probesFinished = 0;
    ++m_round;
    // After kRounds nothing is sent, m_probesStarted stays 0, and the run moves on to name
    // lookups.
    if (m_round <= kRounds) {
        for (int r = 0; r < m_rows.size(); ++r) {
            // Results without a leading '.' ("next", "complete", "time out") are final and are not
            // probed again.
            if (!m_rows[r][ResultColumn].startsWith(QLatin1Char('.')))
                continue;
            setText(r, ResultColumn, QStringLiteral("..") + QString::number(m_round));
            auto probe = std::make_unique<TPingThread>();
            probe->mode = TPingThread::Mode::Echo;
            probe->host = m_target;
            probe->timeoutMs = kEchoTimeoutMs;
            probe->dataSize = kEchoDataSize;
            probe->hop = m_rows[r][HopColumn].toInt();
            // TTL equals the hop number, so the probe for hop 3 may travel at most three hops.
            probe->ttl = probe->hop;
            // raw stays valid while m_probes owns the probe. probeFinished finds it by pointer, so
            // an answer after stop has cleared the list is ignored.
            TPingThread* raw = probe.get();
            m_probes.push_back(std::move(probe));
            ++m_probesStarted;
            raw->echo = m_prober.send(m_target, raw->ttl, raw->timeoutMs, raw->dataSize,
                                      [this, raw](const EchoProber::Outcome& outcome) { probeFinished(raw, outcome); });
        }
    }
    // This is also reached when every row was answered before the last round, which ends probing
    // early.
    if (m_probesStarted == 0) {
        truncateAfterTarget();
        startLookups();
    }
}

void TraceRoute::probeFinished(TPingThread* raw, const EchoProber::Outcome& outcome)
{
    const auto it = std::find_if(m_probes.begin(), m_probes.end(), [raw](const auto& p) { return p.get() == raw; });
    if (it == m_probes.end())
        return;
    // Moved out and erased, so a second call for the same probe finds nothing.
    const std::unique_ptr<TPingThread> probe = std::move(*it);
    m_probes.erase(it);
    if (probe->echo)
        probe->echo.release()->deleteLater();  // its signal is still being delivered

    // The row is found by its hop text. A missing row (-1) leaves the table unchanged, but the
    // probe still counts as finished.
    const int row = rowOfHop(probe->hop);
    if (row >= 0 && outcome.replied) {
        setText(row, AddressColumn, outcome.address);
        setText(row, TimeColumn, QString::number(outcome.roundTripMs));
        // A reply from the target itself is the end of the route, "complete"; a reply from any
        // other address is a router on the way, "next".
        setText(row, ResultColumn,
                outcome.address == m_target ? QStringLiteral("complete") : QStringLiteral("next"));
    } else if (row >= 0 && m_round == kRounds) {
        setText(row, AddressColumn, kUnknown);
        setText(row, TimeColumn, {});
        setText(row, HostNameColumn, {});
        setText(row, ResultColumn, QStringLiteral("time out"));
    }
    // The last probe of a round to finish starts the next round.
    if (++m_probesFinished == m_probesStarted)
        startRound();
}

void TraceRoute::truncateAfterTarget()
{
    for (int r = 0; r < m_rows.size(); ++r) {
        // The first row whose address is the target ends the route, and the rows after it are
        // removed. If no row has the target, all rows stay.
        if (m_rows[r][AddressColumn] != m_target)
            continue;
        if (r + 1 < m_rows.size()) {
            beginRemoveRows(QModelIndex(), r + 1, int(m_rows.size()) - 1);
            m_rows.resize(r + 1);
            endRemoveRows();
        }
        return;
    }
}

void TraceRoute::startLookups()
{
    m_state = State::LookingUp;
    m_lookupsStarted = 0;
    m_lookupsFinished = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QString address = m_rows[r][AddressColumn];
        // Timed-out hops show Unknown as their name without a lookup.
        if (address == kUnknown) {
            setText(r, HostNameColumn, kUnknown);
            continue;
        }
        setText(r, HostNameColumn, QStringLiteral("looking up . . ."));
        TWSocketThread lookup;
        lookup.hop = m_rows[r][HopColumn].toInt();
        lookup.address = address;
        ++m_lookupsStarted;
        // Completion is always posted, so the entry is in place before it arrives.
        lookup.lookup = m_resolver.lookupAddress(address, m_hopLookupMs);
        m_lookups.insert(lookup.lookup, lookup);
    }
    // When every hop is unknown, nothing is looked up and the run ends at once.
    if (m_lookupsStarted == 0)
        end();
}

void TraceRoute::lookupFinished(const TWSocketThread& lookup, bool found, const QString& name)
{
    const int row = rowOfHop(lookup.hop);
    if (row >= 0)
        setText(row, HostNameColumn, found ? name : m_rows[row][AddressColumn]);
    if (++m_lookupsFinished == m_lookupsStarted)
        end();
}

void TraceRoute::end()
{
    // stop drops all pending work and sets Idle before finished is emitted.
    stop();
    Q_EMIT finished();  // last: a handler may start again, or destroy this
}

void TraceRoute::setText(int row, Column column, const QString& text)
{
    // Unchanged text emits nothing, so views redraw only the cells that changed.
    if (m_rows[row][column] == text)
        return;
    m_rows[row][column] = text;
    const QModelIndex cell = index(row, column);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

int TraceRoute::rowOfHop(int hop) const
{
    // Hops are matched by the text in the Hop column, so lookups still find their row after rows
    // past the target have been removed.
    const QString text = QString::number(hop);
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows[r][HopColumn] == text)
            return r;
    }
    return -1;
}

QString TraceRoute::text(int row, Column column) const
{
    // An out-of-range cell reads as an empty string.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_rows[row][column];
}

QStringList TraceRoute::rowTexts(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return QStringList(m_rows[row].begin(), m_rows[row].end());
}

int TraceRoute::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TraceRoute::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceRoute::data(const QModelIndex& index, int role) const
{
    // Only the display role is served; every cell is plain text.
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return text(index.row(), Column(index.column()));
}

QVariant TraceRoute::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}

} // namespace cloakly
