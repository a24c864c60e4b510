/*
 * Runs the whole program in-process against a temporary program folder and checks what start-up,
 * use and shutdown leave on screen and on disk. Each test writes its settings and list files first
 * and queues the dialogs, confirmations and errors it expects on the shared ScriptedPrompts. It
 * then starts a CloaklyApp and waits for start-up to finish, marked by the proxy monitor button
 * becoming enabled. Most tests end by triggering the close action, whose shutdown writes the
 * settings and lists, and tear-down then requires every queued prompt to have been used. Some
 * tests add local origin servers, test clients or a proxy farm to send real traffic through the
 * program.
 */
#include "app/CloaklyApp.h"
#include "core/ConfigStore.h"
#include "acquisition/ui/TfrmLoadProxyList.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/TrayController.h"
#include "core/ui/TfrmAbout.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/FavoriteProxyList.h"
#include "proxy_list/ProxyListModel.h"
#include "filters/HtmlModifiers.h"
#include "proxy_server/TCKHttpProxy.h"
#include "support/OriginServer.h"
#include "support/ProxyFarm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QMenu>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::freeLoopbackPort;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;
using cloakly::test::OriginServer;

namespace {

// Gives each test its own program folder and config home, plus one ScriptedPrompts object that the
// program uses for its dialogs.
class ProgramLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // XDG_CONFIG_HOME points into the temporary folder, so nothing the program keeps there
        // reaches the real home of the user running the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        // The trailing slash is needed because file paths are built by appending names to this
        // folder, as cfgPath does.
        m_programDir = m_dir.path() + '/';
    }
    // Runs after each test, so a queued dialog or question that the program never raised fails the
    // test, with every prompt seen listed.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    QString cfgPath() const { return m_programDir + "Program.Cfg"; }
    // A settings file that keeps the proxy off the well-known port.
    void writeCfg(const QByteArray& extra)
    {
        // Each settings file starts with a free loopback port, so the proxy never competes for the
        // default port; extra carries the test's own sections.
        writeFile(cfgPath(), "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(freeLoopbackPort()) + "\r\n" + extra);
    }
    bool startupCompleted(CloaklyApp& app)
    {
        // Start-up counts as complete when the proxy monitor button turns enabled, waited for up
        // to five seconds.
        return QTest::qWaitFor([&] { return app.frame().findChild<QAction*>("btnProxyMonitor")->isEnabled(); }, 5000);
    }

    QTemporaryDir m_dir;
    QString m_programDir;
    ScriptedPrompts prompts;
};

