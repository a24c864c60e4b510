#pragma once

#include "net/NameResolver.h"
#include "proxy_list/DefinedProxy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace cloakly {

// The four "Proxy Loader" settings the definer works with.
struct DefinerSettings {
    int timeoutSeconds = 10;      // ProxyDefineTimeout; 0: no limit
    int resolvers = 10;           // MaxProxyDefinerThread: lookups in flight at once
    bool checkProxyDomain = false;
    bool loadOnlyIp = true;       // LoadOnlyIPProxyServers
};

// Resolves loaded host and port texts in parallel before they join a proxy
// list: an IPv4 address gets its host name (when checkProxyDomain is on), a
// name gets its address, both a country from the domain ending. Rows come out
// in the order the lookups complete. Event-driven: a completion collects its
// row and starts the next entry at once, so at most `resolvers` lookups are in
// flight and nothing polls.
class ProxyDefiner : public QObject {
    Q_OBJECT
public:
    ProxyDefiner(NameResolver& resolver, const DefinerSettings& settings, QObject* parent = nullptr);
    ~ProxyDefiner() override;

    // hosts and ports are parallel lists; a missing port counts as empty.
    void start(const QStringList& hosts, const QStringList& ports);
    // Stops; the rows so far stay, lookups in flight are abandoned.
    void cancel();
    bool running() const { return m_running; }

    const QList<DefinedProxy>& rows() const { return m_rows; }
    int total() const { return int(m_hosts.size()); }
    int nextIndex() const { return m_next; }   // entries taken so far
    int collected() const { return m_collected; }
    int defined() const { return m_defined; }  // rows whose lookup found something
    // " Total Proxy:" as the dialog shows it: "12 - 40".
    QString totalText() const;

    // A port the definer accepts: a whole number 1 to 65535.
    static bool isUsablePort(const QString& port);

Q_SIGNALS:
    void rowDefined(const cloakly::DefinedProxy& row);
    void progress();  // counters changed
    void finished();

private:
    struct Entry {
        QString host;
        QString port;
        bool isAddress = false;
    };
    void refill();
    bool startNext();
    void collect(const Entry& entry, bool failed, const QString& result);
    void onCompleted(NameResolver::LookupId id, int error, const QString& text);
    void end();

    NameResolver& m_resolver;
    DefinerSettings m_settings;
    QStringList m_hosts;
    QStringList m_ports;
    QHash<NameResolver::LookupId, Entry> m_inFlight;
    QList<DefinedProxy> m_rows;
    int m_next = 0;
    int m_collected = 0;
    int m_defined = 0;
    bool m_running = false;
    bool m_refillQueued = false;
};

} // namespace cloakly
