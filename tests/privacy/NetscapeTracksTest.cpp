/*
 * Tests NetscapeTracks, which deletes cookies, clears history and empties caches for a list of
 * browser profile folders, reporting through NetscapeOutcome how many profiles were in use and
 * whether tracks were left. Each test runs in a temporary home built by the fixture: HOME and the
 * XDG config and cache variables point into it, and it holds a decoy folder of documents, a
 * profile full of track files, a places.sqlite built from the schema and rows below, and cache
 * folders containing links to the decoy. The helpers open the database directly through sqlite3 to
 * seed it and to read rows back, so results are checked against the file itself.
 */
#include "privacy/NetscapeTracks.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sqlite3.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// The profile's preferences; tests compare prefs.js against this to show settings survive every
// command.
const QByteArray kPrefs = "// Mozilla User Preferences\n\nuser_pref(\"browser.startup.page\", 3);\n";

// The tables Firefox keeps history and bookmarks in, as its own files have them.
const char* const kPlacesSchema = R"(
PRAGMA journal_mode = WAL;
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,
  frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
  recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT,
  foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT,
  preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id),
  recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER,
  visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER,
  PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER,
  content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0,
  dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER,
  content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0,
  dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_places_metadata_search_queries (id INTEGER PRIMARY KEY, terms TEXT NOT NULL UNIQUE);
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, referrer_place_id INTEGER,
  created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0,
  search_query_id INTEGER,
  FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE,
  FOREIGN KEY (referrer_place_id) REFERENCES moz_places(id) ON DELETE CASCADE,
  FOREIGN KEY (search_query_id) REFERENCES moz_places_metadata_search_queries(id) ON DELETE CASCADE
  CHECK(place_id != referrer_place_id));
CREATE TABLE moz_places_extra (place_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT,
  FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE);
CREATE TABLE moz_historyvisits_extra (visit_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT,
  FOREIGN KEY (visit_id) REFERENCES moz_historyvisits(id) ON DELETE CASCADE);
CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID;
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
)";

// One bookmarked, visited and typed place (1) and two places only visited (2, 3).
const char* const kPlacesRows = R"(
INSERT INTO moz_origins (id, prefix, host, frecency) VALUES
  (1, 'https://', 'bank.example', 100), (2, 'https://', 'news.example', 50), (3, 'https://', 'shop.example', 20);
INSERT INTO moz_places (id, url, title, rev_host, visit_count, typed, frecency, last_visit_date, guid,
                        foreign_count, url_hash, origin_id) VALUES
  (1, 'https://bank.example/', 'Bank', 'elpmaxe.knab.', 5, 1, 500, 1700000000000000, 'guid-bank', %1, 11, 1),
  (2, 'https://news.example/story', 'Story', 'elpmaxe.swen.', 2, 1, 200, 1700000100000000, 'guid-news', 0, 22, 2),
  (3, 'https://shop.example/cart', 'Cart', 'elpmaxe.pohs.', 1, 0, 100, 1700000200000000, 'guid-shop', 0, 33, 3);
INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type) VALUES
  (1, 0, 1, 1600000000000000, 2), (2, 0, 1, 1700000000000000, 1), (3, 2, 2, 1700000100000000, 1),
  (4, 0, 3, 1700000200000000, 1);
INSERT INTO moz_historyvisits_extra VALUES (3, '{}');
INSERT INTO moz_inputhistory VALUES (1, 'ban', 2), (2, 'new', 1);
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES
  (1, 2, NULL, 0, 0, '', 'root________'), (2, 1, 1, 1, 0, 'My bank', 'bookmark-bnk');
INSERT INTO moz_anno_attributes VALUES (1, 'downloads/destinationFileURI'), (2, 'bookmarkProperties/description');
INSERT INTO moz_annos (place_id, anno_attribute_id, content) VALUES (1, 1, 'file:///bank.pdf'), (3, 1, 'file:///cart.pdf');
INSERT INTO moz_items_annos (item_id, anno_attribute_id, content) VALUES (2, 2, 'where the money is');
INSERT INTO moz_places_metadata_search_queries VALUES (1, 'red shoes');
INSERT INTO moz_places_metadata (place_id, referrer_place_id, total_view_time, search_query_id) VALUES
  (2, 1, 3000, NULL), (3, NULL, 900, 1);
