/*
 * UI tests of BrowserSetup against a temporary home with one Firefox profile, a decoy project
 * prefs.js and a loop link. They drive a real TfrmMain, Settings and ScriptedPrompts. A Machine
 * value hands the setup its options store, window list, registry folder, search path and home, so
 * detection and switching stay inside the temporary folder. ScriptedWindows replays window-title
 * lists to model a browser being closed between scans. The tests cover the detection dialog, the
 * no-browser case, the prefs bytes written and restored, the open-window question, stored folder
 * checks and the help labels.
 */
#include "browser/BrowserProxyConfig.h"
#include "browser/ui/BrowserSetup.h"
#include "browser/ui/BrowserSetupPage.h"
#include "browser/ui/TfrmDetectBrowser.h"
#include "core/Settings.h"
#include "core/ui/TfrmMain.h"
#include "platform/InternetOptions.h"
#include "platform/WindowList.h"

#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace cloakly;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

namespace {

const QByteArray kPrefs = "// Mozilla User Preferences\n\n"
                          "user_pref(\"browser.startup.page\", 3);\n"
                          "user_pref(\"network.proxy.type\", 5);\n";
const QByteArray kEnabled = kPrefs
                            + "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
                              "user_pref(\"network.proxy.http_port\", 3128);\n"
                              "user_pref(\"network.proxy.ssl\", \"127.0.0.1\");\n"
                              "user_pref(\"network.proxy.ssl_port\", 3128);\n";
const QString kQuestion = "Before making changes to browser proxy settings, all browser windows must be closed!";

// Window titles as successive scans see them; the last list stays.
class ScriptedWindows : public WindowList {
public:
    QStringList titles() const override
    {
        // Each call returns the front list but pops it only while more than one remains. With
        // {{"Mozilla Firefox"}, {"Terminal"}}, the first scan sees Firefox and every later scan
        // sees Terminal.
        const QStringList now = m_scans.empty() ? QStringList() : m_scans.front();
        if (m_scans.size() > 1)
            m_scans.pop_front();
        return now;
    }
    void script(std::deque<QStringList> scans) { m_scans = std::move(scans); }

private:
    // This is mutable because titles() is const but still has to advance the script.
    mutable std::deque<QStringList> m_scans;
};

// A home as a user has it: one Firefox profile, a project's own prefs.js and
// a link back to the home; a Firefox on PATH that ships its application.ini.
class BrowserSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = dir.filePath("home");
        profile = home + "/.mozilla/firefox/abc.default-esr/";
        QDir().mkpath(profile);
        writeFile(profile + "prefs.js", kPrefs);
        writeFile(profile + "compatibility.ini", "[Compatibility]\nLastVersion=115.6.0_20231211/20231211\n");
        writeFile(home + "/.mozilla/firefox/profiles.ini", "[Profile0]\nName=default-esr\nIsRelative=1\nPath=abc.default-esr\n");
        QDir().mkpath(home + "/code/app");
        writeFile(home + "/code/app/prefs.js", "module.exports = { proxy: 'none' };\n");
        // The link back to home would send a naive search round in circles; the search is expected
        // not to follow it.
        QFile::link(home, home + "/code/loop");
        bin = dir.filePath("bin");
        QDir().mkpath(bin);
        programDir = dir.filePath("program") + '/';
        QDir().mkpath(programDir);
        // The port set here is the one the browser is expected to be pointed at, so 3128 shows up
        // in the enabled prefs.
        frame.ProxyPortEdit->setText("3128");

        BrowserSetup::Machine machine;
        machine.options = &options;
        machine.windows = &windows;
        machine.registryFolder = dir.filePath("platform");
        machine.searchPath = {bin};
        machine.home = home;
        setup = std::make_unique<BrowserSetup>(frame, settings, prompts, programDir, machine);
    }
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    void installFirefox()
    {
        // A fake firefox-esr executable with an application.ini beside it is linked into bin on
        // the search path. Its Version and Name are expected to combine into "115.6.0esr
        // (Firefox)".
        const QString program = dir.filePath("lib/firefox-esr/firefox-esr");
        QDir().mkpath(QFileInfo(program).absolutePath());
        writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        writeFile(QFileInfo(program).absolutePath() + "/application.ini", "[App]\nName=Firefox\nVersion=115.6.0esr\n");
        QFile::link(program, bin + "/firefox-esr");
    }
    void knowProfile()
    {
        // This stores the profile and the installed flag directly, skipping the search.
        settings.netscapeProfileDirs() = {profile};
        settings.setBoolean("Browser Setup", "Netscape_Installed", true);
    }
    // The rows come in a fixed order: Internet Explorer detection, version and config, then the
    // same three for Netscape.
    QStringList rows(const BrowserRows& r)
    {
        return {r.lblIEDetection->text(), r.lblIEVersion->text(), r.lblIEConfig->text(),
                r.lblNetscapeDetection->text(), r.lblNetscapeVersion->text(), r.lblNetscapeConfig->text()};
    }
    QByteArray prefs() { return readFile(profile + "prefs.js"); }
    BrowserSetupPage& page() { return *setup->page(); }

    QTemporaryDir dir;
    QString home, profile, bin, programDir;
    TfrmMain frame;
    Settings settings;
    ScriptedPrompts prompts;
    InternetOptions options{dir.filePath("platform")};
    ScriptedWindows windows;
    // setup is declared last so it is destroyed before the frame, settings, prompts, options and
    // windows it was built from.
    std::unique_ptr<BrowserSetup> setup;
};

