/*
 * Keeps the favourite proxy lines in memory, reading them from the list file in load and writing
 * them back in save. contains, add and remove all compare lines ignoring letter case, while append
 * adds a line without checking for duplicates.
 */
#include "proxy_list/FavoriteProxyList.h"

#include "platform/SafeFileWriter.h"
#include "proxy_list/CfgLines.h"

#include <QFile>

namespace cloakly {

FavoriteProxyList FavoriteProxyList::load(const QString& path)
{
    FavoriteProxyList list;
    QFile file(path);
    // A file that cannot be opened, whether missing or unreadable, gives an empty list and no
    // error.
    if (file.open(QIODevice::ReadOnly))
        list.m_lines = CfgLines::read(file.readAll());
    return list;
}

QString FavoriteProxyList::save(const QString& path) const
{
    // With no lines, the file is removed instead of being written empty, so the next load also
    // gives an empty list.
    if (m_lines.isEmpty())
        return SafeFileWriter::remove(path);
    return SafeFileWriter::write(path, CfgLines::write(m_lines));
}

bool FavoriteProxyList::contains(QStringView line) const
{
    // A linear scan, which makes add quadratic over a long batch of lines; append avoids the scan.
    for (const QString& existing : m_lines) {
        if (line.compare(existing, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FavoriteProxyList::add(const QString& line)
{
    if (contains(line))
        return false;
    m_lines.append(line);
    return true;
}

void FavoriteProxyList::append(const QString& line)
{
    m_lines.append(line);
}

bool FavoriteProxyList::remove(QStringView line)
{
    // A hand-edited file may hold a line twice; leaving one behind would keep
    // the proxy a favourite after the user removed it.
    return m_lines.removeIf([line](const QString& existing) {
        return line.compare(existing, Qt::CaseInsensitive) == 0;
    }) > 0;
}

} // namespace cloakly
