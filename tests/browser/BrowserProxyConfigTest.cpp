/*
 * Tests the browser-facing helpers. It covers the Internet Explorer version mapping and status
 * line, registry-based detection, and the proxy target built from the listen address and port. It
 * also covers saving and restoring connection proxy settings through InternetOptions, and the
 * window and profile scans that report open browsers. Each test builds its own temporary folder to
 * serve as the registry, the options store and the program folder.
 */
#include "browser/BrowserProxyConfig.h"
#include "browser/InstalledBrowsers.h"
#include "browser/ProfileLock.h"
#include "platform/InternetOptions.h"
#include "platform/Registry.h"
#include "platform/WindowList.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

TEST(InstalledBrowsers, InternetExplorerVersionsAndTheStatusLine)
{
    // Full version strings map to a major version, for example "4.71.1712.6" to "4",
    // "5.50.4134.0100" to "5.5", and "11.0.9600.18231" to "6". Unlisted, short, empty or
    // unparsable strings give "".
    const std::pair<const char*, const char*> versions[] = {
        {"4.40.308", "1"},      {"4.40.520", "2"},        {"4.70.1155", "3"}, {"4.71.1712.6", "4"},
        {"4.72.3110.0", "4"},   {"5.00.2614.3500", "5"},  {"5.50.4134.0100", "5.5"},
        {"6.0.2900.2180", "6"}, {"11.0.9600.18231", "6"}, {"4.40.100", ""},   {"3.0", ""},
        {"", ""},               {"garbage", ""},
    };
    for (const auto& [version, major] : versions)
        EXPECT_EQ(IeMajorVersion(version), major) << version;

    // Only detected browsers are named, and with neither detected the line is empty.
    EXPECT_EQ(DetectedStatusText(true, true), " Status :  Internet Explorer and Netscape Detected on your system!");
    EXPECT_EQ(DetectedStatusText(false, true), " Status :  Netscape Detected on your system!");
    EXPECT_EQ(DetectedStatusText(true, false), " Status :  Internet Explorer Detected on your system!");
    EXPECT_EQ(DetectedStatusText(false, false), "");

    // Installed without a version is still reported as installed; the caller
    // counts it as absent. The first sub-key with a version gives it.
    QTemporaryDir dir;
    // The Internet Explorer key has no version value. Of the Netscape sub-keys, A has none, B has
    // 7.2 and C has 9, so the expected "7.2" shows that the first sub-key with a version wins.
    writeFile(dir.filePath("registry.ini"),
              "[Software\\Microsoft\\Internet Explorer]\nBuild=1\n[Software\\Netscape\\A]\n"
              "[Software\\Netscape\\B]\nCurrentVersion=7.2\n[Software\\Netscape\\C]\nCurrentVersion=9\n");
    const Registry registry(dir.path(), {dir.path()});
    EXPECT_TRUE(DetectInternetExplorer(registry).installed);
    EXPECT_EQ(DetectInternetExplorer(registry).version, "");
    EXPECT_EQ(DetectNetscape(registry).version, "7.2");
}

