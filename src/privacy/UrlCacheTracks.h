#pragma once

#include "platform/UrlCache.h"
#include "privacy/TrackRow.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

// A time as the URL-cache lists show it: local, in the old DOS date-time's
// 2-second steps, in the user's short date format and a time with seconds.
// A time DOS cannot hold (invalid, before 1980, after 2107) shows as
// "01/01/80 12:00:00 AM".
QString CacheTimeText(const QDateTime& time);

// The three lists over the URL cache: cookies, visited pages and cached pages.
// A row's caption is the address after its first "@"; its hidden values are
// the expiry text and the full source address, which deletion goes by.
class UrlCacheTracks {
public:
    enum class Kind { Cookies, History, Cache };

    // Whether an entry belongs in the kind's list.
    static bool matches(Kind kind, const UrlCache::Entry& entry);
    static TrackRow row(const UrlCache::Entry& entry);

    // The kind's rows in the cache's order; betweenEntries (may be empty) runs
    // between two entries, where the page lets pending events through.
    static QList<TrackRow> list(Kind kind, UrlCache& cache, const std::function<void()>& betweenEntries = {});
    // Removes the entries with these full source addresses; the Cache kind
    // leaves cookie and history addresses alone. Returns how many went.
    static int remove(Kind kind, UrlCache& cache, const QStringList& sources);
};

} // namespace cloakly
