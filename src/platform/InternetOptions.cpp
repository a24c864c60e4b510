/*
 * Reads and changes each connection's proxy options by loading the whole key file at m_path on
 * every call. A change stores the file back whole. An empty connection name maps to the "LAN"
 * section, so "" and "LAN" share their options.
 */
#include "platform/InternetOptions.h"

#include "platform/KeyFile.h"

#include <QDir>

namespace cloakly {

namespace {

QString sectionOf(const QString& connection)
{
    return connection.isEmpty() ? QStringLiteral("LAN") : connection;
}

const QString kFlags = QStringLiteral("Flags");
const QString kServer = QStringLiteral("ProxyServer");

} // namespace

InternetOptions::InternetOptions(QString folder)
    : m_path(QDir(folder.isEmpty() ? PlatformDataFolder() : folder).filePath(QStringLiteral("internet-options.ini")))
{
}

std::optional<InternetOptions::Connection> InternetOptions::query(const QString& connection) const
{
    // A missing or unreadable file loads empty, so the section lookup fails and the result is
    // nullopt.
    const KeyFile file = KeyFile::load(m_path);
    const KeyFile::Section* s = file.section(sectionOf(connection));
    if (!s)
        return std::nullopt;
    Connection c;
    bool ok = false;
    // A Flags value that is missing or not an unsigned number leaves the default kProxyTypeDirect
    // in place.
    const unsigned flags = file.value(s->name, kFlags).value_or(QString()).toUInt(&ok);
    if (ok)
        c.flags = flags;
    c.proxyServer = file.value(s->name, kServer).value_or(QString());
    return c;
}

bool InternetOptions::setProxyServer(const QString& connection, const QString& server)
{
    KeyFile file = KeyFile::load(m_path);
    const QString section = sectionOf(connection);
    // A section first made by setting the server also gets Flags written as direct, the same flags
    // query reports when none are stored.
    if (!file.section(section))
        file.setValue(section, kFlags, QString::number(kProxyTypeDirect));
    file.setValue(section, kServer, server);
    return file.store(m_path);
}

bool InternetOptions::setFlags(const QString& connection, unsigned flags)
{
    KeyFile file = KeyFile::load(m_path);
    file.setValue(sectionOf(connection), kFlags, QString::number(flags));
    return file.store(m_path);
}

bool InternetOptions::remove(const QString& connection)
{
    KeyFile file = KeyFile::load(m_path);
    // Removing the last section leaves the key file empty, and store then deletes the file instead
    // of writing it.
    file.removeSection(sectionOf(connection));
    return file.store(m_path);
}

} // namespace cloakly