TEST_F(BrowserSetupTest, DetectionInTheDialogFindsExactlyTheProfileAndShowsItInBoth)
{
    installFirefox();
    prompts.expectDialog("TfrmDetectBrowser", [&](QDialog& d) {
        auto& dialog = static_cast<TfrmDetectBrowser&>(d);
        EXPECT_EQ(dialog.windowTitle(), "Browser Detection");
        // Close stays disabled while the search runs, and the wait allows it up to 10 seconds.
        EXPECT_FALSE(dialog.btnClose->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.btnClose->isEnabled(); }, 10000));
        EXPECT_FALSE(dialog.btnAbort->isEnabled());
        // The dialog and the main page must show identical rows.
        EXPECT_EQ(rows(dialog.rows), rows(page().rows));
        EXPECT_EQ(dialog.rows.SearchDisplayPanel->text(), " Status :  Netscape Detected on your system!");
        QTest::mouseClick(dialog.btnClose, Qt::LeftButton);
        return int(ModalResult::Ok);
    });
    // The warning about the disk search is expected before the dialog opens, so it is queued along
    // with it.
    prompts.expectWarning("Cloakly needs to know your browser configuration files location!|It will search browser "
                          "configuration files now on your hard drive. It may take a minutes!");
    setup->showBrowserDetection();

    EXPECT_EQ(settings.netscapeProfileDirs(), QStringList{profile});
    EXPECT_EQ(rows(page().rows), QStringList({"No", ". . .", "Not Found", "Yes", "115.6.0esr (Firefox)", "Found"}));
    EXPECT_EQ(page().rows.SearchDisplayPanel->text(), " Status :  Netscape Detected on your system!");
    EXPECT_TRUE(settings.boolean("Browser Setup", "Netscape_Installed"));
    EXPECT_TRUE(settings.boolean("Browser Setup", "Netscape_Config"));
    EXPECT_EQ(settings.text("Browser Setup", "Netscape_Version"), "115.6.0esr (Firefox)");
    EXPECT_FALSE(settings.boolean("Browser Setup", "IE_Installed"));
    EXPECT_TRUE(page().btnEnableBrowserProxy->isEnabled());
    EXPECT_TRUE(page().btnDisableBrowserProxy->isChecked());
    // Detection only reads the profile, so prefs.js keeps its original bytes.
    EXPECT_EQ(prefs(), kPrefs);  // detection changes nothing
}

TEST_F(BrowserSetupTest, NoBrowserTurnsTheStartupOptionOffUntilOneIsFound)
{
    frame.cbAutoSetBrowser->setChecked(true);
    // No Firefox is installed yet, so the check ends in this error and turns the startup option
    // off and disables it.
    prompts.expectError("Internet Explorer or Netscape could not be detected!");
    QTest::mouseClick(page().btnCheckBrowser, Qt::LeftButton);
    EXPECT_FALSE(frame.cbAutoSetBrowser->isChecked());
    EXPECT_FALSE(frame.cbAutoSetBrowser->isEnabled());
    EXPECT_FALSE(page().btnEnableBrowserProxy->isEnabled());
    EXPECT_EQ(rows(page().rows), QStringList({"No", ". . .", "Not Found", "No", ". . .", "Not Found"}));

    installFirefox();
    // With Firefox installed, the check warns about the search, finds the profile and enables the
    // startup option again.
    prompts.expectWarning("Cloakly needs to know");
    QTest::mouseClick(page().btnCheckBrowser, Qt::LeftButton);
    EXPECT_TRUE(frame.cbAutoSetBrowser->isEnabled());
    EXPECT_TRUE(page().btnCheckBrowser->isEnabled());

    // A Firefox with no profile anywhere counts as no browser.
    QDir(home).removeRecursively();
    prompts.expectWarning("Cloakly needs to know");
    prompts.expectError("Internet Explorer or Netscape could not be detected!");
    QTest::mouseClick(page().btnCheckBrowser, Qt::LeftButton);
    EXPECT_FALSE(settings.boolean("Browser Setup", "Netscape_Installed"));
    EXPECT_EQ(page().rows.lblNetscapeDetection->text(), "No");
}

