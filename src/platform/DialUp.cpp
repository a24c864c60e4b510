/*
 * Rereads the phone book file on every query and parses each line into a name and an optional
 * address; entries() and GetDialUpAddress() both build on read().
 */
#include "platform/DialUp.h"

#include "platform/KeyFile.h"

#include <QDir>
#include <QFile>

namespace cloakly {

DialUp::DialUp(QString folder)
    : m_path(QDir(folder.isEmpty() ? PlatformDataFolder() : folder).filePath(QStringLiteral("DialUp.Cfg")))
{
}

QList<DialUp::Entry> DialUp::read() const
{
    QFile file(m_path);
    // A missing or unreadable file, or one over 1 MiB, reads as no entries.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    QList<Entry> entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        Entry e{(eq < 0 ? text : text.left(eq)).trimmed(), eq < 0 ? QString() : text.mid(eq + 1).trimmed()};
        if (!e.name.isEmpty())
            entries.append(e);
    }
    return entries;
}

QStringList DialUp::entries() const
{
    QStringList names;
    for (const Entry& e : read())
        names << e.name;
    return names;
}

QString DialUp::GetDialUpAddress() const
{
    for (const Entry& e : read()) {
        if (!e.address.isEmpty())
            return e.address;
    }
    return {};
}

} // namespace cloakly
