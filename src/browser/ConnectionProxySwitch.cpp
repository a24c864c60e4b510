/*
 * Switches named Internet options connections to the proxy server and back, keeping each one's
 * prior server and flags in the shared ProxyRestoreRecord under "Connection:" followed by its
 * name. enable saves the record before touching a connection and skips any connection whose record
 * cannot be saved. disable restores a connection only while it still shows the server that was
 * written, then forgets its record either way. The options are refreshed once after each pass.
 */
#include "browser/ConnectionProxySwitch.h"

#include "browser/ProxyRestoreRecord.h"
#include "platform/InternetOptions.h"

namespace cloakly {

namespace {

// This prefix keeps connection places apart from profile places, which are absolute folder paths.
const QString kPlacePrefix = QStringLiteral("Connection:");

// The record keeps a connection's proxy server as the "http" line and its
// flags as the "type" line; none of either means it had never been set.
bool ours(const std::optional<InternetOptions::Connection>& c, const QString& server)
{
    // Flags must equal the proxy type exactly, so a connection that also has other flag bits
    // counts as not matching and is left as it is.
    return c && c->flags == InternetOptions::kProxyTypeProxy && c->proxyServer == server;
}

} // namespace

ConnectionProxySwitch::ConnectionProxySwitch(InternetOptions& options, ProxyRestoreRecord& record)
    : m_options(options)
    , m_record(record)
{
}

QStringList ConnectionProxySwitch::connectionList(const QStringList& dialUpEntries)
{
    QStringList list{QStringLiteral("LAN")};
    // A list of 17 or more entries is dropped whole; for example, 20 entries give just "LAN".
    if (dialUpEntries.size() <= 16)
        list += dialUpEntries;
    return list;
}

QString ConnectionProxySwitch::placeName(const QString& connection)
{
    return kPlacePrefix + connection;
}

void ConnectionProxySwitch::enable(const QStringList& connections, const QString& server)
{
    for (const QString& name : connections) {
        const QString place = placeName(name);
        // Originals are recorded only on the first enable, so a later enable cannot overwrite them
        // with the program's own values.
        if (!m_record.contains(place)) {
            const std::optional<InternetOptions::Connection> before = m_options.query(name);
            ProxyRestoreRecord::Place recorded;
            // A connection whose query returns nothing records nullopt for both lines, which
            // disable later treats as never set.
            recorded.originals.append(
                {ProxyPref::Http, before ? std::optional(before->proxyServer.toUtf8()) : std::nullopt});
            recorded.originals.append(
                {ProxyPref::Type, before ? std::optional(QByteArray::number(before->flags)) : std::nullopt});
            // The written server is kept so that disable still recognises it after the listening
            // address changes.
            recorded.target = server.toUtf8();
            m_record.remember(place, recorded);
            // A non-empty result from save is a failure. The new entry is dropped and the
            // connection is left unchanged, so nothing is changed without a record on disk.
            if (!m_record.save().isEmpty()) {
                m_record.forget(place);
                continue;
            }
        } else if (m_record.place(place).target != server.toUtf8()) {
            const QByteArray before = m_record.place(place).target;
            m_record.setTarget(place, server.toUtf8());
            if (!m_record.save().isEmpty()) {
                m_record.setTarget(place, before);
                continue;
            }
        }
        m_options.setProxyServer(name, server);
        m_options.setFlags(name, InternetOptions::kProxyTypeProxy);
    }
    // One refresh after all connections applies the changes.
    m_options.refresh();
}

void ConnectionProxySwitch::disable(const QStringList& connections, const QString& server)
{
    // Every recorded connection is visited, including those no longer in the given list.
    for (const QString& place : m_record.places()) {
        if (!place.startsWith(kPlacePrefix))
            continue;
        const QString name = place.mid(kPlacePrefix.size());
        const ProxyRestoreRecord::Place recorded = m_record.place(place);
        // An empty recorded target falls back to the current server.
        const QString wrote = recorded.target.isEmpty() ? server : QString::fromUtf8(recorded.target);
        // Only a connection that still shows exactly what the program wrote is restored; any other
        // value is kept.
        if (ours(m_options.query(name), wrote)) {
            std::optional<QByteArray> serverBefore, flagsBefore;
            for (const ProxyRestoreRecord::Original& o : recorded.originals)
                (o.pref == ProxyPref::Type ? flagsBefore : serverBefore) = o.line;
            // Neither value was set before the change, so the connection's options are removed
            // instead of rewritten.
            if (!serverBefore && !flagsBefore) {
                m_options.remove(name);
            } else {
                m_options.setProxyServer(name, QString::fromUtf8(serverBefore.value_or(QByteArray())));
                // A missing flags line restores "1". For example, a recorded server with no type
                // line gives that server with flags 1.
                m_options.setFlags(name, flagsBefore.value_or("1").toUInt());
            }
        }
        // The record is forgotten whether or not the connection was restored.
        m_record.forget(place);
    }
    // Listed connections without a record are only switched to direct while they point at server;
    // their server text stays.
    for (const QString& name : connections) {
        if (ours(m_options.query(name), server))
            m_options.setFlags(name, InternetOptions::kProxyTypeDirect);
    }
    m_options.refresh();
    // A single save after all records are forgotten; its result is not checked.
    m_record.save();
}

bool ConnectionProxySwitch::pointsAt(const QString& connection, const QString& host, const QString& port) const
{
    const std::optional<InternetOptions::Connection> c = m_options.query(connection);
    // This is a bitwise test, looser than the exact match used when switching off.
    if (!c || !(c->flags & InternetOptions::kProxyTypeProxy))
        return false;
    // Host before the first colon, port at most five characters after it.
    const qsizetype colon = c->proxyServer.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    return c->proxyServer.left(colon) == host && c->proxyServer.mid(colon + 1, 5) == port;
}

} // namespace cloakly