TEST_F(ProgramLifeTest, FirstRunShowsTheSplashStepsAndAsksTheFirstRunQuestions)
{
    // No Program.Cfg at all; no browser known, so the detection notice comes.
    // The proxy then tries the default port 8080, which may be taken here.
    prompts.tolerate("Already used!");
    prompts.expectDialog("TfrmSpecialMessage", [](QDialog& d) {
        // Ticking the box before answering No is what stores DetectBrowser as not to be shown
        // again, which is checked at the end.
        d.findChild<QCheckBox*>("cbDontShow")->setChecked(true);
        return int(ModalResult::No);
    });
    // A first run opens the wizard.
    prompts.expectDialog("TfrmWizard", [](QDialog& d) {
        EXPECT_EQ(d.findChild<QStackedWidget*>("WizardNoteBook")->currentWidget()->objectName(), "StartPage");
        return int(ModalResult::Cancel);
    });
    CloaklyApp app(m_programDir, &prompts);

    QStringList statuses;
    int lastBar = 0;
    QTimer sampler;
    // A zero-interval timer samples the splash on every event loop pass while start() runs,
    // recording each status text and the last value of the progress bar.
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        if (TfrmAbout* splash = app.life().SplashForm) {
            const QString text = splash->findChild<QLabel*>("StatusLabel")->text();
            // A text is added only if it differs from the last one recorded, so repeated samples
            // of the same step count once.
            if (!text.isEmpty() && (statuses.isEmpty() || statuses.last() != text))
                statuses << text;
            lastBar = splash->findChild<QProgressBar*>("ProgramLoadBar")->value();
        }
    });
    sampler.start(0);
    // The sampler can only see the steps because events keep being processed while start() works.
    ASSERT_TRUE(app.start());
    sampler.stop();

    EXPECT_EQ(statuses, QStringList({"Initializing Sockets...", "Loading Favorites...",
                                     "Loading Program Configuration...", "Loading Blocked IP Configuration...",
                                     "Loading Proxy Database...", "Loading Browser Configuration...",
                                     "Starting Program..."}));
    EXPECT_EQ(lastBar, 70);
    EXPECT_TRUE(app.frame().isVisible());
    EXPECT_EQ(app.frame().windowTitle(), "Cloakly Version 2.0 Build " + QString::number(CLOAKLY_VERSION_BUILD) + "  ");

    // Written during start-up, before any shutdown.
    const ConfigStore store(cfgPath());
    EXPECT_EQ(store.readText("Program Setup", "ProgramVersion", {}), ProgramLife::versionText());
    EXPECT_EQ(store.readInteger("Proxy Setup", "ProxyTimeout", 0), 20);

    ASSERT_TRUE(startupCompleted(app));
    // The wizard and the notice may still be open after start-up completes, so the test waits for
    // both answers to be used before reading the settings they write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.readBool("Program Setup", "WizardViewed", false); }, 5000));
    // DontShowAgain takes a non-const store, hence the cast.
    EXPECT_TRUE(DontShowAgain(const_cast<ConfigStore&>(store), "DetectBrowser"));
    EXPECT_FALSE(store.readBool("Program Setup", "AutoConfigViewed", false));  // no browser: not asked
}

TEST_F(ProgramLifeTest, KnownBrowserIsOfferedAutoConfigurationOnce)
{
    // IE_Installed=1 makes a browser known, so the auto-configuration question is asked;
    // WizardViewed=1 keeps the wizard away.
    writeCfg("[Browser Setup]\r\nIE_Installed=1\r\n[Program Setup]\r\nWizardViewed=1\r\n");
    // Answering yes must tick the auto-set box and record AutoConfigViewed, which is what keeps a
    // later run from asking again.
    prompts.expectConfirm("Cloakly can configure your browser setting when startup!", true);
    CloaklyApp app(m_programDir, &prompts);
    app.start();
    ASSERT_TRUE(startupCompleted(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
    EXPECT_TRUE(app.frame().cbAutoSetBrowser->isChecked());
    EXPECT_TRUE(ConfigStore(cfgPath()).readBool("Program Setup", "AutoConfigViewed", false));
    // Ends as the program does, putting the browser settings back for the next test.
    app.frame().miClose->trigger();
}

TEST_F(ProgramLifeTest, TrayStartShowsNoWindowAndActivatesOnce)
{
    // GoSysTray=1 starts the program hidden in the tray.
    writeCfg("[Program Setup]\r\nGoSysTray=1\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    CloaklyApp app(m_programDir, &prompts);
    app.start();
    // ActivationDone is already set when start() returns, before any event loop pass.
    EXPECT_TRUE(app.life().ActivationDone);  // before the message loop runs
    EXPECT_FALSE(app.frame().isVisible());
    EXPECT_TRUE(app.frame().cbGoSysTray->isChecked());
    ASSERT_TRUE(startupCompleted(app));

    // Showing it later reloads nothing: the box keeps what the user changed.
    app.frame().cbStayOnTop->setChecked(true);
    app.life().ShowFromTray();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.frame().isVisible(); }, 2000));
    // A second activate() must not reload settings over the checkbox changed above.
    app.life().activate();
    EXPECT_TRUE(app.frame().cbStayOnTop->isChecked());
}

