#include "acquisition/ProxyDefiner.h"

#include "net/SplitUrl.h"
#include "proxy_list/ProxyAddressParser.h"

#include <QTimer>

namespace cloakly {

namespace {

const QString kUnknown = QStringLiteral("Unknown!");
// Entries that need no lookup complete inside refill(); past this many in one
// go the rest continue from the event loop, so the window keeps repainting.
constexpr int kSynchronousBatch = 256;

} // namespace

ProxyDefiner::ProxyDefiner(NameResolver& resolver, const DefinerSettings& settings, QObject* parent)
    : QObject(parent)
    , m_resolver(resolver)
    , m_settings(settings)
{
    connect(&m_resolver, &NameResolver::completed, this, &ProxyDefiner::onCompleted);
}

ProxyDefiner::~ProxyDefiner()
{
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
        m_resolver.cancel(it.key());
}

bool ProxyDefiner::isUsablePort(const QString& port)
{
    return PortNumber(port).has_value();
}

QString ProxyDefiner::totalText() const
{
    return QString::number(m_next) + QLatin1String(" - ") + QString::number(total());
}

void ProxyDefiner::start(const QStringList& hosts, const QStringList& ports)
{
    // A second start abandons the first run: its answers must not join this one.
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
        m_resolver.cancel(it.key());
    m_inFlight.clear();
    m_refillQueued = false;
    m_hosts = hosts;
    m_ports = ports;
    m_next = m_collected = m_defined = 0;
    m_rows.clear();
    m_running = true;
    refill();
}

void ProxyDefiner::cancel()
{
    if (!m_running)
        return;
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it)
        m_resolver.cancel(it.key());
    m_inFlight.clear();
    end();
}

void ProxyDefiner::end()
{
    m_running = false;
    Q_EMIT progress();
    Q_EMIT finished();
}

void ProxyDefiner::refill()
{
    m_refillQueued = false;
    int synchronous = 0;
    while (m_running && m_inFlight.size() < m_settings.resolvers && m_next < total()) {
        if (!startNext())
            continue;
        if (++synchronous == kSynchronousBatch) {
            m_refillQueued = true;
            Q_EMIT progress();
            QTimer::singleShot(0, this, [this] {
                if (m_refillQueued)
                    refill();
            });
            return;
        }
    }
    if (!m_running)
        return;
    Q_EMIT progress();
    if (m_inFlight.isEmpty() && (m_next >= total() || m_settings.resolvers <= 0))
        end();
}

// Takes the next entry. False when it was skipped or started a lookup; true
// when it completed at once (no lookup needed, or the lookup could not start).
bool ProxyDefiner::startNext()
{
    Entry entry;
    entry.host = m_hosts.at(m_next);
    entry.port = m_next < m_ports.size() ? m_ports.at(m_next) : QString();
    ++m_next;
    entry.isAddress = IsIPv4Address(QStringView(entry.host));
    // A port that is not 1..65535 would make a record nobody can use.
    if (entry.host.isEmpty() || !isUsablePort(entry.port) || (!entry.isAddress && m_settings.loadOnlyIp))
        return false;
    if (entry.isAddress && !m_settings.checkProxyDomain) {
        collect(entry, false, kUnknown);
        return true;
    }
    const int timeoutMs = m_settings.timeoutSeconds > 0 ? m_settings.timeoutSeconds * 1000 : 0;
    const NameResolver::LookupId id = entry.isAddress ? m_resolver.lookupAddress(entry.host, timeoutMs)
                                                      : m_resolver.lookupName(entry.host, timeoutMs);
    m_inFlight.insert(id, entry);
    return false;
}

void ProxyDefiner::onCompleted(NameResolver::LookupId id, int error, const QString& text)
{
    const auto it = m_inFlight.constFind(id);
    if (it == m_inFlight.cend())
        return;  // another user's lookup, or one this definer gave up
    const Entry entry = *it;
    m_inFlight.erase(it);
    collect(entry, error != NameResolver::NoError, text);
    if (!m_refillQueued)
        refill();
}

void ProxyDefiner::collect(const Entry& entry, bool failed, const QString& result)
{
    ++m_collected;
    DefinedProxy row;
    if (!failed) {
        if (entry.isAddress)
            row = {entry.host, entry.port, result, countryOfDomain(result)};
        else
            row = {result, entry.port, entry.host, countryOfDomain(entry.host)};
        if (result != kUnknown)
            ++m_defined;
    } else if (entry.isAddress) {
        row = {entry.host, entry.port, kUnknown, QString()};
    } else {
        return;  // a name without an address is of no use
    }
    m_rows.append(row);
    Q_EMIT rowDefined(row);
}

} // namespace cloakly
