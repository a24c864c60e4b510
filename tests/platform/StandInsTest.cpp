#include "platform/InternetOptions.h"
#include "platform/KeyFile.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

void makeProgram(const QString& path, const QByteArray& applicationIni = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    if (!applicationIni.isEmpty())
        writeFile(QFileInfo(path).absolutePath() + "/application.ini", applicationIni);
}

// Keys from the file answer without regard to case; the Netscape key lists the
// Mozilla browsers on PATH once each, with the version their application.ini gives.
TEST(Registry, FileKeysAndTheBrowsersOnPath)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("registry.ini"),
              "[Software\\Microsoft\\Internet Explorer]\r\nVersion = 6.0.2900.2180\r\nBuild=62900\r\n"
              "[Software\\Netscape\\Netscape 4]\r\nbinary\x01\xff junk\r\nCurrentVersion=4.8\r\n");
    const QString bin = dir.filePath("bin");
    makeProgram(dir.filePath("lib/firefox-esr/firefox-esr"),
                "[App]\nVendor=Mozilla\nName=Firefox\nVersion=115.6.0esr\nBuildID=20231211\n");
    QDir().mkpath(bin);
    ASSERT_TRUE(QFile::link(dir.filePath("lib/firefox-esr/firefox-esr"), bin + "/firefox-esr"));
    ASSERT_TRUE(QFile::link(bin + "/firefox-esr", bin + "/firefox"));  // the same browser twice
    makeProgram(bin + "/seamonkey");                                     // a script, no application.ini
    makeProgram(dir.filePath("later/librewolf"), "[App]\nName=LibreWolf\n");  // no version

    const Registry registry(dir.path(), {bin, dir.filePath("later")});
    EXPECT_TRUE(registry.keyExists("SOFTWARE\\microsoft"));
    EXPECT_TRUE(registry.keyExists("\\Software\\Microsoft\\Internet Explorer\\"));
    EXPECT_FALSE(registry.keyExists("Software\\Micro"));
    EXPECT_EQ(registry.readText("software\\microsoft\\internet explorer", "version"), "6.0.2900.2180");
    EXPECT_FALSE(registry.valueExists("Software\\Microsoft\\Internet Explorer", "IVer"));
    EXPECT_EQ(registry.subKeys("Software"), QStringList({"Microsoft", "Netscape"}));
    EXPECT_EQ(registry.subKeys("Software\\Netscape"), QStringList({"Netscape 4", "firefox"}));
    EXPECT_EQ(registry.readText("Software\\Netscape\\firefox", "CurrentVersion"), "115.6.0esr (Firefox)");

    // Nothing on PATH and no file: no Netscape key at all.
    QTemporaryDir empty;
    EXPECT_FALSE(Registry(empty.path(), {empty.path()}).keyExists("Software\\Netscape"));
}

TEST(InternetOptions, ConnectionsAreSetOneOptionAtATimeAndForgotten)
{
    QTemporaryDir dir;
    InternetOptions options(dir.filePath("platform"));
    EXPECT_FALSE(options.query("LAN"));
    ASSERT_TRUE(options.setProxyServer("", "127.0.0.1:8080"));
    ASSERT_TRUE(options.setFlags("Work\nDial", InternetOptions::kProxyTypeProxy));  // a line break stays in its line
    EXPECT_EQ(options.query("LAN")->flags, InternetOptions::kProxyTypeDirect);
    EXPECT_EQ(options.query("lan")->proxyServer, "127.0.0.1:8080");
    EXPECT_EQ(options.query("Work Dial")->flags, InternetOptions::kProxyTypeProxy);
    ASSERT_TRUE(options.remove("LAN"));
    ASSERT_TRUE(options.remove("Work Dial"));
    EXPECT_FALSE(options.query("LAN"));
    EXPECT_FALSE(QFile::exists(dir.filePath("platform/internet-options.ini")));
}

QList<UrlCache::Entry> allEntries(UrlCache& cache)
{
    QList<UrlCache::Entry> entries;
    for (auto e = cache.first(); e; e = cache.next())
        entries << *e;
    return entries;
}

QStringList sourcesOf(const QList<UrlCache::Entry>& entries)
{
    QStringList sources;
    for (const UrlCache::Entry& e : entries)
        sources << e.source;
    return sources;
}

// Whatever an address holds, it comes back whole from a fresh reading of the
// file, with its numbers and times; unset times stay unset.
TEST(UrlCache, EntriesSurviveAwkwardAddresses)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("platform");
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    const QDateTime expires = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    const QStringList awkward = {
        "http://site.example/a?b=c&d=e",
        "Cookie:user@site.example/\r\n[x]\nType=1",
        "[x]",
        " spaced %41 ",
        ";comment=like",
        "Visited: user@http://\xc3\xa9t\xc3\xa9.example/",
    };
    {
        UrlCache cache(folder);  // the folder does not exist yet: an empty cache
        EXPECT_FALSE(cache.first());
        for (int i = 0; i < awkward.size(); ++i)
            ASSERT_TRUE(cache.add({awkward[i], 0x00100001u + quint32(i), quint32(i) * 7, modified, expires}));
        ASSERT_TRUE(cache.add({awkward[2], UrlCache::kNormalCacheEntry, 42, {}, {}}));  // replaces, not doubles
        EXPECT_FALSE(cache.add({"", UrlCache::kNormalCacheEntry, 0, {}, {}}));
    }
    UrlCache cache(folder);
    const QList<UrlCache::Entry> entries = allEntries(cache);
    ASSERT_EQ(sourcesOf(entries), awkward);
    EXPECT_EQ(entries[1].type, 0x00100002u);
    EXPECT_EQ(entries[1].hits, 7u);
    EXPECT_EQ(entries[1].modified, modified);
    EXPECT_EQ(entries[1].expires, expires);
    EXPECT_EQ(entries[2].type, UrlCache::kNormalCacheEntry);
    EXPECT_EQ(entries[2].hits, 42u);
    EXPECT_FALSE(entries[2].modified.isValid());
    EXPECT_FALSE(entries[2].expires.isValid());
}

