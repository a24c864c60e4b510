#include "privacy/NetscapeTracks.h"

#include "browser/ProfileLock.h"
#include "browser/ProfileSearch.h"
#include "platform/TreeRemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace cloakly {

namespace {

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// An XDG folder from the environment; a relative value is invalid and ignored.
QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// Runs clean over every profile no running browser holds.
NetscapeOutcome forFreeProfiles(const QStringList& profiles, const std::function<bool(const QString&)>& clean)
{
    NetscapeOutcome outcome;
    for (const QString& profile : profiles) {
        if (ProfileInUse(profile)) {
            ++outcome.profilesInUse;
            outcome.leftTracks = true;
            continue;
        }
        if (!clean(profile))
            outcome.leftTracks = true;
    }
    return outcome;
}

// True when nothing is left at path. A folder under a file's name is not ours to remove.
bool removeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(path);
}

// --- places.sqlite ---

QByteArray quoted(const QString& identifier)
{
    QByteArray bytes = identifier.toUtf8();
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

// One connection to an existing database; never creates the file.
class Database {
public:
    explicit Database(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            m_open = true;
            sqlite3_busy_timeout(m_db, 0);  // a database in use fails at once instead of hanging the page
        }
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return m_open; }
    bool exec(const QByteArray& sql) { return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Column `column` of every row as text; nothing on any error.
    std::optional<QStringList> texts(const QByteArray& sql, int column = 0)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            return std::nullopt;
        QStringList values;
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        return values;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_open = false;
};

// The history deletions, inside the caller's transaction. Tables and columns
// the file's schema lacks are skipped; false on the first error.
bool deleteHistoryRows(Database& db)
{
    const std::optional<QStringList> tableList = db.texts("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!tableList)
        return false;
    const QSet<QString> tables(tableList->cbegin(), tableList->cend());
    auto has = [&](const char* table) { return tables.contains(QLatin1String(table)); };
    auto columns = [&](const char* table) -> std::optional<QSet<QString>> {
        const auto names = db.texts("PRAGMA table_info(" + quoted(QLatin1String(table)) + ')', 1);
        if (!names)
            return std::nullopt;
        return QSet<QString>(names->cbegin(), names->cend());
    };
    auto hasColumn = [&](const char* table, const char* column) {
        if (!has(table))
            return false;
        const auto names = columns(table);
        return names && names->contains(QLatin1String(column));
    };

    // Visits, typed input and page metadata are history through and through.
    QStringList cleared;
    for (const char* table : {"moz_historyvisits", "moz_historyvisits_extra", "moz_inputhistory"})
        if (has(table))
            cleared << QLatin1String(table);
    for (const QString& table : *tableList)
        if (table.startsWith(QLatin1String("moz_places_metadata")))
            cleared << table;
    for (const QString& table : cleared)
        if (!db.exec("DELETE FROM " + quoted(table)))
            return false;

    if (!has("moz_places"))
        return true;
    const std::optional<QSet<QString>> placeColumns = columns("moz_places");
    if (!placeColumns)
        return false;

    // A place a bookmark or keyword needs stays. foreign_count says so; the
    // references are checked as well, so a count that went wrong loses no bookmark.
    QByteArrayList keep;
    if (placeColumns->contains(QLatin1String("foreign_count")))
        keep << "foreign_count <> 0" << "foreign_count IS NULL";
    const std::pair<const char*, const char*> references[] = {{"moz_bookmarks", "fk"}, {"moz_keywords", "place_id"}};
    for (const auto& [table, column] : references)
        if (hasColumn(table, column))
            keep << QByteArray("EXISTS (SELECT 1 FROM ") + table + " r WHERE r." + column + " = moz_places.id)";
    QByteArray deletePlaces = "DELETE FROM moz_places";
    if (!keep.isEmpty())
        deletePlaces += " WHERE NOT (" + keep.join(" OR ") + ')';
    if (!db.exec(deletePlaces))
        return false;

    QByteArrayList resets;
    const std::pair<const char*, const char*> resetTo[] = {{"visit_count", "0"}, {"last_visit_date", "NULL"}, {"typed", "0"}};
    for (const auto& [column, value] : resetTo)
        if (placeColumns->contains(QLatin1String(column)))
            resets << QByteArray(column) + " = " + value;
    if (!resets.isEmpty() && !db.exec("UPDATE moz_places SET " + resets.join(", ")))
        return false;

    // Rows that only described places now gone. moz_items_annos belongs to bookmarks and stays.
    if (has("moz_origins") && placeColumns->contains(QLatin1String("origin_id"))
        && !db.exec("DELETE FROM moz_origins WHERE NOT EXISTS "
                    "(SELECT 1 FROM moz_places p WHERE p.origin_id = moz_origins.id)"))
        return false;
    for (const char* table : {"moz_annos", "moz_places_extra"}) {
        if (hasColumn(table, "place_id")
            && !db.exec(QByteArray("DELETE FROM ") + table + " WHERE NOT EXISTS (SELECT 1 FROM moz_places p WHERE p.id = "
                        + table + ".place_id)"))
            return false;
    }
    return true;
}

// True when the history is gone from places.sqlite (or there is none).
bool clearPlaces(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    Database db(path);
    if (!db.isOpen())
        return false;
    // Declared references are honoured (cascades run) but checked only at
    // COMMIT, so the order of the deletions does not matter; a violation rolls
    // everything back. Deleted rows are overwritten, not just unlinked.
    if (!db.exec("PRAGMA foreign_keys = ON") || !db.exec("PRAGMA secure_delete = ON") || !db.exec("BEGIN IMMEDIATE"))
        return false;
    if (!db.exec("PRAGMA defer_foreign_keys = ON") || !deleteHistoryRows(db) || !db.exec("COMMIT")) {
        db.exec("ROLLBACK");
        return false;
    }
    // Without it the pages freed would still hold the old rows.
    return db.exec("VACUUM");
}

} // namespace

NetscapeTracks::NetscapeTracks(const QStringList& storedDirs, QString cacheHome)
    : m_home(QDir::cleanPath(QDir::homePath()))
{
    m_configHome = xdgFolder("XDG_CONFIG_HOME", m_home + QLatin1String("/.config"));
    m_cacheHome = cacheHome.isEmpty() ? xdgFolder("XDG_CACHE_HOME", m_home + QLatin1String("/.cache"))
                                      : cleanAbsolute(cacheHome);
    for (const QString& stored : storedDirs) {
        if (stored.isEmpty())
            continue;
        const QString folder = withSlash(cleanAbsolute(stored));
        if (!m_profiles.contains(folder) && ProfileSearch::isProfile(folder))
            m_profiles << folder;
    }
}

const QStringList& NetscapeTracks::profiles() const
{
    return m_profiles;
}

NetscapeOutcome NetscapeTracks::deleteCookies()
{
    return forFreeProfiles(m_profiles, [](const QString& profile) {
        // The journals go first: a -wal left beside a later, new cookies.sqlite
        // could be replayed into it, so the database only goes once they are gone.
        bool journals = true;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            journals = removeFile(profile + QLatin1String("cookies.sqlite") + QLatin1String(suffix)) && journals;
        const bool database = journals && removeFile(profile + QLatin1String("cookies.sqlite"));
        const bool legacy = removeFile(profile + QLatin1String("cookies.txt"));
        return database && legacy;
    });
}

NetscapeOutcome NetscapeTracks::clearHistory()
{
    return forFreeProfiles(m_profiles, [](const QString& profile) {
        const bool places = clearPlaces(profile + QLatin1String("places.sqlite"));
        const bool legacy = removeFile(profile + QLatin1String("history.dat"));
        return places && legacy;
    });
}

NetscapeOutcome NetscapeTracks::clearCache()
{
    return forFreeProfiles(m_profiles, [this](const QString& profile) {
        bool all = true;
        for (const QString& folder : cacheFolders(profile)) {
            // A cache that is a link (or no folder at all) is left alone.
            if (!TreeRemover::isRealFolder(folder))
                continue;
            // Emptied in place: the folder keeps its owner and mode (0700 as
            // Firefox makes it), which a new one would not.
            if (!TreeRemover::removeContents(folder))
                all = false;
        }
        return all;
    });
}

// The profile's own caches and, where the browser keeps the profile in one of
// its roots, the cache2 it keeps for it under the user's cache folder.
QStringList NetscapeTracks::cacheFolders(const QString& profile) const
{
    QStringList folders{profile + QLatin1String("cache"), profile + QLatin1String("cache2")};
    const QString snap = m_home + QLatin1String("/snap/firefox/common");
    const std::pair<QString, QString> roots[] = {
        {m_home + QLatin1String("/.mozilla/firefox"), m_cacheHome + QLatin1String("/mozilla/firefox")},
        {m_configHome + QLatin1String("/mozilla/firefox"), m_cacheHome + QLatin1String("/mozilla/firefox")},
        {snap + QLatin1String("/.mozilla/firefox"), snap + QLatin1String("/.cache/mozilla/firefox")},
    };
    const QString parent = QFileInfo(QDir::cleanPath(profile)).path();
    const QString name = QFileInfo(QDir::cleanPath(profile)).fileName();
    for (const auto& [root, cacheRoot] : roots) {
        if (parent == root) {
            folders << cacheRoot + QLatin1Char('/') + name + QLatin1String("/cache2");
            break;
        }
    }
    return folders;
}

} // namespace cloakly
