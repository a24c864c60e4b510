/*
 * Tests UrlLists, which holds five lists of entries (a pattern plus a target), one for each
 * UrlListKind. IsListedHost answers the single-column lists (Kill, FakeCookie, KillCookie).
 * pairTarget answers the two-column lists (Redirect, Alias). Both treat a pattern as a
 * case-sensitive substring of the host and skip empty patterns. The fixture tests write
 * Program.Cfg by hand and check that load reads each section by its count and indexed keys. save
 * must round-trip the lists, write empty ones, and report a file it cannot write.
 */
#include "core/ConfigStore.h"
#include "filters/UrlLists.h"
#include "filters/UrlListEntryPrinter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace cloakly;
using cloakly::test::writeFile;


namespace {

// Builds single-column entries whose target is an empty string.
QList<UrlLists::Entry> singles(std::initializer_list<const char*> patterns)
{
    QList<UrlLists::Entry> entries;
    for (const char* p : patterns)
        entries.append({QString::fromLatin1(p), QString()});
    return entries;
}

// A pattern matches when it occurs anywhere in the host, with exact case. A port or path in the
// pattern therefore never matches a bare host. Each case is tried in all three single-column
// lists.
TEST(UrlListsMatch, EntryOccursInsideHostWithExactCase)
{
    struct Case {
        const char* pattern;
        const char* host;
        bool listed;
    };
    const Case cases[] = {
        {"ads", "ads.example.net", true},
        {"ads", "loads.example.net", true},
        {"example.net", "www.example.net", true},
        {"Ads", "ads.example.net", false},
        {"ads", "ADS.EXAMPLE.NET", false},
        {"ads.example.net:80", "ads.example.net", false},
        {"ads.example.net/banner", "ads.example.net", false},
        {"ads", "example.net", false},
        // A key missing from the file gives an empty entry; it must not catch every host.
        {"", "example.net", false},
    };
    for (const Case& c : cases) {
        for (UrlListKind kind : {UrlListKind::Kill, UrlListKind::FakeCookie, UrlListKind::KillCookie}) {
            // A fresh UrlLists per kind keeps the other lists empty, so only the list under test
            // can match.
            UrlLists lists;
            lists.list(kind) = singles({c.pattern});
            EXPECT_EQ(lists.IsListedHost(kind, QString::fromLatin1(c.host)), c.listed)
                << c.pattern << " in " << c.host;
        }
    }

    UrlLists lists;
    // The empty entry in the middle is skipped without ending the search, so "ads" still matches.
    // The same host is not listed under a different kind.
    lists.list(UrlListKind::Kill) = singles({"tracker", "", "ads"});
    EXPECT_TRUE(lists.IsListedHost(UrlListKind::Kill, u"loads.example.net"));
    EXPECT_FALSE(lists.IsListedHost(UrlListKind::FakeCookie, u"loads.example.net"));
}

// The first pattern in list order that occurs wins, not the longest. For "mail.example.org",
// "mail" gives first.example, although "example" and "mail.example" also occur. The leading empty
// pattern never matches. "Mail.Example.org" finds nothing because the match is case-sensitive.
TEST(UrlListsMatch, PairTargetOfFirstListedPatternThatOccurs)
{
    for (UrlListKind kind : {UrlListKind::Redirect, UrlListKind::Alias}) {
        UrlLists lists;
        lists.list(kind) = {{"", "empty.example"},
                            {"mail", "first.example"},
                            {"example", "second.example"},
                            {"mail.example", "third.example"}};
        EXPECT_EQ(lists.pairTarget(kind, u"mail.example.org"), QStringLiteral("first.example"));
        EXPECT_EQ(lists.pairTarget(kind, u"www.example.org"), QStringLiteral("second.example"));
        EXPECT_EQ(lists.pairTarget(kind, u"Mail.Example.org"), std::nullopt);
        EXPECT_EQ(lists.pairTarget(kind, u"other.org"), std::nullopt);
    }
    UrlLists empty;
    EXPECT_EQ(empty.pairTarget(UrlListKind::Redirect, u"mail.example.org"), std::nullopt);
}

// Each test gets its own temporary directory, so Program.Cfg starts absent or as the test writes
// it.
class UrlListsStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Program.Cfg")); }

    QTemporaryDir dir;
};