TEST_F(ProgramLifeTest, RememberedMinimizeHidesWithoutAskingAgain)
{
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    CloaklyApp app(m_programDir, &prompts);
    app.start();
    ASSERT_TRUE(startupCompleted(app));

    // Yes with the box ticked means hide to the tray and remember that choice, so both message
    // flags are stored at once.
    prompts.expectDialog("TfrmCloseAPP", [](QDialog& d) {
        d.findChild<QCheckBox*>("cbDontShow")->setChecked(true);
        return int(ModalResult::Yes);
    });
    // close() returns false because the close is refused and the window only hides.
    EXPECT_FALSE(app.frame().close());
    EXPECT_FALSE(app.frame().isVisible());
    const ConfigStore store(cfgPath());
    EXPECT_TRUE(store.readBool("Messages Setup", "CloseAppWarning", false));
    EXPECT_TRUE(store.readBool("Messages Setup", "MinimizeToTray", false));

    // Later closes hide again without a question; only tray "Exit" ends the run.
    app.life().ShowFromTray();
    EXPECT_FALSE(app.frame().close());
    EXPECT_FALSE(app.frame().isVisible());
    // Hiding the window is not a shutdown.
    EXPECT_FALSE(app.life().ShuttingDown);
    // The close action is the one path here that starts the shutdown.
    app.frame().miClose->trigger();
    EXPECT_TRUE(app.life().ShuttingDown);
}

TEST_F(ProgramLifeTest, ShutdownWritesEverySettingInTableOrderAndReportsFailures)
{
    // StayOnTop=2 checks that a non-zero number reads as true and is written back as 1, UnknownKey
    // that keys the program does not know survive the rewrite, and the blank AcceptablePortEdit
    // that it is replaced by the default port list.
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\nStayOnTop=2\r\nUnknownKey=kept\r\n[Messages Setup]\r\nDetectBrowser=1\r\n"
             "[Extractor Setup]\r\nAcceptablePortEdit=  \r\n");
    {
        // The app is destroyed at the end of this block, after its shutdown, so the file is
        // complete before it is read.
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        EXPECT_TRUE(app.frame().cbStayOnTop->isChecked());  // "2" reads as true
        app.frame().miClose->trigger();
    }
    const QByteArray cfg = readFile(cfgPath());
    const ConfigStore store(cfgPath());
    EXPECT_EQ(store.readText("Proxy Setup", "ProxyAddress", {}), "All Addresses!");
    EXPECT_EQ(store.readText("Program Setup", "StayOnTop", {}), "1");
    EXPECT_EQ(store.readText("Program Setup", "UnknownKey", {}), "kept");
    EXPECT_EQ(store.readText("Extractor Setup", "AcceptablePortEdit", {}), "80;3128;6588;8000;8080;8081;8888;");
    // Header-12 was never in the file, so shutdown writes every setting, including those left at
    // zero.
    EXPECT_EQ(store.readText("HeaderModifiers", "Header-12", {}), "0");
    // New keys of a section follow the table's order; existing ones stay in place.
    EXPECT_LT(cfg.indexOf("ProxyPort="), cfg.indexOf("ProxyAddress="));
    EXPECT_LT(cfg.indexOf("ProxyAddress="), cfg.indexOf("DefaultProxyIP="));
    EXPECT_LT(cfg.indexOf("DefaultProxyIP="), cfg.indexOf("CheckNewVersion="));
    EXPECT_LT(cfg.indexOf("cbNoAccessRules="), cfg.indexOf("cbLimitAccessOnlyTheseIP="));

    // A settings file that cannot be replaced is reported, and the run still ends.
    ASSERT_TRUE(QFile::remove(cfgPath()));
    // A directory in place of Program.Cfg means the file cannot be replaced, so the shutdown's
    // save fails.
    ASSERT_TRUE(QDir().mkdir(cfgPath()));
    // A separate prompts object keeps the fixture's tear-down check about the first run only.
    ScriptedPrompts failing;
    failing.expectError("Error Occured When Closing The Cloakly");
    {
        CloaklyApp app(m_programDir, &failing);
        app.start();
        app.frame().miClose->trigger();
    }
    EXPECT_TRUE(failing.allConsumed());
}

