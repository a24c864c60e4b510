/*
 * Tests how URL-cache entries and registry values become TrackRow items for the track lists, and
 * how deletion maps back to them. CacheTimeText is checked under several locales, each pinned by
 * LocaleScope. UrlCacheTracks::row builds a caption, shown columns and hidden values from one
 * entry. UrlCacheTracks::list and remove then filter a single UrlCache store by Kind.
 * RegistryTracks does the same over a UserRegistry backed by an ini file in the test folder. In
 * every case the row's hidden values carry what a later delete matches on, so the tests check list
 * and remove together.
 */
#include "platform/Registry.h"
#include "platform/UrlCache.h"
#include "privacy/RegistryTracks.h"
#include "privacy/UrlCacheTracks.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// Expected text for any time CacheTimeText cannot represent; several cases compare against it
// instead of a locale-formatted string.
const QString kFixedTime = QStringLiteral("01/01/80 12:00:00 AM");

// The stand-ins' files live in the test's own folder, never the user's.
class TrackListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stops before any store or ini file is created when HOME is not under the temp path.
        ASSERT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "refusing to run outside a temporary HOME";
    }

    // Reduces rows to their captions in list order, so one comparison checks both which rows were
    // listed and their order.
    QStringList captions(const QList<TrackRow>& rows)
    {
        QStringList list;
        for (const TrackRow& r : rows)
            list << r.caption;
        return list;
    }

    QTemporaryDir dir;
};

// Pins the locale the lists format times in, for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    // Members are constructed before the constructor body runs, so this captures the default
    // locale in force before setDefault; the destructor restores it even when an expectation in
    // the scope fails.
    QLocale m_saved;
};

// Builds a wall-clock local time; some cases convert it to UTC to check that the formatted text
// comes back in local time.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

