/*
 * Turns file bytes or free text into host and port pairs, appends resolved rows to the list
 * without repeating an address, deletes rows by status, and keeps the favourites and each row's
 * favourite mark in step. Marks are written through setField, so the row's view is notified.
 */
#include "proxy_list/ProxyListCommands.h"

#include "proxy_list/CfgLines.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListModel.h"

#include <QSet>

namespace cloakly::ProxyListCommands {

namespace {

const QString kFavorite = QStringLiteral("Favorite");
const QString kNo = QStringLiteral("No");

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    return text;
}

void setMark(ProxyListModel& list, int row, const QString& mark)
{
    // setField re-applies the row's icon from Status as well.
    list.setField(row, ProxyRecord::FavoriteMarkField, mark);
}

} // namespace

QList<HostAndPort> pairsFromFile(QByteArrayView bytes)
{
    QList<HostAndPort> pairs;
    const QStringList lines = CfgLines::read(bytes);
    pairs.reserve(lines.size());
    for (const QString& line : lines)
        pairs.append(splitHostPort(withoutBlanks(line)));
    return pairs;
}

QList<HostAndPort> pairsFromText(const QString& text)
{
    QList<HostAndPort> pairs;
    for (const QString& found : findProxiesInText(text))
        pairs.append(splitHostPort(normalizeFoundLine(found)));
    return pairs;
}

ProxyRecord newRecord(const DefinedProxy& row)
{
    ProxyRecord record;
    // Features, Speed, Status and FavoriteMark keep the ProxyRecord defaults, so the record starts
    // unchecked and not a favourite.
    record.Address = row.ip;
    record.Port = row.port;
    record.Domain = row.domain;
    record.Country = row.country;
    return record;
}

int appendNew(ProxyListModel& list, const QList<DefinedProxy>& rows)
{
    // Seeded with the list's addresses lower-cased, so an existing "Host.Net" blocks a row
    // "host.net".
    QSet<QString> known;
    for (const ProxyRecord& r : list.records())
        known.insert(r.Address.toLower());
    int appended = 0;
    for (const DefinedProxy& row : rows) {
        const QString key = row.ip.toLower();
        if (known.contains(key))
            continue;
        known.insert(key);
        list.append(newRecord(row));
        ++appended;
    }
    return appended;
}

void removeWithStatus(ProxyListModel& list, ProxyStatus status)
{
    // Walks downward so removing row r never shifts rows still to be checked; walking upward would
    // skip the row after each removal.
    for (int r = list.rowCount() - 1; r >= 0; --r) {
        if (list.status(r) == status)
            list.removeRows(r, 1);
    }
}

DefinedProxy splitFavoriteLine(const QString& line)
{
    DefinedProxy p;
    // Without ":" indexOf gives -1 and left(-1) returns the whole line, so ip is the whole line
    // and the rest stays empty.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    p.ip = line.left(colon);
    if (colon < 0)
        return p;
    const QString rest = line.mid(colon + 1);
    const qsizetype first = rest.indexOf(QLatin1Char(','));
    p.port = rest.left(first);
    if (first < 0)
        return p;
    const qsizetype second = rest.indexOf(QLatin1Char(','), first + 1);
    p.domain = rest.mid(first + 1, second < 0 ? -1 : second - first - 1);
    if (second >= 0)
        p.country = rest.mid(second + 1);
    return p;
}

QString favoriteLine(const DefinedProxy& p)
{
    // Both commas are always written, even for empty domain and country.
    return p.ip + QLatin1Char(':') + p.port + QLatin1Char(',') + p.domain + QLatin1Char(',') + p.country;
}

void addToFavorites(ProxyListModel& list, FavoriteProxyList& favorites, const QList<int>& rows)
{
    for (int row : rows) {
        if (row < 0 || row >= list.rowCount())
            continue;
        // remove later passes the same text, so an entry is found again only if Address, Port,
        // Domain and Country are unchanged meanwhile.
        favorites.add(list.record(row).favoriteLine());
        setMark(list, row, kFavorite);
    }
}

void removeFromFavorites(ProxyListModel& list, FavoriteProxyList& favorites, int row)
{
    if (row < 0 || row >= list.rowCount())
        return;
    favorites.remove(list.record(row).favoriteLine());
    setMark(list, row, kNo);
}

void replaceFavorites(ProxyListModel& list, FavoriteProxyList& favorites, const QList<DefinedProxy>& rows)
{
    // Every mark is reset first so rows left out end as "No"; a favourite whose IP is in no row is
    // kept without any mark.
    favorites.clear();
    for (int r = 0; r < list.rowCount(); ++r)
        setMark(list, r, kNo);
    for (const DefinedProxy& row : rows) {
        favorites.append(favoriteLine(row));
        const int match = list.findByAddress(row.ip);
        if (match >= 0)
            setMark(list, match, kFavorite);
    }
}

} // namespace cloakly::ProxyListCommands
