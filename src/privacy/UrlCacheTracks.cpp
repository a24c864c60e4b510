#include "privacy/UrlCacheTracks.h"

#include <QLocale>

namespace cloakly {

namespace {

constexpr qsizetype kMaxCaption = 260;  // the path limit the lists were made for

// Cookie and history entries also carry the normal bit; their address prefix
// keeps them out of the cached-pages list.
bool isCookieOrVisited(const QString& source)
{
    return source.contains(QLatin1String("Cookie:")) || source.contains(QLatin1String("Visited:"));
}

// The short time formats of many locales have no seconds; the lists show them,
// so they go after the minutes with the locale's own separator.
QString timeFormatWithSeconds(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('s')))
        return format;
    const qsizetype last = format.lastIndexOf(QLatin1Char('m'));
    if (last < 0)
        return format;
    qsizetype first = last;
    while (first > 0 && format.at(first - 1) == QLatin1Char('m'))
        --first;
    const QChar before = first > 0 ? format.at(first - 1) : QChar();
    const QChar separator = !before.isNull() && !before.isLetterOrNumber() && before != QLatin1Char('\'')
                                ? before
                                : QLatin1Char(':');
    return format.insert(last + 1, separator + QLatin1String("ss"));
}

QString captionOf(const QString& source)
{
    const qsizetype at = source.indexOf(QLatin1Char('@'));
    QString caption = at < 0 ? source : source.mid(at + 1);
    if (caption.size() > kMaxCaption) {
        caption.truncate(kMaxCaption);
        if (caption.back().isHighSurrogate())  // half a character is no character
            caption.chop(1);
    }
    if (caption.endsWith(QLatin1Char('/')))
        caption.chop(1);
    return caption;
}

} // namespace

QString CacheTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    if (!time.isValid() || !local.isValid() || local.date() < QDate(1980, 1, 1) || local.date() > QDate(2107, 12, 31))
        return QStringLiteral("01/01/80 12:00:00 AM");
    const QTime t = local.time();
    const QTime shown(t.hour(), t.minute(), t.second() - t.second() % 2);
    // QLocale() is the system's unless a caller chose another.
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(shown, timeFormatWithSeconds(locale));
}

bool UrlCacheTracks::matches(Kind kind, const UrlCache::Entry& entry)
{
    switch (kind) {
    case Kind::Cookies:
        return (entry.type & UrlCache::kCookieCacheEntry) != 0;
    case Kind::History:
        return (entry.type & UrlCache::kUrlHistoryCacheEntry) != 0;
    case Kind::Cache:
        return (entry.type & UrlCache::kNormalCacheEntry) != 0 && !isCookieOrVisited(entry.source);
    }
    return false;
}

TrackRow UrlCacheTracks::row(const UrlCache::Entry& entry)
{
    TrackRow row;
    row.caption = captionOf(entry.source);
    row.columns = {QString::number(entry.hits), CacheTimeText(entry.modified)};
    row.hidden = {CacheTimeText(entry.expires), entry.source};
    row.shownTime = entry.modified.toLocalTime();
    return row;
}

QList<TrackRow> UrlCacheTracks::list(Kind kind, UrlCache& cache, const std::function<void()>& betweenEntries)
{
    QList<TrackRow> rows;
    bool started = false;
    for (std::optional<UrlCache::Entry> entry = cache.first(); entry; entry = cache.next()) {
        if (started && betweenEntries)
            betweenEntries();
        started = true;
        if (matches(kind, *entry))
            rows.append(row(*entry));
    }
    return rows;
}

int UrlCacheTracks::remove(Kind kind, UrlCache& cache, const QStringList& sources)
{
    int removed = 0;
    for (const QString& source : sources) {
        if (kind == Kind::Cache && isCookieOrVisited(source))
            continue;
        if (cache.remove(source))
            ++removed;
    }
    return removed;
}

} // namespace cloakly
