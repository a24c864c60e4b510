#pragma once

#include "proxy_list/DefinedProxy.h"
#include "proxy_list/ProxyAddressParser.h"
#include "proxy_list/ProxyRecord.h"
#include "proxy_list/ProxyStatus.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace cloakly {

class FavoriteProxyList;
class ProxyListModel;

// What the list commands do to the proxy list and the favourites, apart from
// their menus, questions and lookups.
namespace ProxyListCommands {

// Load From File: every line of the file, blanks removed, taken apart into
// host and port; lines that give nothing stay as empty pairs (the definer
// skips them).
QList<HostAndPort> pairsFromFile(QByteArrayView bytes);
// Load From Clipboard and dropped text: the proxies found in the text.
QList<HostAndPort> pairsFromText(const QString& text);

// A resolved row as a new unchecked record.
ProxyRecord newRecord(const DefinedProxy& row);

// Appends each row whose IP is not yet an Address of the list (ignoring
// letter case, so repeats within the rows are dropped too) as a new unchecked
// record. Returns how many were appended.
int appendNew(ProxyListModel& list, const QList<DefinedProxy>& rows);

// Deletes every row with this status.
void removeWithStatus(ProxyListModel& list, ProxyStatus status);

// A favourite line cut at its first ":" and the following two ",".
DefinedProxy splitFavoriteLine(const QString& line);
QString favoriteLine(const DefinedProxy& proxy);

// Add To My Favorite Proxy List for these rows.
void addToFavorites(ProxyListModel& list, FavoriteProxyList& favorites, const QList<int>& rows);
// Remove From My Favorite Proxy List for one row.
void removeFromFavorites(ProxyListModel& list, FavoriteProxyList& favorites, int row);
// Organize Favorites closed with "Ok": the favourites become these rows, and
// every row's mark follows.
void replaceFavorites(ProxyListModel& list, FavoriteProxyList& favorites, const QList<DefinedProxy>& rows);

} // namespace ProxyListCommands

} // namespace cloakly