// Removal goes by the exact address and is written at once; an enumeration
// under way keeps its course, and the last removal leaves no file.
TEST(UrlCache, RemoveDeletesExactlyOneAddress)
{
    QTemporaryDir dir;
    UrlCache cache(dir.path());
    for (const char* source : {"a=1\nb", "A=1\nB", "c"})
        ASSERT_TRUE(cache.add({source, UrlCache::kNormalCacheEntry, 1, {}, {}}));

    ASSERT_TRUE(cache.first());
    EXPECT_TRUE(cache.remove("a=1\nb"));
    EXPECT_FALSE(cache.remove("a=1\nb"));
    EXPECT_FALSE(cache.remove("a=1"));
    EXPECT_EQ(cache.next()->source, "A=1\nB");
    EXPECT_EQ(cache.next()->source, "c");
    EXPECT_FALSE(cache.next());
    EXPECT_FALSE(cache.next());

    UrlCache again(dir.path());
    EXPECT_EQ(sourcesOf(allEntries(again)), QStringList({"A=1\nB", "c"}));
    EXPECT_TRUE(again.remove("A=1\nB"));
    EXPECT_TRUE(again.remove("c"));
    EXPECT_FALSE(again.first());
    EXPECT_FALSE(QFile::exists(dir.filePath("urlcache.ini")));
}

// A damaged file reads as an empty cache or as the entries it still holds; an
// oversized one is never rewritten by a change.
TEST(UrlCache, DamagedFilesGiveNoEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("urlcache.ini");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList sources;
    } cases[] = {
        {"binary", QByteArray("\x00\xff\x01[\xfe\n=\x80\n\n", 10), {}},
        {"no source", "[1]\nType=1\nHits=x\n", {}},
        {"bad numbers",
         "[1]\nSource=kept\nType=zz\nHits=-1\nModified=99999999999999999999\nExpires=1e9\n[2]\nSource=kept\n",
         {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        UrlCache cache(dir.path());
        const QList<UrlCache::Entry> entries = allEntries(cache);
        EXPECT_EQ(sourcesOf(entries), c.sources);
        for (const UrlCache::Entry& e : entries) {
            EXPECT_EQ(e.type, 0u);
            EXPECT_EQ(e.hits, 0u);
            EXPECT_FALSE(e.modified.isValid());
            EXPECT_FALSE(e.expires.isValid());
        }
    }

    QByteArray huge = "[1]\nSource=big\nType=1\n";
    huge += QByteArray(5 * 1024 * 1024, 'x');
    writeFile(path, huge);
    UrlCache cache(dir.path());
    EXPECT_FALSE(cache.first());
    EXPECT_FALSE(cache.remove("big"));
    EXPECT_FALSE(cache.add({"new", UrlCache::kNormalCacheEntry, 0, {}, {}}));
    EXPECT_EQ(readFile(path), huge);
}

// The user hive lists a key's values in stored order and deletes one value at
// a time, matching paths and names without regard to case; deleting under a
// key that is not there writes nothing and creates no key.
TEST(UserRegistry, ListsAndDeletesValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("registry-user.ini");
    UserRegistry hive(dir.path());
    EXPECT_TRUE(hive.values("Software\\X").isEmpty());
    EXPECT_FALSE(hive.deleteValue("Software\\X", "a"));
    EXPECT_FALSE(QFile::exists(path));

    const QByteArray original = "[Software\\Run]\nb=second\\1\nMRUList=ba\na=first\n[Other]\nb=kept\n";
    writeFile(path, original);
    ASSERT_EQ(hive.values("\\software\\RUN\\").size(), 3);
    EXPECT_EQ(hive.values("Software/Run")[0].name, "b");
    EXPECT_EQ(hive.values("Software\\Run")[0].text, "second\\1");
    EXPECT_FALSE(Registry(dir.path(), {dir.path()}).keyExists("Software\\Run"));  // the machine hive is apart

    EXPECT_FALSE(hive.deleteValue("Software\\Missing", "b"));
    EXPECT_FALSE(hive.deleteValue("Software\\Run", "c"));
    EXPECT_EQ(readFile(path), original);
    EXPECT_FALSE(hive.keyExists("Software\\Missing"));

    EXPECT_TRUE(hive.deleteValue("SOFTWARE\\run", "B"));
    const QList<UserRegistry::Value> left = hive.values("Software\\Run");
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].name, "MRUList");
    EXPECT_EQ(left[1].name, "a");
    EXPECT_EQ(hive.values("Other").value(0).text, "kept");
    EXPECT_TRUE(hive.deleteValue("Software\\Run", "MRUList"));
    EXPECT_TRUE(hive.deleteValue("Software\\Run", "a"));
    EXPECT_TRUE(hive.keyExists("Software\\Run"));  // deleting values leaves the key
    EXPECT_TRUE(hive.values("Software\\Run").isEmpty());
}

} // namespace