// The cleaner's selection is kept across a restart, and at start-up the group
// lists show it.
TEST_F(ProgramLifeTest, PrivacySelectionSurvivesARestart)
{
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    // Returns the given child of the given top-level group in the tree.
    auto leaf = [](QTreeWidget* tree, int group, int child) { return tree->topLevelItem(group)->child(child); };
    {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        auto* tree = app.frame().findChild<QTreeWidget*>("PrivacyExecuteTree");
        ASSERT_NE(tree, nullptr);
        leaf(tree, 0, 1)->setCheckState(0, Qt::Checked);  // Recycle Bin, node 2
        leaf(tree, 3, 0)->setCheckState(0, Qt::Checked);  // Media Player, node 17
        app.frame().miClose->trigger();
    }
    const ConfigStore store(cfgPath());
    // Each node is stored as its own PrivacyItem-n key, 1 when checked and 0 otherwise, so
    // unchecked nodes are written as well.
    EXPECT_EQ(store.readText("Privacy", "PrivacyItem-2", {}), "1");
    EXPECT_EQ(store.readText("Privacy", "PrivacyItem-17", {}), "1");
    EXPECT_EQ(store.readText("Privacy", "PrivacyItem-1", {}), "0");
    CloaklyApp app(m_programDir, &prompts);
    app.start();
    ASSERT_TRUE(startupCompleted(app));
    auto* tree = app.frame().findChild<QTreeWidget*>("PrivacyExecuteTree");
    EXPECT_EQ(leaf(tree, 0, 1)->checkState(0), Qt::Checked);
    EXPECT_EQ(leaf(tree, 0, 0)->checkState(0), Qt::Unchecked);
    // The group holding the checked Media Player leaf shows as checked at the top level.
    EXPECT_EQ(tree->topLevelItem(3)->checkState(0), Qt::Checked);
    auto* windows = app.frame().findChild<QListWidget*>("WindowsList");
    // The list mirrors the tree: the second item is checked and the first is not, matching
    // children 1 and 0 of group 0, and the current row stays at the top.
    EXPECT_EQ(windows->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(windows->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(windows->currentRow(), 0);
    app.frame().miClose->trigger();
}

TEST_F(ProgramLifeTest, ListsLoadAtStartAndEmptyListsDeleteTheirFilesAtShutdown)
{
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    // One eight-line entry; several of its fields hold a single space.
    writeFile(m_programDir + "ProxyList.Cfg", "10.0.0.1\r\n8080\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\n \r\n");
    writeFile(m_programDir + "FavoriteProxyList.Cfg", "10.0.0.1:8080, , \r\n");
    // The blocked list holds the same address twice.
    writeFile(m_programDir + "BlockedIP_List.Cfg", "10.0.0.5\r\n10.0.0.5\r\n");
    {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        EXPECT_EQ(app.proxyList().rowCount(), 1);
        EXPECT_EQ(app.favorites().lines(), QStringList({"10.0.0.1:8080, , "}));
        // Emptying both lists before closing is what makes shutdown delete their files instead of
        // writing them.
        app.proxyList().clear();
        app.favorites().clear();
        app.frame().miClose->trigger();
    }
    EXPECT_FALSE(QFile::exists(m_programDir + "ProxyList.Cfg"));
    EXPECT_FALSE(QFile::exists(m_programDir + "FavoriteProxyList.Cfg"));
    EXPECT_TRUE(QFile::exists(m_programDir + "BlockedIP_List.Cfg"));  // its rules were kept
}

// "Extract From Custom URL" in the program: the input dialog, the crawl of
// the site's pages, and what was found loaded through Load Proxy List, each
// address once and only on acceptable ports; an endless page is cut, not held.
TEST_F(ProgramLifeTest, ExtractFromCustomUrlLoadsWhatThePagesHold)
{
    OriginServer site;
    // Builds a complete HTTP/1.0 reply whose Content-Length matches the body.
    const auto page = [](const QByteArray& body) {
        return OriginServer::Reply{{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                    + QByteArray::number(body.size()) + "\r\n\r\n" + body}};
    };
    // The start page links two more pages and holds one address split over table cells and one
    // whose port, 1080, is not in the default acceptable list.
    site.setReply("/", page("<h1>Proxies</h1><a href=/p2.htm>next</a> <a href=/endless.htm>all</a>"
                            "<table><tr><td>10.3.0.1</td><td>8080</td></tr><tr><td>10.3.0.2:1080</td></tr></table>"));
    // The second page repeats an address, writes one colon as a character reference, and puts one
    // address inside a comment that must not be found.
    site.setReply("/p2.htm", page("10.3.0.1:8080 10.3.0.3&#58;3128 <!-- 10.3.0.9:80 -->"));
    // No Content-Length and five megabytes of padding: the crawl must cut this page off, yet still
    // keep the address at its start.
    site.setReply("/endless.htm", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n10.3.0.4:80 "
                                    + QByteArray(5 * 1024 * 1024, ' ')}});
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    const QString start = "127.0.0.1:" + QString::number(site.port()) + "/";
    prompts.expectDialog("TfrmLoadHTML", [&start](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Extract from Custom URL!"));
        d.findChild<QComboBox*>("urlEdit")->setEditText(start);
        d.findChild<QPushButton*>("btnLoad")->click();  // "Extract"
        return int(ModalResult::Ok);
    });
    QStringList defined;
    prompts.expectDialog("TfrmLoadProxyList", [&defined](QDialog& d) {
        auto& dialog = static_cast<TfrmLoadProxyList&>(d);
        // Waits for the dialog's own processing of the found addresses to end before its rows are
        // read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.defineEnded(); }, 5000));
        for (const DefinedProxy& r : dialog.rows())
            defined << r.ip + ':' + r.port;
        return int(ModalResult::Ok);
    });
    {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        app.frame().findChild<QAction*>(QStringLiteral("miExtractFromCustomURL"))->trigger();
        // Rows appear only after the load dialog is accepted; the crawl gets up to twenty seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.proxyList().rowCount() > 0; }, 20000));
        EXPECT_EQ(app.frame().findChild<QLabel*>(QStringLiteral("ProxyExtract_Label"))->text(),
                  QStringLiteral("WEB Extracting Completed!"));
        app.frame().miClose->trigger();
    }
    // Sorted so the check does not depend on the order in which the pages were read.
    defined.sort();
    EXPECT_EQ(defined, (QStringList{"10.3.0.1:8080", "10.3.0.3:3128", "10.3.0.4:80"}));
    // The entered URL is kept as the only history line.
    EXPECT_EQ(readFile(m_programDir + "URLHistory.txt").trimmed(), start.toLatin1());
}

