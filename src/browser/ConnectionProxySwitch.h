#pragma once

#include <QString>
#include <QStringList>

namespace cloakly {

class InternetOptions;
class ProxyRestoreRecord;

// Points the per-connection Internet options ("LAN" and the dial-up entries)
// at the local proxy and puts them back. As for browser profiles, each
// connection's options are recorded before the first change, and switching off
// restores them where the program's values are still there.
class ConnectionProxySwitch {
public:
    ConnectionProxySwitch(InternetOptions& options, ProxyRestoreRecord& record);

    // "LAN", then at most 16 dial-up entries; more than 16 gives "LAN" alone.
    static QStringList connectionList(const QStringList& dialUpEntries);
    // The record's name for a connection's settings.
    static QString placeName(const QString& connection);

    void enable(const QStringList& connections, const QString& server);
    // Recorded connections first (listed or not), then listed ones without a
    // record, switched to direct only while they point at server.
    void disable(const QStringList& connections, const QString& server);
    // Proxy on, with this server.
    bool pointsAt(const QString& connection, const QString& host, const QString& port) const;

private:
    InternetOptions& m_options;
    ProxyRestoreRecord& m_record;
};

} // namespace cloakly