// The proxy listens on 3128: the browser is pointed there, the button shows
// what the profile says, and switching off gives back every byte.
TEST_F(BrowserSetupTest, EnableWritesFiveLinesAndDisableGivesBackEveryByte)
{
    knowProfile();
    QTest::mouseClick(page().btnEnableBrowserProxy, Qt::LeftButton);
    // The expected file is kEnabled with the type line changed to 1.
    EXPECT_EQ(prefs(), QByteArray(kEnabled).replace("user_pref(\"network.proxy.type\", 5);\n", "user_pref(\"network.proxy.type\", 1);\n"));
    EXPECT_TRUE(page().btnEnableBrowserProxy->isChecked());
    EXPECT_TRUE(QFile::exists(programDir + BrowserProxyConfig::RecordFileName));

    QTest::mouseClick(page().btnDisableBrowserProxy, Qt::LeftButton);
    EXPECT_EQ(prefs(), kPrefs);
    EXPECT_TRUE(page().btnDisableBrowserProxy->isChecked());
    EXPECT_FALSE(QFile::exists(programDir + BrowserProxyConfig::RecordFileName));
}

TEST_F(BrowserSetupTest, OpenBrowserWindowsAreAskedAboutExceptAtShutdown)
{
    knowProfile();
    // "Continue!" changes nothing.
    windows.script({{"Mozilla Firefox"}});
    // The dialog is answered with Continue!, so nothing is written and Disable stays checked.
    prompts.expectQuestion(kQuestion, "Try Again!", "Continue!", true, false);
    QTest::mouseClick(page().btnEnableBrowserProxy, Qt::LeftButton);
    EXPECT_EQ(prefs(), kPrefs);
    EXPECT_TRUE(page().btnDisableBrowserProxy->isChecked());

    // The browser was closed meanwhile: "Try Again!" applies.
    windows.script({{"Mozilla Firefox"}, {"Terminal"}});
    prompts.expectQuestion(kQuestion, "Try Again!", "Continue!", true, true);
    QTest::mouseClick(page().btnEnableBrowserProxy, Qt::LeftButton);
    EXPECT_NE(prefs(), kPrefs);
    EXPECT_TRUE(page().btnEnableBrowserProxy->isChecked());

    // Shutting down with a browser open restores without asking.
    windows.script({{"Mozilla Firefox"}});
    // No question is queued: at shutdown the prefs are restored even though a Firefox window is
    // open.
    setup->restoreAtShutdown();
    EXPECT_EQ(prefs(), kPrefs);
}

TEST_F(BrowserSetupTest, StoredFoldersAndTheStartupDisplay)
{
    // Paths with "." segments, doubled slashes or ".." resolve to the profile. The root, relative
    // paths, a file inside the profile, a non-profile folder and a missing folder all give "".
    const std::pair<QString, QString> stored[] = {
        {profile, profile},
        {home + "/.mozilla/./firefox//abc.default-esr", profile},
        {home + "/code/../.mozilla/firefox/abc.default-esr/", profile},
        {"/", ""},
        {"../..", ""},
        {".mozilla/firefox/abc.default-esr/", ""},
        {profile + "prefs.js", ""},
        {home + "/code/app/", ""},
        {home + "/gone/", ""},
    };
    for (const auto& [folder, kept] : stored)
        EXPECT_EQ(BrowserSetup::profileFolder(folder), kept) << folder.toStdString();

    // A stored Netscape whose profiles are all gone counts as not installed.
    settings.setBoolean("Browser Setup", "Netscape_Installed", true);
    // The stored flag says installed but no profile is stored, so showing the state clears the
    // flag and disables Enable.
    setup->showBrowserState();
    EXPECT_FALSE(page().btnEnableBrowserProxy->isEnabled());
    EXPECT_FALSE(settings.boolean("Browser Setup", "Netscape_Installed"));

    knowProfile();
    settings.setText("Browser Setup", "Netscape_Version", "115.6.0esr (Firefox)");
    settings.setBoolean("Browser Setup", "Netscape_Config", true);
    // With version, config flag and profile stored, the page shows Netscape as found without any
    // search.
    page().setConfigButtonsEnabled(true);
    setup->showBrowserState();
    EXPECT_EQ(rows(page().rows), QStringList({"No", ". . .", "Not Found", "Yes", "115.6.0esr (Firefox)", "Found"}));
    EXPECT_TRUE(page().btnDisableBrowserProxy->isChecked());
}

TEST_F(BrowserSetupTest, HelpLabelsOpenTheirTopics)
{
    QList<int> opened;
    // openHelpTopic is replaced so each click records its topic number instead of opening help;
    // the expected list follows the click order.
    setup->openHelpTopic = [&](int topic) { opened << topic; };
    for (const char* name : {"lblExp6", "lblExp5", "lblNT", "lblNS6", "lblAOL"})
        QTest::mouseClick(frame.findChild<QLabel*>(name), Qt::LeftButton);
    EXPECT_EQ(opened, QList<int>({167, 161, 165, 169, 180}));
}

} // namespace