// Speed analysis of the whole list from the program: the direct row and a
// forwarding proxy measure the page, a refusing one and a 403 page get "0",
// and the proxy list file is the same afterwards.
TEST_F(ProgramLifeTest, SpeedAnalysisLeavesTheProxyListAsItWas)
{
    OriginServer reference;
    // The file each row downloads, reached through CLOAKLY_SPEEDTEST_URL set below.
    reference.setReply("/file", {{"HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + QByteArray(50000, 'x')}});
    OriginServer forbidding;
    // Listed as a proxy, this server answers every request with a 403, which must measure as 0.
    forbidding.setDefaultReply({{"HTTP/1.0 403 Forbidden\r\nContent-Length: 5000\r\n\r\n" + QByteArray(5000, 'f')}});
    cloakly::test::ProxyFarm farm;
    const auto forwarding = farm.add(cloakly::test::ProxyFarm::Behaviour::Anonymous);
    const auto refused = farm.add(cloakly::test::ProxyFarm::Behaviour::Refused);
    QByteArray list;
    // Three eight-line entries, one per server, in the order their speeds are read back.
    for (const auto& [address, port] : {std::pair{forwarding.address, forwarding.port}, {refused.address, refused.port},
                                        {QStringLiteral("127.0.0.1"), forbidding.port()}})
        list += address.toLatin1() + "\r\n" + QByteArray::number(port) + "\r\nAnonymous\r\n \r\n \r\n12\r\n3\r\nNo\r\n";
    writeFile(m_programDir + "ProxyList.Cfg", list);
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    // Points the speed test at the local reference file; it is unset again after the app is gone.
    qputenv("CLOAKLY_SPEEDTEST_URL", "http://127.0.0.1:" + QByteArray::number(reference.port()) + "/file");
    QStringList speeds;
    // Starts the test, takes Start turning enabled again as the sign the test has finished, then
    // reads the speed column of every row.
    prompts.expectDialog("TfrmSpeedTest", [&speeds](QDialog& d) {
        d.findChild<QPushButton*>("btnStart")->click();
        auto* start = d.findChild<QPushButton*>("btnStart");
        EXPECT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 10000));
        auto* rows = d.findChild<QTreeWidget*>("TestProxyList");
        for (int r = 0; r < rows->topLevelItemCount(); ++r)
            speeds << rows->topLevelItem(r)->text(3);
        return int(ModalResult::Cancel);
    });
    {
        CloaklyApp app(m_programDir, &prompts);
        // A second test, ended by the program's end (SIGTERM) while it runs.
        prompts.expectDialog("TfrmSpeedTest", [&app](QDialog& d) {
            d.findChild<QPushButton*>("btnStart")->click();
            // A shutdown during the running test must close the dialog at once.
            app.life().miCloseClick();
            EXPECT_FALSE(d.isVisible());
            return int(ModalResult::Cancel);
        });
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        QAction* speedAll = app.frame().findChild<QAction*>(QStringLiteral("pmiAnalyzeSpeedAll"));
        // Triggered twice: the first run is measured, the second is ended by shutdown, and the
        // app's scope then ends the program.
        speedAll->trigger();
        speedAll->trigger();
    }
    qunsetenv("CLOAKLY_SPEEDTEST_URL");
    // Four rows: the direct connection first, then the three proxies in list order.
    ASSERT_EQ(speeds.size(), 4);
    EXPECT_NE(speeds[0], QStringLiteral("0"));
    EXPECT_NE(speeds[1], QStringLiteral("0"));
    EXPECT_EQ(speeds[2], QStringLiteral("0"));
    EXPECT_EQ(speeds[3], QStringLiteral("0"));
    // The measurements must not rewrite the list file, so its bytes match what was written.
    EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg"), list);
}

// A shutdown while "Load Proxy List" is open closes it first; the load then
// adds nothing and the run ends with its lists saved.
TEST_F(ProgramLifeTest, ShutdownDuringLoadProxyListEndsTheDialogFirst)
{
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    writeFile(m_programDir + "ProxyList.Cfg", "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
    {
        CloaklyApp app(m_programDir, &prompts);
        prompts.expectDialog("TfrmLoadProxyList", [&app](QDialog& d) {
            // Shutdown is requested only after the dialog has finished with the clipboard text.
            EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<TfrmLoadProxyList&>(d).defineEnded(); }, 5000));
            app.life().miCloseClick();  // as SIGTERM does
            EXPECT_FALSE(d.isVisible());
            return int(ModalResult::Ok);
        });
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        // The clipboard holds one address for the load to find.
        QGuiApplication::clipboard()->setText(QStringLiteral("10.0.0.1:8080"));
        app.frame().findChild<QAction*>(QStringLiteral("miLoadFromClipboard"))->trigger();
        // The load added nothing; only the entry from the file is left.
        EXPECT_EQ(app.proxyList().rowCount(), 1);
    }
    // Eight CRLF-ended lines, so the one entry from the file was saved.
    EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg").count("\r\n"), 8);
}

