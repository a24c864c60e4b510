#pragma once

#include <QString>

#include <optional>

namespace cloakly {

// The per-connection proxy options the program's design sets for Internet
// Explorer, kept in "internet-options.ini" of the platform data folder: a
// section per connection ("LAN" for the default one) with its flags and proxy
// server text. A connection with no section has never been set: it reads
// direct, with no proxy server.
class InternetOptions {
public:
    static constexpr unsigned kProxyTypeDirect = 1;
    static constexpr unsigned kProxyTypeProxy = 2;

    struct Connection {
        unsigned flags = kProxyTypeDirect;
        QString proxyServer;
    };

    // folder: where the file lives (empty: the platform data folder).
    explicit InternetOptions(QString folder = {});

    // The stored options of a connection ("" or "LAN" is the default one);
    // nullopt when it has none.
    std::optional<Connection> query(const QString& connection) const;
    // Each set is one option, as the system call takes them; false when the
    // file could not be written.
    bool setProxyServer(const QString& connection, const QString& server);
    bool setFlags(const QString& connection, unsigned flags);
    // Forgets the connection's options (back to never set).
    bool remove(const QString& connection);
    // Tells running browsers to read the options again; nothing to tell here.
    void refresh() {}

private:
    QString m_path;
};

} // namespace cloakly
