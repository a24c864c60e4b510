#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace cloakly {

// Where each running proxy engine of this user on this machine listens and
// where it forwards, one small file per engine in a shared folder. Two copies of
// the program that forward to each other would relay every request round and
// round, each pass opening two more connections; a request header carries
// nothing that shows the loop (an anonymising proxy adds no Via), so an engine
// reads the others' records and refuses a next hop that leads back to itself.
class LocalProxyRegistry {
public:
    struct Record {
        QHostAddress listenAddress;
        quint16 listenPort = 0;
        QByteArray hopHost;  // empty: the engine relays direct
        quint16 hopPort = 0;
    };

    // folder holds the records; it is created on the first publish.
    explicit LocalProxyRegistry(QString folder = defaultFolder());
    ~LocalProxyRegistry();  // withdraws the record
    LocalProxyRegistry(const LocalProxyRegistry&) = delete;
    LocalProxyRegistry& operator=(const LocalProxyRegistry&) = delete;

    // $XDG_RUNTIME_DIR/cloakly, else a per-user folder in the temporary folder.
    static QString defaultFolder();

    void publish(const Record& own);
    void withdraw();

    // Forwarding to hop:hopPort reaches this engine again, directly or through
    // a chain of other engines of the registry (or enters a loop of them).
    bool leadsBack(const QHostAddress& hop, quint16 hopPort) const;

private:
    const QList<Record>& others() const;

    QString m_folder;
    QString m_ownFile;
    Record m_own;
    bool m_published = false;
    // The others' records, read again only when the folder has changed.
    mutable QList<Record> m_cache;
    mutable qint64 m_cacheStamp = -1;
};

} // namespace cloakly