// A list file through "Load Proxy List" into the program, a proxy and a
// favourite put to use, a favourite removed: what the next run finds on disk.
TEST_F(ProgramLifeTest, LoadedProxiesAndTheProxyInUseAreKept)
{
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\nCheckProxyDomain=0\r\nLoadOnlyIPProxyServers=1\r\n"
             "[Messages Setup]\r\nDetectBrowser=1\r\n");
    writeFile(m_programDir + "ProxyList.Cfg", "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
    writeFile(m_programDir + "list.txt", "10.0.0.1:8080\r\n10.0.0.9:81\r\nproxy.example.de:80\r\n10.0.0.1:3128\r\n"
                                         "10.0.0.2:99999\r\n10.0.0.4:3128\r\n");
    // The file dialog is matched by its filter and answered with the list file.
    prompts.expectOpenFile("Text Files (*.txt)", m_programDir + "list.txt");
    prompts.expectDialog("TfrmLoadProxyList", [](QDialog& d) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<TfrmLoadProxyList&>(d).defineEnded(); }, 5000));
        return int(ModalResult::Ok);
    });
    // Answers the question raised when the unchecked selected proxy is put to use.
    prompts.expectDialog("TfrmSpecialMessage", [](QDialog&) { return int(ModalResult::Yes); });
    // Choosing the favourite from the tray menu asks before switching to it; the text carries its
    // address, port and type.
    prompts.expectConfirm("[ 10.0.0.4:3128,Unknown!, ]|Do you want to use this proxy?", true);
    {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(startupCompleted(app));
        auto entry = [&](const char* name) { return app.frame().findChild<QAction*>(QLatin1String(name)); };
        entry("miLoadFromFile")->trigger();
        ProxyListModel& list = app.proxyList();
        ASSERT_EQ(list.rowCount(), 3);

        list.selectRow(list.findByAddress(u"10.0.0.1"));
        entry("miUseSelectedProxy")->trigger();  // unchecked: asked, and used
        list.selectRow(list.findByAddress(u"10.0.0.4"));
        entry("miAddToFavorite")->trigger();
        // Rebuilds the tray's favourites menu so the new favourite is its last action.
        app.tray().rebuildFavorites();
        app.tray().favoritesMenu()->actions().last()->trigger();
        entry("miRemoveFromFavorite")->trigger();  // the proxy in use stays
        app.frame().miClose->trigger();
    }
    QStringList addresses;
    const QList<QByteArray> lines = readFile(m_programDir + "ProxyList.Cfg").split('\n');
    // Takes the first of every eight lines, the address, in file order; the condition i + 8 < size
    // skips the empty piece left after the final line break (3 entries give 25 pieces, read at 0,
    // 8 and 16).
    for (qsizetype i = 0; i + 8 < lines.size(); i += 8)
        addresses << QString::fromLatin1(lines[i].trimmed());
    EXPECT_EQ(addresses, (QStringList{"10.0.0.9", "10.0.0.1", "10.0.0.4"}));
    const ConfigStore store(cfgPath());
    // The favourite chosen last is the proxy in use, remembered for the next run.
    EXPECT_EQ(store.readText("Proxy Setup", "LastDefaultProxyIP", {}), "10.0.0.4:3128");
    // Removing the only favourite leaves an empty list, whose file shutdown deletes.
    EXPECT_FALSE(QFile::exists(m_programDir + "FavoriteProxyList.Cfg"));
}

} // namespace