TEST(BrowserProxyConfig, TargetIsTheProxysOwnAddressAndPort)
{
    struct Case {
        const char* address;
        const char* port;
        const char* server;
    };
    const Case cases[] = {
        {"All Addresses!", "8080", "127.0.0.1:8080"}, {"All Addresses!", " 3128 ", "127.0.0.1:3128"},
        {"192.168.1.5", "8080", "192.168.1.5:8080"},  {"0.0.0.0", "70000", "127.0.0.1:8080"},
        {"::1", "abc", "127.0.0.1:8080"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowserProxyConfig::targetFor(c.address, c.port).server(), c.server) << c.address << c.port;
}

// The company proxy on the LAN connection and a dial-up entry never set both
// come back exactly; while enabled the check reports them configured.
TEST(BrowserProxyConfig, ConnectionsComeBackAsTheyWere)
{
    QTemporaryDir dir;
    const QString programDir = dir.path() + '/';
    InternetOptions options(dir.filePath("platform"));
    options.setProxyServer("LAN", "proxy.corp:3128");
    options.setFlags("LAN", InternetOptions::kProxyTypeProxy | 4);
    // The raw file is read before any change so the final disable can be compared byte for byte.
    const QByteArray before = readFile(dir.filePath("platform/internet-options.ini"));
    StaticWindowList windows;
    // The last argument lists the dial-up entries; here there is one, "Work".
    BrowserProxyConfig config(programDir, options, windows, [] { return QStringList{"Work"}; });
    const auto target = BrowserProxyConfig::targetFor("All Addresses!", "3128");

    EXPECT_FALSE(config.check({}, target).ie);
    config.apply({}, target, true);
    EXPECT_TRUE(QFile::exists(programDir + BrowserProxyConfig::RecordFileName));
    EXPECT_TRUE(config.check({}, target).ie);
    EXPECT_EQ(options.query("Work")->proxyServer, "127.0.0.1:3128");
    // The second enable must not overwrite the record with the already-changed settings, or the
    // disable below could not bring back the company proxy.
    config.apply({}, target, true);  // a second enable keeps the first record
    config.apply({}, target, false);
    EXPECT_EQ(readFile(dir.filePath("platform/internet-options.ini")), before);
    EXPECT_FALSE(QFile::exists(programDir + BrowserProxyConfig::RecordFileName));

    // Without a record only what points at the program is switched off.
    options.setProxyServer("Work", "127.0.0.1:3128");
    options.setFlags("Work", InternetOptions::kProxyTypeProxy);
    config.apply({}, target, false);
    EXPECT_EQ(options.query("Work")->flags, InternetOptions::kProxyTypeDirect);
    EXPECT_EQ(options.query("LAN")->proxyServer, "proxy.corp:3128");

    // More than sixteen dial-up entries: the list is "LAN" alone.
    BrowserProxyConfig many(programDir, options, windows, [] { return QStringList(17, "x"); });
    EXPECT_EQ(many.connections(), QStringList{"LAN"});
}

TEST(BrowserProxyConfig, WindowScanFindsBrowsersByTitleAndProfilesInUse)
{
    QTemporaryDir dir;
    InternetOptions options(dir.filePath("platform"));
    StaticWindowList windows;
    BrowserProxyConfig config(dir.path() + '/', options, windows, {});
    // In this table, 0 means no browser, 1 Internet Explorer, 2 Netscape, including the Firefox
    // title with its em dash, and 3 NetCaptor.
    const std::pair<const char*, int> titles[] = {
        {"Terminal", 0},
        {"Start Page - Microsoft Internet Explorer", 1},
        {"Welcome - NETSCAPE 4", 2},
        {"News — Mozilla Firefox", 2},
        {"Home - NetCaptor", 3},
    };
    for (const auto& [title, which] : titles) {
        windows.setTitles({title});
        config.scanWindows({});
        EXPECT_EQ(config.IEWindowOpen, which == 1) << title;
        EXPECT_EQ(config.NetscapeWindowOpen, which == 2) << title;
        EXPECT_EQ(config.NetCaptorWindowOpen, which == 3) << title;
        EXPECT_EQ(config.browserWindowOpen(), which != 0) << title;
    }

    // A profile whose lock link names a live process is in use; a stale one is not.
    windows.setTitles({});
    const QString profile = dir.path() + "/profile/";
    QDir().mkpath(profile);
    // The lock link names the current process, which is certainly alive, so the profile counts as
    // in use.
    ASSERT_TRUE(QFile::link("127.0.1.1:+" + QString::number(getpid()), profile + "lock"));
    config.scanWindows({profile});
    EXPECT_TRUE(config.NetscapeWindowOpen);
    QFile::remove(profile + "lock");
    // This process number is not expected to be running, so the stale link does not mark the
    // profile in use.
    ASSERT_TRUE(QFile::link("127.0.1.1:+2147483646", profile + "lock"));
    EXPECT_FALSE(ProfileInUse(profile));
}

// Firefox holds .parentlock with an fcntl lock for as long as it runs.
TEST(ProfileLock, ParentLockHeldByAnotherProcess)
{
    QTemporaryDir dir;
    const QString profile = dir.path() + '/';
    // The lock file on its own, with no lock held on it, does not mark the profile in use.
    writeFile(profile + ".parentlock", "");
    EXPECT_FALSE(ProfileInUse(profile));

    {
        // The lock is held by another process only within this scope, and the profile is free
        // again once the scope ends.
        const cloakly::test::LockInOtherProcess running(profile + ".parentlock");
        ASSERT_TRUE(running.held());
        EXPECT_TRUE(ProfileInUse(profile));
    }
    EXPECT_FALSE(ProfileInUse(profile));
}

} // namespace