INSERT INTO moz_places_extra VALUES (1, '{}'), (2, '{}');
INSERT INTO moz_meta VALUES ('origin_frecency_count', 3);
)";

// Runs a script of statements against the file, creating it if absent; used to build databases and
// to add triggers. A failing ASSERT_EQ returns from this void helper only, so the calling test
// carries on.
void exec(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    // On failure sqlite3_exec sets error to a message it allocated; the message is printed, then
    // released with sqlite3_free, which accepts null.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Every row of a query, its columns joined by "|", NULL as "NULL".
QStringList rows(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QStringList out;
    // Opens read-only so a check never changes the database it inspects; the single row "cannot
    // open" makes any comparison fail visibly.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open"};
    }
    sqlite3_stmt* statement = nullptr;
    // A bad statement puts the error text into the result, and statement stays null, so the loop
    // below is skipped.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        out << QString::fromUtf8(sqlite3_errmsg(db));
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            columns << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        out << columns.join('|');
    }
    // sqlite3_finalize accepts a null statement, so the failure path needs no separate branch.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// folder must end with a slash, as file names are appended to it directly. A folder made here is
// accepted as a profile, whereas OnlyRealProfilesAreUsed shows that one holding only prefs.js is
// not.
void makeProfile(const QString& folder)
{
    QDir().mkpath(folder);
    writeFile(folder + "prefs.js", kPrefs);
    writeFile(folder + "compatibility.ini", "[Compatibility]\nLastVersion=115.6.0\n");
}

bool isEmptyFolder(const QString& folder)
{
    // A symlink to an empty folder does not count, so a cache replaced by a link cannot pass as
    // emptied; hidden and system entries are counted so none is overlooked.
    return QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()
        && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Each test gets a home of its own (HOME and the XDG folders pointing into it)
// holding a folder of documents and a Firefox profile full of tracks.
class NetscapeTracksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This first check looks at the home in effect before the fixture changes anything; the
        // second, after HOME is moved into dir, confirms that Qt now reports the new home.
        ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "refusing to run outside a temporary HOME";
        ASSERT_TRUE(dir.isValid());
        // The old values are kept so that TearDown can put them back for the next test.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            saved.emplace_back(name, qgetenv(name));
        home = dir.path();
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
        ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath()));

        // The decoy is what links inside the caches point at; expectDecoyUntouched checks it after
        // commands to show that no link was followed.
        QDir().mkpath(home + "/decoy/inner");
        writeFile(home + "/decoy/doc.txt", "keep me");
        writeFile(home + "/decoy/inner/more.txt", "keep me too");

        profile = home + "/.mozilla/firefox/abc.default-release/";
        // The cache twin: the same profile name under the user cache folder, where
        // ClearCacheFindsTheCacheTwinOfEachRoot shows the cache is looked for.
        twinCache = home + "/.cache/mozilla/firefox/abc.default-release/cache2";
        makeProfile(profile);
        for (const char* name : {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm", "cookies.txt", "history.dat"})
            writeFile(profile + name, QByteArray("track ") + name);
        makePlaces(profile + "places.sqlite");
        QDir().mkpath(profile + "cache/sub");
        writeFile(profile + "cache/sub/page.html", "cached");
        QDir().mkpath(profile + "cache2/entries");
        writeFile(profile + "cache2/entries/0A1B", "cached");
        QDir().mkpath(twinCache + "/entries");
        writeFile(twinCache + "/entries/2C3D", "cached");
        // A link to a folder inside the twin cache, and below a link to a file inside cache2:
        // emptying the caches must remove the links and leave the decoy behind them intact.
        ASSERT_TRUE(QFile::link(home + "/decoy", twinCache + "/entries/to-decoy"));
        ASSERT_TRUE(QFile::link(home + "/decoy/doc.txt", profile + "cache2/doc-link"));
    }
    void TearDown() override
    {
        // Restores each saved variable; the temporary home itself is removed when dir is destroyed
        // with the fixture.
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    // Builds places.sqlite afresh. The old file is removed first so that exec creates a new
    // database instead of failing on existing tables. bookmarkForeignCount fills %1, the bank
    // place's foreign_count, so tests can make that count right (1) or wrong (0).
    static void makePlaces(const QString& path, int bookmarkForeignCount = 1)
    {
        QFile::remove(path);
        exec(path, QByteArray(kPlacesSchema) + QString::fromLatin1(kPlacesRows).arg(bookmarkForeignCount).toLatin1());
    }
    void expectDecoyUntouched()
    {
        EXPECT_EQ(readFile(home + "/decoy/doc.txt"), "keep me");
        EXPECT_EQ(readFile(home + "/decoy/inner/more.txt"), "keep me too");
    }
    // Every byte of every file under the profile and its cache twin.
    QMap<QString, QByteArray> snapshot()
    {
        // Symlinks are recorded by their target rather than by contents, so a link that is changed
        // or followed shows up; keying by path lets two snapshots be compared entry by entry.
        QMap<QString, QByteArray> files;
        for (const QString& root : {profile, twinCache}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                files[path] = it.fileInfo().isSymLink() ? "link to " + QFile::encodeName(it.fileInfo().symLinkTarget())
                                                        : readFile(path);
            }
        }
        return files;
    }

    QTemporaryDir dir;
    // Each variable name paired with the value it had before SetUp.
    std::vector<std::pair<const char*, QByteArray>> saved;
    QString home;
    QString profile;
    QString twinCache;
};