namespace {

TEST_F(ProgramLifeTest, FiltersActOnRelayedTraffic)
{
    test::OriginServer origin;
    OriginServer::Reply page;
    // Content-Length 40 matches the body exactly; the body holds a word that the enabled HTML
    // modifier acts on.
    page.blocks = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 40\r\n\r\n<html><body>some porn here</body></html>"};
    origin.setDefaultReply(page);
    // Turns on one HTML modifier and one header modifier, and lists one host to kill.
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n"
             "[HtmlModifiers]\r\nModifier-9=1\r\n[HeaderModifiers]\r\nHeader-4=1\r\n"
             "[Kill URL List]\r\nURL Count=1\r\nURL List - 0=ads.example\r\n");
    CloaklyApp app(m_programDir, &prompts);
    app.start();
    ASSERT_TRUE(startupCompleted(app));
    // The engine must be listening before traffic is sent; its port is read back rather than
    // assumed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.engine().Active(); }, 5000));
    const quint16 port = quint16(app.engine().Port());

    // A listed host is killed by the request rule: nothing is relayed.
    test::TestClient killed(port);
    killed.send("GET http://ads.example/banner HTTP/1.1\r\nHost: ads.example\r\n\r\n");
    EXPECT_EQ(killed.waitForClose(), "<body onload=\"javascript:dummy=window.self; dummy.opener=window.self; "
                                     "dummy.close();\">\r\n</body>");

