#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace cloakly {

// The browser's URL cache the program's design lists and clears: cookies,
// visited pages and cached pages, each an entry keyed by its source address.
// Kept in "urlcache.ini" of the platform data folder, a section per entry with
// the address percent-encoded, so no address text can break the file. Nothing
// fills it on a Linux desktop: a missing file is an empty cache, and so is one
// that is unreadable or too large.
class UrlCache {
public:
    static constexpr quint32 kNormalCacheEntry = 0x00000001;
    static constexpr quint32 kCookieCacheEntry = 0x00100000;
    static constexpr quint32 kUrlHistoryCacheEntry = 0x00200000;

    struct Entry {
        QString source;
        quint32 type = kNormalCacheEntry;
        quint32 hits = 0;
        QDateTime modified;  // UTC; invalid when unset
        QDateTime expires;   // UTC; invalid when unset
    };

    // folder: where urlcache.ini lives (empty: the platform data folder).
    explicit UrlCache(QString folder = {});

    // Enumeration over the entries as the file holds them when first() is
    // called; removing entries meanwhile does not disturb it, and it always ends.
    std::optional<Entry> first();
    std::optional<Entry> next();

    // Deletes the entry with exactly this source address; false when there is
    // none or the file could not be written.
    bool remove(const QString& source);
    // Adds an entry, replacing one with the same source; false when the source
    // is empty or the file could not be written.
    bool add(const Entry& entry);

private:
    QString m_path;
    QList<Entry> m_snapshot;
    qsizetype m_next = 0;
};

} // namespace cloakly