// Times DOS cannot hold show the fixed text; the others are local, in 2-second
// steps, with seconds even where the locale's short time has none.
TEST_F(TrackListsTest, CacheTimeText)
{
    // Traced cases: a second before 1980 and the first second of 2108 give the fixed text, while
    // both ends of 1980–2107 are formatted. 23:59:59 shows as :58 and 04:05:07.999 as :06, so odd
    // seconds round down to the even step and milliseconds are dropped. A UTC input still prints
    // local 14:05:06. The Finnish locale gives a four-digit year and dots between time fields.
    struct Case {
        const char* name;
        QLocale locale;
        QDateTime time;
        QString text;
    } cases[] = {
        {"invalid", QLocale(QLocale::German, QLocale::Germany), QDateTime(), kFixedTime},
        {"1979", QLocale(QLocale::German, QLocale::Germany), local(1979, 12, 31, 23, 59, 59), kFixedTime},
        {"2108", QLocale(QLocale::German, QLocale::Germany), local(2108, 1, 1, 0, 0, 0), kFixedTime},
        {"first", QLocale(QLocale::German, QLocale::Germany), local(1980, 1, 1, 0, 0, 0), "01.01.80 00:00:00"},
        {"last", QLocale(QLocale::German, QLocale::Germany), local(2107, 12, 31, 23, 59, 59), "31.12.07 23:59:58"},
        {"odd second", QLocale(QLocale::German, QLocale::Germany), local(2001, 2, 3, 4, 5, 7).addMSecs(999),
         "03.02.01 04:05:06"},
        {"from UTC", QLocale(QLocale::German, QLocale::Germany),
         local(2001, 2, 3, 14, 5, 6).toUTC(), "03.02.01 14:05:06"},
        {"dot separator", QLocale(QLocale::Finnish, QLocale::Finland), local(2001, 2, 3, 14, 5, 7),
         "3.2.2001 14.05.06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed inside the loop, so each case's locale is restored before the next case
        // starts.
        LocaleScope scope(c.locale);
        EXPECT_EQ(CacheTimeText(c.time), c.text);
    }
    // The US short format has no seconds and uses a 12-hour clock; only the start and the PM
    // suffix are pinned, so the separator before PM may vary.
    LocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = CacheTimeText(local(2001, 2, 3, 16, 5, 7));
    EXPECT_TRUE(text.startsWith("2/3/01 4:05:06")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("PM")) << text.toStdString();
}

// The caption is the address after its first "@", at most 260 characters,
// then one trailing "/" less.
TEST_F(TrackListsTest, RowCaptions)
{
    // 259 a's, a slash, then 40 b's, 300 characters in all. Cutting to 260 keeps the a's plus the
    // slash, and dropping that trailing slash leaves 259 a's. By contrast, 299 a's plus a slash
    // cut to 260 a's, with no slash left to drop.
    const QString longSlash = QString(259, 'a') + '/' + QString(40, 'b');
    struct Case {
        QString source;
        QString caption;
    } cases[] = {
        {"Cookie:user@site.example/", "site.example"},
        {"http://site.example/page", "http://site.example/page"},
        {"Visited: u@http://x.example/a@b/", "http://x.example/a@b"},
        {"a//", "a/"},
        {longSlash, QString(259, 'a')},
        {QString(299, 'a') + '/', QString(260, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.left(40).toStdString());
        // The braces give source, entry type, hit count, modified time and expiry time, matching
        // how the next test reads its columns.
        EXPECT_EQ(UrlCacheTracks::row({c.source, UrlCache::kNormalCacheEntry, 0, {}, {}}).caption, c.caption);
    }
}

// Hits and the last-modified text are shown; the expiry text and the full
// address are kept for the delete; the row sorts by the modified time.
TEST_F(TrackListsTest, RowColumnsAndHiddenValues)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    // Both times are passed as UTC; the row must show them in local time and carry shownTime as
    // LocalTime while still equal to the same instant.
    const QDateTime modified = local(2003, 4, 5, 6, 7, 8).toUTC();
    const QDateTime expires = local(2004, 4, 5, 6, 7, 9).toUTC();
    const TrackRow row =
        UrlCacheTracks::row({"Cookie:u@site/", UrlCache::kCookieCacheEntry, 4294967295u, modified, expires});
    EXPECT_EQ(row.columns, QStringList({"4294967295", "05.04.03 06:07:08"}));
    // The expiry at :09 shows as :08 by the same two-second rounding; the full source stays hidden
    // so deletion can match it exactly.
    EXPECT_EQ(row.hidden, QStringList({"05.04.04 06:07:08", "Cookie:u@site/"}));
    EXPECT_EQ(row.shownTime, modified);
    EXPECT_EQ(row.shownTime.timeSpec(), Qt::LocalTime);

    // With neither time set, both time texts are the fixed text and shownTime stays invalid.
    const TrackRow unset = UrlCacheTracks::row({"x", UrlCache::kNormalCacheEntry, 0, {}, {}});
    EXPECT_EQ(unset.columns, QStringList({"0", kFixedTime}));
    EXPECT_EQ(unset.hidden, QStringList({kFixedTime, "x"}));
    EXPECT_FALSE(unset.shownTime.isValid());
}

// One store with every sort of entry: each list takes its own, and the page
// gets its chance between entries.
TEST_F(TrackListsTest, KindsFilterOneStore)
{
    // A fresh store in the test folder: every kind lists nothing, and the callback is never
    // called.
    UrlCache cache(dir.path());
    int calls = 0;
    // Passed to list only for the Cookies run below, so calls counts that one listing.
    const auto count = [&] { ++calls; };
    for (auto kind : {UrlCacheTracks::Kind::Cookies, UrlCacheTracks::Kind::History, UrlCacheTracks::Kind::Cache})
        EXPECT_TRUE(UrlCacheTracks::list(kind, cache, count).isEmpty());
    EXPECT_EQ(calls, 0);

    const quint32 normal = UrlCache::kNormalCacheEntry;
    const quint32 cookie = UrlCache::kCookieCacheEntry;
    const quint32 history = UrlCache::kUrlHistoryCacheEntry;
    const struct {
        const char* source;
        quint32 type;
    } entries[] = {
        {"Cookie:u@c.example/", cookie | normal},
        {"Visited: u@http://h.example/", history | normal},
        {"http://p.example/page", normal},
        {"http://p.example/Cookie:x", normal},
        {"http://p.example/Visited:x", normal},
        {"odd@nothing", 0},
        {"both@b.example", cookie | history},
    };
    for (const auto& e : entries)
        ASSERT_TRUE(cache.add({e.source, e.type, 1, {}, {}}));

    EXPECT_EQ(captions(UrlCacheTracks::list(UrlCacheTracks::Kind::Cookies, cache, count)),
              QStringList({"c.example", "b.example"}));
    // Seven entries give six callback calls, matching a chance between consecutive entries but not
    // before the first or after the last.
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(captions(UrlCacheTracks::list(UrlCacheTracks::Kind::History, cache)),
              QStringList({"http://h.example", "b.example"}));
    EXPECT_EQ(captions(UrlCacheTracks::list(UrlCacheTracks::Kind::Cache, cache)),
              QStringList({"http://p.example/page"}));

    // With cached pages only, the other lists are empty.
    UrlCache pagesOnly(dir.filePath("pages"));
    ASSERT_TRUE(pagesOnly.add({"http://p.example/", normal, 1, {}, {}}));
    EXPECT_TRUE(UrlCacheTracks::list(UrlCacheTracks::Kind::Cookies, pagesOnly).isEmpty());
    EXPECT_TRUE(UrlCacheTracks::list(UrlCacheTracks::Kind::History, pagesOnly).isEmpty());
}

// Deletion goes by the full address; the cached-pages list never deletes a
// cookie or a visited page, whatever it is handed.
TEST_F(TrackListsTest, RemoveByFullSourceAddress)
{
    // All four sources carry both the normal and cookie flags, so flags alone cannot tell them
    // apart.
    UrlCache cache(dir.path());
    for (const char* source : {"Cookie:u@site/", "Cookie:v@site/", "Visited: u@http://site/", "http://site/"})
        ASSERT_TRUE(cache.add({source, UrlCache::kNormalCacheEntry | UrlCache::kCookieCacheEntry, 1, {}, {}}));

    EXPECT_EQ(UrlCacheTracks::remove(UrlCacheTracks::Kind::Cache, cache,
                                     {"Cookie:u@site/", "Visited: u@http://site/", "http://site/"}),
              1);
    // "site" is a caption, not a full source, so it matches nothing; the repeated source is
    // deleted once, so the count stays 1.
    EXPECT_EQ(UrlCacheTracks::remove(UrlCacheTracks::Kind::Cookies, cache, {"site", "Cookie:u@site/", "Cookie:u@site/"}),
              1);
    QList<TrackRow> left = UrlCacheTracks::list(UrlCacheTracks::Kind::Cookies, cache);
    ASSERT_EQ(left.size(), 2);
    // hidden index 1 holds the full source; the visited entry is listed here because it carries
    // the cookie flag.
    EXPECT_EQ(left[0].hidden.value(1), "Cookie:v@site/");
    EXPECT_EQ(left[1].hidden.value(1), "Visited: u@http://site/");
}

// Run history "a", "MRUList", "b": two rows, each deleting exactly its value;
// the order value is never listed nor deleted.
TEST_F(TrackListsTest, RegistryLists)
{
    const QString run = RegistryTracks::keyOf(RegistryTracks::Kind::RunProgram);
    // Section names are the registry key paths; the run key holds a, the order value MRUList, and
    // b.
    writeFile(dir.filePath("registry-user.ini"),
              "[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU]\n"
              "a=notepad\\1\nMRUList=ba\nb=cmd /c dir\n"
              "[SOFTWARE\\Microsoft\\MediaPlayer\\Player\\RecentFileList]\n"
              "File0=/home/u/song.mp3\nFile1=C:\\Music\\x.wma\n");
    // Reads registry-user.ini from the test folder, the file this test just wrote.
    UserRegistry hive(dir.path());

    const QList<TrackRow> rows = RegistryTracks::list(RegistryTracks::Kind::RunProgram, hive);
    EXPECT_EQ(captions(rows), QStringList({"notepad", "cmd /c dir"}));
    ASSERT_EQ(rows.size(), 2);
    // Each row's hidden value is the value name, which is what remove matches.
    EXPECT_EQ(rows[0].hidden, QStringList({"a"}));
    EXPECT_EQ(rows[1].hidden, QStringList({"b"}));

    const QList<TrackRow> media = RegistryTracks::list(RegistryTracks::Kind::MediaPlayer, hive);
    EXPECT_EQ(captions(media), QStringList({"/home/u/song.mp3", "C:\\Music\\x.wma"}));
    EXPECT_EQ(media.value(1).hidden, QStringList({"File1"}));

    // MRUList is never deleted and File0 belongs to the other kind, so only b goes, giving 1.
    EXPECT_EQ(RegistryTracks::remove(RegistryTracks::Kind::RunProgram, hive, {"MRUList", "File0", "b"}), 1);
    EXPECT_EQ(captions(RegistryTracks::list(RegistryTracks::Kind::RunProgram, hive)), QStringList({"notepad"}));
    // The raw value count still includes MRUList, which the list never shows.
    EXPECT_EQ(hive.values(run).size(), 2);  // "a" and the order value
    EXPECT_EQ(RegistryTracks::remove(RegistryTracks::Kind::MediaPlayer, hive, {"File0"}), 1);
    EXPECT_EQ(captions(RegistryTracks::list(RegistryTracks::Kind::MediaPlayer, hive)),
              QStringList({"C:\\Music\\x.wma"}));
}

// No key: no rows, nothing deleted, nothing created.
TEST_F(TrackListsTest, RegistryListsWithoutTheirKeys)
{
    // No ini file exists yet: listing and removing for either kind must neither find anything nor
    // create the file.
    const QString path = dir.filePath("registry-user.ini");
    UserRegistry hive(dir.path());
    for (auto kind : {RegistryTracks::Kind::RunProgram, RegistryTracks::Kind::MediaPlayer}) {
        EXPECT_TRUE(RegistryTracks::list(kind, hive).isEmpty());
        EXPECT_EQ(RegistryTracks::remove(kind, hive, {"a", "File0"}), 0);
    }
    EXPECT_FALSE(QFile::exists(path));

    // A file holding only an unrelated key: remove finds nothing, the bytes are unchanged, and the
    // run key is not created.
    writeFile(path, "[Software\\Other]\na=1\n");
    EXPECT_EQ(RegistryTracks::remove(RegistryTracks::Kind::RunProgram, hive, {"a"}), 0);
    EXPECT_EQ(readFile(path), "[Software\\Other]\na=1\n");
    EXPECT_FALSE(hive.keyExists(RegistryTracks::keyOf(RegistryTracks::Kind::RunProgram)));
}