    // A page with a listed word is replaced by the parental-control page.
    test::TestClient browser(port);
    browser.send("GET http://" + origin.hostPort() + "/ HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray answer = browser.waitForClose();
    EXPECT_TRUE(answer.endsWith(QByteArray(kSelfClosingPage.data(), qsizetype(kSelfClosingPage.size()))))
        << answer.toStdString();
    // The origin still got the page's request: it was fetched and then replaced, while the killed
    // host's request never reached it.
    EXPECT_EQ(origin.requests().size(), 1);
}

} // namespace

namespace {

// A run that configured the browser at start-up and died without shutting
// down leaves its record; the next run's shutdown puts prefs.js back byte for
// byte, and a run that never configured anything leaves it alone.
TEST_F(ProgramLifeTest, BrowserProfileComesBackAfterARunThatNeverShutDown)
{
    // The profile is found through Location-0 in the browser section, so it can sit anywhere in
    // the temporary folder.
    const QString profile = m_dir.filePath("home/.mozilla/firefox/abc.default-esr") + '/';
    QDir().mkpath(profile);
    const QByteArray prefs = "// Mozilla User Preferences\r\nuser_pref(\"network.proxy.type\", 4);";
    writeFile(profile + "prefs.js", prefs);
    writeFile(profile + "compatibility.ini", "[Compatibility]\nLastVersion=115.6.0\n");
    const QByteArray browser = "[Browser Setup]\r\nNetscape_Installed=1\r\nNetscape_Version=115.6.0esr (Firefox)\r\n"
                               "Netscape_Config=1\r\nCount=1\r\nLocation-0="
                               + QFile::encodeName(profile) + "\r\n";
    const auto waitForStartupTimer = [&](CloaklyApp& app) {
        ASSERT_TRUE(startupCompleted(app));
        QTest::qWait(300);  // the first-run step runs on its own timer
    };
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\nAutoConfigViewed=1\r\nAutoSetBrowser=1\r\nActivateAfterRun=0\r\n"
             + browser);
    {
        // Heap-allocated so the test decides when it is destroyed, without the close action
        // running first.
        auto* app = new CloaklyApp(m_programDir, &prompts);
        app->start();
        waitForStartupTimer(*app);
        EXPECT_TRUE(readFile(profile + "prefs.js").contains("user_pref(\"network.proxy.type\", 1);\r\n"));
        EXPECT_TRUE(app->frame().findChild<QPushButton*>("btnEnableBrowserProxy")->isChecked());
        // Gone without its shutdown, as when the process is killed; only its
        // widgets are cleaned up here.
        app->life().ShuttingDown = false;
        delete app;
    }
    // The run that never shut down left prefs.js changed.
    EXPECT_NE(readFile(profile + "prefs.js"), prefs);

    // Auto-set is now off, so these runs configure nothing themselves; only the record left behind
    // can restore the file.
    writeCfg("[Program Setup]\r\nWizardViewed=1\r\nAutoConfigViewed=1\r\nAutoSetBrowser=0\r\nActivateAfterRun=0\r\n"
             + browser);
    // The first run restores prefs.js from the leftover record; the second shows that a run which
    // configured nothing leaves it as it is.
    for (int run = 0; run < 2; ++run) {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        waitForStartupTimer(app);
        app.frame().miClose->trigger();
        EXPECT_EQ(readFile(profile + "prefs.js"), prefs) << run;
    }
    // Once the file is restored, the record file is removed.
    EXPECT_FALSE(QFile::exists(m_programDir + "BrowserProxyRestore.Cfg"));
}

} // namespace
