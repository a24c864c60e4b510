/*
 * Tests that NetscapeProxySwitch points Mozilla-style prefs.js files at the program's proxy and
 * later, through a ProxyRestoreRecord file, puts them back byte for byte. The fixture makes two
 * profile folders. One has default prefs with LF line ends; the other has a company proxy with
 * CRLF line ends and no final newline, so a restore has to keep both forms. The tests cover enable
 * then disable, disable with no record, and a record that outlives the program and meets later
 * user edits.
 */
#include "browser/NetscapePrefs.h"
#include "browser/NetscapeProxySwitch.h"
#include "browser/ProxyRestoreRecord.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::writeFile;

namespace {

// A Firefox on its default (the system's proxy), and one on a company proxy.
const QByteArray kDefault = "// Mozilla User Preferences\n\nuser_pref(\"browser.startup.page\", 3);\n"
                            "user_pref(\"network.proxy.type\", 5);\n";
// The CRLF line ends and the missing final newline are deliberate: the restore must reproduce them
// exactly.
const QByteArray kCompany = "user_pref(\"network.proxy.http\", \"10.1.1.1\");\r\n"
                            "user_pref(\"network.proxy.http_port\", 3128);\r\n"
                            "user_pref(\"network.proxy.type\", 1);";

class NetscapeProxySwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each folder path ends in '/', because file paths are built by appending "prefs.js".
        for (const char* name : {"home", "work"}) {
            QDir(dir.path()).mkpath(name);
            folders << dir.filePath(name) + '/';
        }
        writeFile(folders[0] + "prefs.js", kDefault);
        writeFile(folders[1] + "prefs.js", kCompany);
    }

    QByteArray prefs(int i) const { return readFile(folders[i] + "prefs.js"); }
    QString recordPath() const { return dir.filePath("BrowserRestore.Cfg"); }

    QTemporaryDir dir;
    QStringList folders;
};

TEST_F(NetscapeProxySwitchTest, EnableThenDisablePutsEveryByteBack)
{
    ProxyRestoreRecord record(recordPath());
    NetscapeProxySwitch browsers(record);
    browsers.enable(folders, "127.0.0.1", "3128");
    for (int i : {0, 1}) {
        EXPECT_TRUE(ReadProxyPrefs(prefs(i)).pointsAt("127.0.0.1", "3128"));
        // The home profile must keep its unrelated startup pref; the work profile never had one,
        // hence the i == 1 escape.
        EXPECT_TRUE(prefs(i).contains("user_pref(\"browser.startup.page\", 3);") || i == 1);
    }
    // The work profile keeps its CRLF line ends after the proxy lines are rewritten.
    EXPECT_TRUE(prefs(1).contains("\r\n"));
    // A second enable must keep the first record, or the disable would bring back the program's
    // own settings.
    browsers.enable(folders, "127.0.0.1", "3128");  // a second enable keeps the first record
    browsers.disable(folders, "127.0.0.1", "3128");
    EXPECT_EQ(prefs(0), kDefault);
    EXPECT_EQ(prefs(1), kCompany);
    EXPECT_FALSE(QFile::exists(recordPath()));
}

TEST_F(NetscapeProxySwitchTest, NeverEnabledDisableLeavesTheUsersSettings)
{
    ProxyRestoreRecord record(recordPath());
    NetscapeProxySwitch(record).disable(folders, "127.0.0.1", "8080");
    EXPECT_EQ(prefs(0), kDefault);
    EXPECT_EQ(prefs(1), kCompany);

    // Without a record only a profile that points at the program goes direct.
    writeFile(folders[0] + "prefs.js", ApplyProxyPrefs(kDefault, {{ProxyPref::Http, ProxyPrefLine(ProxyPref::Http, "127.0.0.1")},
                                                                  {ProxyPref::HttpPort, ProxyPrefLine(ProxyPref::HttpPort, "8080")},
                                                                  {ProxyPref::Type, ProxyPrefLine(ProxyPref::Type, "1")}}));
    NetscapeProxySwitch(record).disable(folders, "127.0.0.1", "8080");
    // With no record, the profile that points at the program is set to type "0", while the company
    // profile stays untouched.
    EXPECT_EQ(ReadProxyPrefs(prefs(0)).value(ProxyPref::Type), "0");
    EXPECT_EQ(prefs(1), kCompany);
}

TEST_F(NetscapeProxySwitchTest, RecordOutlivesTheProgramAndUserChangesStay)
{
    {
        ProxyRestoreRecord record(recordPath());
        // The record is written to disk during enable; the scope end drops the in-memory object,
        // so only the file carries the state.
        NetscapeProxySwitch(record).enable(folders, "127.0.0.1", "8080");
    }  // the program is killed: only the file is left
    ASSERT_TRUE(QFile::exists(recordPath()));
    // Meanwhile the user set the work profile's port by hand.
    writeFile(folders[1] + "prefs.js",
              ApplyProxyPrefs(prefs(1), {{ProxyPref::HttpPort, ProxyPrefLine(ProxyPref::HttpPort, "9999")}}));

    ProxyRestoreRecord next(recordPath());
    next.load();
    // The home profile is in use: put back, its record kept for next time.
    NetscapeProxySwitch(next).disable({}, "127.0.0.1", "8080", {folders[0]});
    EXPECT_EQ(prefs(0), kDefault);
    // The user's hand-set port 9999 stays, while the address and type return to the company values
    // and no ssl lines are left.
    EXPECT_EQ(ReadProxyPrefs(prefs(1)).value(ProxyPref::HttpPort), "9999");
    EXPECT_EQ(ReadProxyPrefs(prefs(1)).value(ProxyPref::Http), "10.1.1.1");
    EXPECT_EQ(ReadProxyPrefs(prefs(1)).value(ProxyPref::Type), "1");
    EXPECT_FALSE(prefs(1).contains("network.proxy.ssl"));
    ProxyRestoreRecord after(recordPath());
    after.load();
    // After the disable, the record on disk names only the home profile.
    EXPECT_EQ(after.places(), QStringList{folders[0]});
}

} // namespace