// The outcome of a run in which no profile was in use and nothing was left behind.
bool isDefault(const NetscapeOutcome& outcome)
{
    return outcome.profilesInUse == 0 && !outcome.leftTracks;
}

} // namespace

TEST_F(NetscapeTracksTest, DeleteCookiesRemovesTheCookieFilesOnly)
{
    // SetUp does not create this journal; adding it shows that the rollback journal goes along
    // with the other cookie files.
    writeFile(profile + "cookies.sqlite-journal", "journal");
    NetscapeTracks tracks({profile});
    // profiles() returns the folder exactly as given, trailing slash included.
    ASSERT_EQ(tracks.profiles(), QStringList{profile});
    const QByteArray places = readFile(profile + "places.sqlite");

    EXPECT_TRUE(isDefault(tracks.deleteCookies()));
    for (const char* name : {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm", "cookies.sqlite-journal", "cookies.txt"})
        EXPECT_FALSE(QFileInfo::exists(profile + name)) << name;
    EXPECT_EQ(readFile(profile + "prefs.js"), kPrefs);
    EXPECT_EQ(readFile(profile + "history.dat"), "track history.dat");
    EXPECT_EQ(readFile(profile + "places.sqlite"), places);
    expectDecoyUntouched();

    // Nothing left to delete is no failure.
    EXPECT_TRUE(isDefault(tracks.deleteCookies()));
}

// The bookmarked place stays (with no visit left on it) whether or not its
// foreign_count is right; everything else the history held is gone, down to
// the bytes of the file.
TEST_F(NetscapeTracksTest, ClearHistoryKeepsBookmarksAndForgetsTheRest)
{
    // Runs with a correct and with a zeroed foreign_count; with 0 the count alone cannot show that
    // place 1 is bookmarked, yet the place must still be kept.
    for (const int bookmarkForeignCount : {1, 0}) {
        SCOPED_TRACE(bookmarkForeignCount);
        const QString places = profile + "places.sqlite";
        makePlaces(places, bookmarkForeignCount);
        writeFile(profile + "history.dat", "legacy");
        // Captured before clearing, so bookmarks and their annotations can be compared row for row
        // afterwards.
        const QStringList bookmarks = rows(places, "SELECT * FROM moz_bookmarks ORDER BY id");
        const QStringList itemAnnos = rows(places, "SELECT * FROM moz_items_annos");

        NetscapeTracks tracks({profile});
        EXPECT_TRUE(isDefault(tracks.clearHistory()));

        // Only place 1 remains, with its visit count, last visit date and typed flag reset.
        EXPECT_EQ(rows(places, "SELECT id, url, title, visit_count, last_visit_date, typed FROM moz_places"),
                  QStringList{"1|https://bank.example/|Bank|0|NULL|0"});
        EXPECT_EQ(rows(places, "SELECT * FROM moz_bookmarks ORDER BY id"), bookmarks);
        EXPECT_EQ(rows(places, "SELECT * FROM moz_items_annos"), itemAnnos);
        // Origin 1 belongs to the kept place; origins 2 and 3 have lost their only places.
        EXPECT_EQ(rows(places, "SELECT id FROM moz_origins"), QStringList{"1"});
        EXPECT_EQ(rows(places, "SELECT place_id FROM moz_annos"), QStringList{"1"});
        EXPECT_EQ(rows(places, "SELECT place_id FROM moz_places_extra"), QStringList{"1"});
        // Summing the row counts of every visit, input and metadata table checks that all of them
        // are empty in one comparison.
        EXPECT_EQ(rows(places,
                       "SELECT (SELECT count(*) FROM moz_historyvisits) + (SELECT count(*) FROM moz_historyvisits_extra)"
                       " + (SELECT count(*) FROM moz_inputhistory) + (SELECT count(*) FROM moz_places_metadata)"
                       " + (SELECT count(*) FROM moz_places_metadata_search_queries)"),
                  QStringList{"0"});
        EXPECT_EQ(rows(places, "PRAGMA integrity_check"), QStringList{"ok"});
        // An empty result means no row points at a missing parent row.
        EXPECT_EQ(rows(places, "PRAGMA foreign_key_check"), QStringList{});
        // The schema sets WAL journal mode, so recent pages may still sit in the -wal file; both
        // are searched, so deleted text must be gone from the bytes and not merely unreachable.
        const QByteArray bytes = readFile(places) + readFile(places + "-wal");
        for (const char* gone : {"news.example", "shop.example", "red shoes", "file:///cart.pdf"})
            EXPECT_FALSE(bytes.contains(gone)) << gone;

        EXPECT_FALSE(QFileInfo::exists(profile + "history.dat"));
        EXPECT_EQ(readFile(profile + "prefs.js"), kPrefs);
        EXPECT_EQ(readFile(profile + "cookies.sqlite"), "track cookies.sqlite");
    }
}

// A file from before foreign_count, origins and metadata: what exists is cleared.
TEST_F(NetscapeTracksTest, ClearHistorySkipsWhatAnOlderSchemaLacks)
{
    const QString places = profile + "places.sqlite";
    QFile::remove(places);
    // This schema has no foreign_count column and no origins, metadata or extra tables.
    exec(places, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, visit_count INTEGER);"
                 "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER);"
                 "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER);"
                 "INSERT INTO moz_places VALUES (1, 'https://bank.example/', 3), (2, 'https://news.example/', 1);"
                 "INSERT INTO moz_historyvisits VALUES (1, 1, 10), (2, 2, 20);"
                 "INSERT INTO moz_bookmarks VALUES (1, 1, 1);");

    // Place 2 has no bookmark and goes; place 1 stays with visit_count reset to 0.
    EXPECT_TRUE(isDefault(NetscapeTracks({profile}).clearHistory()));
    EXPECT_EQ(rows(places, "SELECT * FROM moz_places"), QStringList{"1|https://bank.example/|0"});
    EXPECT_EQ(rows(places, "SELECT count(*) FROM moz_historyvisits"), QStringList{"0"});
}

// A database that cannot be cleaned is left exactly as it was, and said so.
TEST_F(NetscapeTracksTest, ClearHistoryFailureChangesNothing)
{
    const QString places = profile + "places.sqlite";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // Set only by the held-by-another-writer case, and released after the command has run and the
    // bytes have been compared.
    sqlite3* holder = nullptr;
    // Each case damages or blocks the database in a different way: filler bytes where the header
    // should be, a file cut to 3000 bytes, an exclusive lock held by another connection, and a
    // trigger calling a function this process does not define.
    const Case cases[] = {
        {"not a database", [&] { writeFile(places, QByteArray(8192, '\x5a') + "garbage, not SQLite"); }},
        {"truncated", [&] { writeFile(places, readFile(places).left(3000)); }},
        {"held by another writer",
         [&] {
             ASSERT_EQ(sqlite3_open(QFile::encodeName(places).constData(), &holder), SQLITE_OK);
             // BEGIN EXCLUSIVE takes the write lock on this connection and keeps it until the
             // ROLLBACK below.
             ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         }},
        // Fails half-way, after the visits are gone: the transaction brings them back.
        {"a trigger needing the browser's own functions",
         [&] { exec(places, "CREATE TRIGGER t AFTER DELETE ON moz_places BEGIN SELECT browser_only(OLD.url); END;"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePlaces(places);
        // prepare runs after makePlaces, so the truncated case cuts a freshly built file.
        c.prepare();
        // Read after prepare, so the comparison covers the damaged or locked file exactly as the
        // command found it.
        const QByteArray before = readFile(places);
        const QStringList visits = rows(places, "SELECT count(*) FROM moz_historyvisits");

        const NetscapeOutcome outcome = NetscapeTracks({profile}).clearHistory();
        EXPECT_TRUE(outcome.leftTracks);
        EXPECT_EQ(outcome.profilesInUse, 0);
        EXPECT_EQ(readFile(places), before);
        // The lock is let go only after the byte comparison, so the file was compared while it was
        // still held.
        if (holder) {
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            holder = nullptr;
        }
        // Compared with the count taken before the command, now that any lock is gone.
        EXPECT_EQ(rows(places, "SELECT count(*) FROM moz_historyvisits"), visits);
    }
}

// The caches are emptied and stay as folders; links inside go as links and a
// cache that is itself a link is left alone.
TEST_F(NetscapeTracksTest, ClearCacheEmptiesTheCachesAndFollowsNoLink)
{
    NetscapeTracks tracks({profile});
    // cache, cache2 and the twin are all emptied but kept as folders.
    EXPECT_TRUE(isDefault(tracks.clearCache()));
    for (const QString& folder : QStringList{profile + "cache", profile + "cache2", twinCache})
        EXPECT_TRUE(isEmptyFolder(folder)) << folder.toStdString();
    expectDecoyUntouched();
    EXPECT_EQ(readFile(profile + "prefs.js"), kPrefs);
    EXPECT_EQ(readFile(profile + "cookies.sqlite"), "track cookies.sqlite");

    // cache2 is replaced by a link to the decoy; the command must leave both the link and the
    // folder it points to as they are.
    ASSERT_TRUE(QDir(profile + "cache2").removeRecursively());
    ASSERT_TRUE(QFile::link(home + "/decoy", profile + "cache2"));
    EXPECT_TRUE(isDefault(tracks.clearCache()));
    EXPECT_TRUE(QFileInfo(profile + "cache2").isSymLink());
    expectDecoyUntouched();
}

// Where the browser keeps a profile decides whether it has a cache under the
// user's cache folder, and where.
TEST_F(NetscapeTracksTest, ClearCacheFindsTheCacheTwinOfEachRoot)
{
    // profile and cache are relative to the home; emptied says whether that cache should be
    // cleared; cacheHome, when not empty, is passed as the cache root.
    struct Case {
        const char* profile;
        const char* cache;
        bool emptied;
        const char* cacheHome;
    };
    // Twins are found for profiles directly under .mozilla/firefox, under .config/mozilla/firefox
    // and under the snap's own .mozilla, the last using the snap's own .cache; a given cache root
    // replaces .cache; a profile outside those roots, or one folder deeper, gets no twin.
    const Case cases[] = {
        {".mozilla/firefox/a.default", ".cache/mozilla/firefox/a.default/cache2", true, ""},
        {".config/mozilla/firefox/b.default", ".cache/mozilla/firefox/b.default/cache2", true, ""},
        {"snap/firefox/common/.mozilla/firefox/c.default", "snap/firefox/common/.cache/mozilla/firefox/c.default/cache2",
         true, ""},
        {".mozilla/firefox/d.default", "othercache/mozilla/firefox/d.default/cache2", true, "othercache"},
        {"elsewhere/e.default", ".cache/mozilla/firefox/e.default/cache2", false, ""},
        {".mozilla/firefox/nested/f.default", ".cache/mozilla/firefox/f.default/cache2", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const QString folder = home + '/' + c.profile + '/';
        const QString cache = home + '/' + c.cache;
        makeProfile(folder);
        QDir().mkpath(cache);
        writeFile(cache + "/entry", "cached");

        // *c.cacheHome tests for an empty string; a null QString is passed when no cache root is
        // given.
        NetscapeTracks tracks({folder}, *c.cacheHome ? home + '/' + c.cacheHome : QString());
        EXPECT_TRUE(isDefault(tracks.clearCache()));
        EXPECT_EQ(isEmptyFolder(cache), c.emptied);
    }
}

// Firefox holds .parentlock (an fcntl lock, taken here by a child process, as
// the lock is per process) while it runs: that profile is not touched at all,
// the next one is.
TEST_F(NetscapeTracksTest, ProfileInUseIsSkippedWhole)
{
    // A second, unlocked profile shows that the lock on the first does not stop work on it.
    const QString other = home + "/.mozilla/firefox/other.default/";
    makeProfile(other);
    writeFile(other + "cookies.sqlite", "other cookies");
    writeFile(profile + ".parentlock", "");
    // Taken before the lock is held and compared after all three commands have run.
    const QMap<QString, QByteArray> before = snapshot();

    const cloakly::test::LockInOtherProcess running(profile + ".parentlock");
    // held() confirms the child holds the lock before any command runs.
    ASSERT_TRUE(running.held());

    NetscapeTracks tracks({profile, other});
    // Each of the three commands is called through a member pointer on the same object, and each
    // must report the one locked profile and say tracks were left.
    for (const auto command : {&NetscapeTracks::deleteCookies, &NetscapeTracks::clearHistory, &NetscapeTracks::clearCache}) {
        const NetscapeOutcome outcome = (tracks.*command)();
        EXPECT_EQ(outcome.profilesInUse, 1);
        EXPECT_TRUE(outcome.leftTracks);
    }

    EXPECT_EQ(snapshot(), before);
    // The unlocked profile's cookies are gone, so skipping happens per profile.
    EXPECT_FALSE(QFileInfo::exists(other + "cookies.sqlite"));
}

// Only stored folders that are browser profiles count, once each; a folder
// with a stray prefs.js (here the home itself) never loses its cache.
TEST_F(NetscapeTracksTest, OnlyRealProfilesAreUsed)
{
    // The home gets a prefs.js and cache folders with a file in each; treating the home as a
    // profile would empty them.
    writeFile(home + "/prefs.js", kPrefs);
    for (const char* cache : {"/cache", "/cache2"}) {
        QDir().mkpath(home + cache);
        writeFile(home + cache + "/keep.txt", "keep");
    }

    // Every input here must be refused: the home with and without a slash, the decoy, a missing
    // folder and an empty string.
    NetscapeTracks none({home + '/', home, home + "/decoy/", home + "/missing/", QString()});
    EXPECT_TRUE(none.profiles().isEmpty());
    EXPECT_TRUE(isDefault(none.deleteCookies()));
    EXPECT_TRUE(isDefault(none.clearHistory()));
    EXPECT_TRUE(isDefault(none.clearCache()));
    for (const char* cache : {"/cache", "/cache2"})
        EXPECT_EQ(readFile(home + cache + "/keep.txt"), "keep") << cache;

    const QString second = home + "/.mozilla/firefox/second/";
    makeProfile(second);
    // chopped(1) drops the trailing slash, giving the profile path without it.
    const QString bare = profile.chopped(1);
    // The two profiles are reached six ways, without a slash, through "..", and with "./"; the
    // result keeps each once, in first-seen order, written with a trailing slash.
    NetscapeTracks some({home + '/', bare, second, profile, bare + "/../abc.default-release/", second + "./"});
    EXPECT_EQ(some.profiles(), QStringList({profile, second}));
}