// Written by hand from the settings format, so a wrong section or key name in
// the lists' table shows up as a missing entry.
TEST_F(UrlListsStoreTest, LoadsEverySectionByItsKeys)
{
    // The key layout per section: Kill uses "URL List - n". Redirect adds "Redirect List - n" for
    // the target. Alias keeps the pattern under "Alias List - n" and the target under "URL List -
    // n". In Kill Cookie, the count "0x2" is read as 2: index 0 is missing and becomes "", index 1
    // gives "late", and index 2 ("beyond") lies past the count. The [Other] section is not read.
    writeFile(path(), "[Kill URL List]\r\nURL Count=2\r\nURL List - 0=ads\r\nURL List - 1=track\r\n"
                      "[Redirect URL List]\r\nURL Count=1\r\nURL List - 0=old.example\r\n"
                      "Redirect List - 0=new.example\r\n"
                      "[Redirect Alias List]\r\nURL Count=1\r\nAlias List - 0=home\r\nURL List - 0=home.example\r\n"
                      "[Fake Cookie List]\r\nURL Count=1\r\nURL List - 0=shop\r\n"
                      "[Kill Cookie List]\r\nURL Count=0x2\r\nURL List - 1=late\r\nURL List - 2=beyond\r\n"
                      "[Other]\r\nURL Count=9\r\n");
    ConfigStore store(path());
    UrlLists lists;
    lists.load(store);

    EXPECT_EQ(lists.list(UrlListKind::Kill), singles({"ads", "track"}));
    EXPECT_EQ(lists.list(UrlListKind::Redirect), (QList<UrlLists::Entry>{{"old.example", "new.example"}}));
    EXPECT_EQ(lists.list(UrlListKind::Alias), (QList<UrlLists::Entry>{{"home", "home.example"}}));
    EXPECT_EQ(lists.list(UrlListKind::FakeCookie), singles({"shop"}));
    // A missing key gives an empty entry; the count bounds the reading.
    EXPECT_EQ(lists.list(UrlListKind::KillCookie), singles({"", "late"}));
}

// A negative count, a non-numeric count or a missing count all give an empty list. Loading
// replaces what the list held before ("stale") rather than merging with it.
TEST_F(UrlListsStoreTest, MissingOrDamagedCountsLoadNothing)
{
    writeFile(path(), "[Kill URL List]\r\nURL Count=-3\r\nURL List - 0=ads\r\n"
                      "[Redirect URL List]\r\nURL Count=many\r\nURL List - 0=a\r\nRedirect List - 0=b\r\n"
                      "[Redirect Alias List]\r\nAlias List - 0=home\r\nURL List - 0=home.example\r\n");
    UrlLists lists;
    lists.list(UrlListKind::Kill) = singles({"stale"});
    lists.load(ConfigStore(path()));
    for (const UrlListInfo& info : UrlLists::infos())
        EXPECT_TRUE(lists.list(info.kind).isEmpty()) << info.title;

    // No file at all: the program's first start.
    lists.load(ConfigStore(dir.filePath(QStringLiteral("missing.cfg"))));
    EXPECT_TRUE(lists.list(UrlListKind::Kill).isEmpty());
}

// A save leaves other sections (here [Proxy]) in place and writes every list, empty ones with
// count 0. After shortening Kill from 5 to 3, the count drops to 3, but keys 3 and 4 stay in the
// file. Loading ignores them because the count bounds the reading.
TEST_F(UrlListsStoreTest, SaveRoundTripsAndShorteningLeavesStaleKeys)
{
    writeFile(path(), "[Proxy]\r\nPort=8080\r\n");
    ConfigStore store(path());
    UrlLists lists;
    lists.list(UrlListKind::Kill) = singles({"a1", "a2", "a3", "a4", "a5"});
    lists.list(UrlListKind::Redirect) = {{"r1", "t1"}, {"r2", "t2"}};
    lists.list(UrlListKind::Alias) = {{"home", "home.example"}};
    // A value holding '=' and ';' must round-trip unchanged through the store.
    lists.list(UrlListKind::FakeCookie) = singles({"f=1;x"});
    ASSERT_TRUE(lists.save(store));

    UrlLists loaded;
    loaded.load(store);
    for (const UrlListInfo& info : UrlLists::infos())
        EXPECT_EQ(loaded.list(info.kind), lists.list(info.kind)) << info.title;
    // The alias count is its own, whatever the length of the others; empty lists are written too.
    EXPECT_EQ(store.readInteger("Redirect Alias List", "URL Count", -1), 1);
    EXPECT_EQ(store.readText("Redirect Alias List", "Alias List - 0", {}), QStringLiteral("home"));
    EXPECT_EQ(store.readText("Redirect Alias List", "URL List - 0", {}), QStringLiteral("home.example"));
    EXPECT_EQ(store.readText("Redirect URL List", "Redirect List - 1", {}), QStringLiteral("t2"));
    EXPECT_EQ(store.readInteger("Kill Cookie List", "URL Count", -1), 0);
    EXPECT_EQ(store.readInteger("Proxy", "Port", 0), 8080);

    lists.list(UrlListKind::Kill).resize(3);
    ASSERT_TRUE(lists.save(store));
    UrlLists restarted;
    restarted.load(store);
    EXPECT_EQ(restarted.list(UrlListKind::Kill), singles({"a1", "a2", "a3"}));
    EXPECT_EQ(store.readInteger("Kill URL List", "URL Count", -1), 3);
    EXPECT_EQ(store.readText("Kill URL List", "URL List - 4", {}), QStringLiteral("a5"));
}

// The parent directory does not exist, so the write fails and save returns false.
TEST_F(UrlListsStoreTest, SaveReportsAFileThatCannotBeWritten)
{
    ConfigStore store(dir.filePath(QStringLiteral("no-such-dir/Program.Cfg")));
    UrlLists lists;
    lists.list(UrlListKind::Kill) = singles({"ads"});
    EXPECT_FALSE(lists.save(store));
}

} // namespace
