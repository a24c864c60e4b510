/*
 * Drives the proxy wizard end to end through a real CloaklyApp started over a temporary program
 * folder. It checks page flow, the candidate list, the track-clean path and the analysis chain.
 * The fixture writes Program.Cfg and a one-record ProxyList.Cfg. withWizard then starts the app,
 * waits for start-up, opens the wizard from the main window and runs the test body inside the
 * scripted modal dialog. ScriptedPrompts answers the program's message boxes and dialogs: each
 * test queues the prompts it expects before the action that raises them, and TearDown fails on any
 * left unconsumed. WizardChainRun adds a loopback judge, a farm of local proxies with fixed
 * behaviours and environment variables, so the analysis runs over real sockets.
 */
#include "app/CloaklyApp.h"
#include "app/WizardComposition.h"
#include "acquisition/ui/TfrmWizard.h"
#include "core/ConfigStore.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/ProgramLife.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_server/RelayPolicy.h"

#include "support/LoopbackJudge.h"
#include "support/ProxyFarm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::freeLoopbackPort;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

namespace {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters because every config path below is built by plain
        // concatenation, as in m_programDir + "Program.Cfg".
        m_programDir = m_dir.path() + '/';
        // The proxy port is taken from freeLoopbackPort so the program's listener can bind on this
        // machine without picking a port already in use.
        writeFile(m_programDir + "Program.Cfg", "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(freeLoopbackPort()) +
                                                     "\r\n[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\n"
                                                     "[Messages Setup]\r\nDetectBrowser=1\r\n");
        writeFile(m_programDir + "ProxyList.Cfg", "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
    }
    // A prompt that was queued but never raised fails the test; the message lists every prompt
    // actually seen, joined with " | ", to show where the script diverged.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    // Runs the program, opens the wizard and hands it to act.
    void withWizard(const std::function<void(TfrmWizard&, CloaklyApp&)>& act)
    {
        // The app lives only for this call, so checks made after withWizard returns see what the
        // program left on disk after its own shutdown.
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        // An enabled btnProxyMonitor action is taken as the sign that start-up has finished; the
        // wait gives up after 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app.frame().findChild<QAction*>("btnProxyMonitor")->isEnabled(); }, 5000));
        // The handler must be queued before the trigger below, because the wizard runs modally
        // inside trigger() and this handler is where the test body runs; it always closes with
        // Cancel as the modal result.
        prompts.expectDialog("TfrmWizard", [&](QDialog& d) {
            act(static_cast<TfrmWizard&>(d), app);
            return int(ModalResult::Cancel);
        });
        app.frame().action("btnWizard")->trigger();
        // Once the modal call returns, the wizard composition is expected to have dropped its
        // pointer to the dialog.
        EXPECT_EQ(app.wizard().wizard(), nullptr);
        // Closing through miClose runs the program's normal shutdown inside the test, which is
        // what writes the files the tests read afterwards.
        app.frame().miClose->trigger();
    }

    QTemporaryDir m_dir;
    QString m_programDir;
    ScriptedPrompts prompts;
};

} // namespace

// The page transitions of both paths, Back included, and the buttons on each.
TEST_F(WizardTest, NextAndBackWalkThePages)
{
    withWizard([](TfrmWizard& w, CloaklyApp&) {
        EXPECT_EQ(w.currentPage(), "StartPage");
        EXPECT_FALSE(w.btnBack->isEnabled());
        struct Step {
            const char* choose;  // radio button to tick first, or nullptr
            bool next;           // Next, else Back
            const char* page;    // the page reached
        };
        // With no radio ticked, Next takes the default path: StartPage, then LoadTypePage, then
        // InputPage. Ticking cbAddManual leads to LoadPage instead, and cbCleanMyTracks leads from
        // StartPage to CleanPage. On CleanConfirmPage the two buttons do not act as a plain Back
        // and Next: Back stays on the page and Next returns to CleanPage.
        const Step steps[] = {
            {nullptr, true, "LoadTypePage"},           {nullptr, true, "InputPage"},
            {nullptr, false, "LoadTypePage"},          {"cbAddManual", true, "LoadPage"},
            {nullptr, false, "LoadTypePage"},          {"cbExtractFromURL", true, "InputPage"},
            {nullptr, false, "LoadTypePage"},          {nullptr, false, "StartPage"},
            {"cbCleanMyTracks", true, "CleanPage"},    {nullptr, true, "CleanConfirmPage"},
            {nullptr, false, "CleanConfirmPage"},      {nullptr, true, "CleanPage"},  // "No! Do not" goes back
        };
        // The radio is ticked before the click, because the choice decides which page the click
        // reaches.
        for (const Step& s : steps) {
            if (s.choose)
                w.findChild<QRadioButton*>(s.choose)->setChecked(true);
            (s.next ? w.btnNext : w.btnBack)->click();
            EXPECT_EQ(w.currentPage(), s.page) << s.page;
            // Back is expected to be enabled on every page except StartPage, and this is checked
            // after each step.
            EXPECT_EQ(w.btnBack->isEnabled(), QByteArray(s.page) != "StartPage") << s.page;
        }
        // The last input path visited was cbExtractFromURL, so the input page shows its custom-URL
        // heading with an empty edit.
        EXPECT_EQ(w.InputEdit->currentText(), "");
        EXPECT_EQ(w.InputHeaderLabel->text(), "Extract from Custom URL!");
    });
}

// Next on "LoadPage" follows the candidate list: added, removed, dropped.
TEST_F(WizardTest, NextOnTheLoadPageFollowsTheCandidates)
{
    withWizard([this](TfrmWizard& w, CloaklyApp& app) {
        w.btnNext->click();
        w.cbAddManual->setChecked(true);
        w.btnNext->click();
        ASSERT_EQ(w.currentPage(), "LoadPage");
        // An empty candidate list leaves Next disabled; it becomes enabled only once at least one
        // candidate is loaded.
        EXPECT_FALSE(w.btnNext->isEnabled());
        // The main window's clipboard command fills the wizard's list, not the main one.
        QApplication::clipboard()->setText("127.0.0.5:8080\n127.0.0.6:3128\n");
        w.AddProxyMenu->findChild<QAction*>("miLoadFromClipboard")->trigger();
        // Loading from the clipboard completes asynchronously, so the test polls for up to 5
        // seconds until both lines appear as items.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.LoadProxyList->topLevelItemCount() == 2; }, 5000));
        EXPECT_TRUE(w.btnNext->isEnabled());
        EXPECT_EQ(app.proxyList().rowCount(), 1);
        w.LoadProxyList->selectAll();
        // The confirmation is queued before the click that raises it; answering true lets the
        // removal go ahead, emptying the list and disabling Next again.
        prompts.expectConfirm("Do you want to remove selected proxies?", true);
        w.btnRemoveProxy->click();
        EXPECT_EQ(w.LoadProxyList->topLevelItemCount(), 0);
        EXPECT_FALSE(w.btnNext->isEnabled());

        // Back moves to LoadTypePage, and the dropped text then moves the wizard forward to
        // LoadPage on its own.
        w.btnBack->click();
        w.textDropped("127.0.0.7:80");  // a drop goes to "LoadPage"
        EXPECT_EQ(w.currentPage(), "LoadPage");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.LoadProxyList->topLevelItemCount() == 1; }, 5000));
        EXPECT_TRUE(w.btnNext->isEnabled());
    });
    // The wizard was cancelled, so its candidates never reach the saved list, and the file keeps
    // the bytes written in SetUp.
    EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg"), "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
}

// The clean path: the wizard's choice reaches the main tree, the clear asks
// nothing, and the finish page says so; the options are kept on close.
TEST_F(WizardTest, TheCleanPathClearsWhatTheWizardSelects)
{
    // This folder lies under the real home directory; the Recycle Bin item is expected to empty
    // it, so a file placed there shows whether the clean actually ran.
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    writeFile(trash + "/files/old.txt", "old");
    withWizard([&](TfrmWizard& w, CloaklyApp& app) {
        EXPECT_EQ(w.PrivacyExecuteTree->topLevelItem(0)->checkState(0), Qt::Checked);  // all ticked at first
        w.cbCleanMyTracks->setChecked(true);
        w.btnNext->click();
        // Choosing the clean path switches the main window to its PrivacySheet page, whose tree
        // the wizard's selection is mirrored into.
        EXPECT_EQ(app.frame().currentPage(), "PrivacySheet");
        // Unticking every group leaves nothing to clean, so Next is expected to be disabled.
        for (int g = 0; g < w.PrivacyExecuteTree->topLevelItemCount(); ++g)
            w.PrivacyExecuteTree->topLevelItem(g)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(w.btnNext->isEnabled());
        w.PrivacyExecuteTree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);  // Recycle Bin
        EXPECT_TRUE(w.btnNext->isEnabled());
        // The main window's tree must mirror the wizard's: child 1 of group 0 ticked and child 0
        // unticked.
        auto* main = app.frame().findChild<QTreeWidget*>("PrivacyExecuteTree");
        EXPECT_EQ(main->topLevelItem(0)->child(1)->checkState(0), Qt::Checked);
        EXPECT_EQ(main->topLevelItem(0)->child(0)->checkState(0), Qt::Unchecked);
        w.btnNext->click();
        // Both options are ticked on the confirm page; cbRemoveTransparentProxies is checked again
        // after close to show that the options are persisted.
        w.cbClean->setChecked(true);
        w.cbRemoveTransparentProxies->setChecked(true);
        w.btnNext->click();
        EXPECT_EQ(w.currentPage(), "CleanFinishPage");
        EXPECT_EQ(w.CleanResultLabel->text(), " Track Clean Up  Completed Succesfully!");
        EXPECT_EQ(w.btnNext->text(), "Finish");
        // On the finish page only Finish is live; no confirm was queued, so the clear is expected
        // to run without asking.
        EXPECT_FALSE(w.btnClose->isEnabled());
        EXPECT_FALSE(QFile::exists(trash + "/files/old.txt"));
        w.btnNext->click();
        EXPECT_FALSE(w.isVisible());
    });
    // The wizard's options are stored under the "Wizard" section as "1" for a ticked box.
    EXPECT_EQ(ConfigStore(m_programDir + "Program.Cfg").readText("Wizard", "cbRemoveTransparentProxies", {}), "1");
}

namespace {

using Behaviour = cloakly::test::ProxyFarm::Behaviour;

// The chain over real loopback proxies: the active IP from a loopback judge,
// the analysis over the program's own judge on loopback.
class WizardChainRun : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        // Both variables must be set before the app starts in withWizard, since they point the
        // program at the loopback judge and its own local judge.
        qputenv("CLOAKLY_JUDGE_URL", judge.url().toLatin1());
        qputenv("CLOAKLY_LOCAL_JUDGE", "127.0.0.1:0");
        // Program.Cfg is rewritten over the base fixture's file. The rewrite adds a 3-second
        // ProxyTimeout, the running program's version, UseLocalServer, and SSL and tunnelling test
        // pages aimed at the farm's target ports.
        writeFile(m_programDir + "Program.Cfg",
                  "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(freeLoopbackPort()) +
                      "\r\nProxyTimeout=3\r\n[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\n"
                      "ProgramVersion=" + ProgramLife::versionText().toLatin1() +
                      "\r\nUseLocalServer=1\r\nSSLTestPage=127.0.0.1:" + QByteArray::number(farm.sslTargetPort()) +
                      "\r\nTunnelingTestPage=127.0.0.1:" + QByteArray::number(farm.tunnelTargetPort()) +
                      "\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
        // The order fixes the hostPorts index of each proxy: 0 ConnectRefused, 1 ForwardedForLast,
        // 2 Anonymous, 3 Refused. The chosen-proxy test expects index 2.
        for (Behaviour b : {Behaviour::ConnectRefused, Behaviour::ForwardedForLast, Behaviour::Anonymous,
                            Behaviour::Refused}) {
            const auto e = farm.add(b);
            // Without a fresh address per proxy, candidates sharing one address would collapse
            // into one item, and the wait for four items in startChain would fail.
            farm.useNextAddress();  // the wizard keeps one proxy per address
            // candidates is the newline-separated clipboard text, and hostPorts holds the same
            // "address:port" entries for assertions.
            candidates += e.address + ':' + QString::number(e.port) + '\n';
            hostPorts << e.address + ':' + QString::number(e.port);
        }
    }
    void TearDown() override
    {
        // The variables are removed before the base TearDown so that later tests in the same
        // process do not inherit them.
        qunsetenv("CLOAKLY_JUDGE_URL");
        qunsetenv("CLOAKLY_LOCAL_JUDGE");
        WizardTest::TearDown();
    }
    // From the start page to the running chain, the candidates pasted in.
    void startChain(TfrmWizard& w)
    {
        w.btnNext->click();
        w.cbAddManual->setChecked(true);
        w.btnNext->click();
        QApplication::clipboard()->setText(candidates);
        w.AddProxyMenu->findChild<QAction*>("miLoadFromClipboard")->trigger();
        // All four candidates must load before Next, or the analysis would run over a partial
        // list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.LoadProxyList->topLevelItemCount() == 4; }, 5000));
        w.btnNext->click();
        ASSERT_EQ(w.currentPage(), "AnalyzeOptionsPage");
        w.btnNext->click();
        // While the chain runs, Close is expected to be disabled.
        EXPECT_FALSE(w.btnClose->isEnabled());
    }
    // Each line of the result display becomes one list entry, so whole-result comparisons and
    // value(i) lookups work line by line.
    QStringList results(TfrmWizard& w) { return w.WizardResultDisplay->toPlainText().split('\n'); }

    // judge and farm are members built before SetUp runs, so their URL and ports are already known
    // when Program.Cfg is written.
    cloakly::test::LoopbackJudge judge;
    cloakly::test::ProxyFarm farm;
    QString candidates;
    QStringList hostPorts;
};

} // namespace

// The anonymous proxy with the most features is chosen and put to use; the
// new list is what the program keeps.
TEST_F(WizardChainRun, PicksTheAnonymousProxyWithTheMostFeatures)
{
    withWizard([&](TfrmWizard& w, CloaklyApp& app) {
        // The wizard warns that it replaces the current list; answering true lets it go on.
        prompts.expectConfirm("This wizard will delete all proxy in your proxy list", true);
        // The special message is expected to show only btnNo, labelled Close; it is answered with
        // No.
        prompts.expectDialog("TfrmSpecialMessage", [](QDialog& d) {
            EXPECT_FALSE(d.findChild<QPushButton*>("btnYes")->isVisibleTo(&d));
            EXPECT_EQ(d.findChild<QPushButton*>("btnNo")->text(), "Close");
            return int(ModalResult::No);
        });
        startChain(w);
        // The whole analysis over real sockets is allowed up to 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.currentPage() == "FinishPage"; }, 30000));
        // Of the four, the proxy with the Anonymous behaviour (hostPorts[2]) is expected to win.
        EXPECT_EQ(results(w), (QStringList{"Analyzer Wizard Completed!",
                                           hostPorts[2] + " is selected for your internet connections!",
                                           "This proxy is ANONYMOUS!", "You will be INVISIBLE when you are surfing!"}));
        EXPECT_EQ(w.ActiveIPDisplay->text(), " Your IP : 127.0.0.1");
        EXPECT_EQ(w.LoadedProxyDisplay->text(), " Loaded Proxy : 4");
        EXPECT_EQ(w.AnonymousProxyDisplay->text(), " Anonymous Proxy : 2");
        EXPECT_EQ(w.TransparentProxyDisplay->text(), " Transparent Proxy : 1");
        EXPECT_EQ(w.findChild<QLabel*>("AnalyzeProxyLabel")->text(), "Analyzing Proxy List! (Done!)");
        // The chosen proxy becomes the relay's next hop and the direct connection is turned off.
        EXPECT_EQ(app.relay().ActiveNextHop, hostPorts[2]);
        EXPECT_FALSE(app.relay().DirectConnection);
        EXPECT_EQ(app.proxyList().rowCount(), 3);  // the down one removed
        EXPECT_EQ(app.proxyList().record(0).Address + ':' + app.proxyList().record(0).Port, hostPorts[2]);
        EXPECT_EQ(w.btnNext->text(), "Finish");
        w.btnNext->click();
    });
    const QByteArray saved = readFile(m_programDir + "ProxyList.Cfg");
    EXPECT_FALSE(saved.contains("10.0.0.9"));
    EXPECT_TRUE(saved.contains(hostPorts[2].section(':', 0, 0).toLatin1()));
}

// Cancel while the analysis runs, or the close box: the old list is back,
// the connection as it was, and the program goes on.
TEST_F(WizardChainRun, CancelOrCloseDuringTheChainKeepsTheOldList)
{
    // The same scenario runs twice, once through btnCancel and once through closing the window.
    for (const bool closeBox : {false, true}) {
        withWizard([&](TfrmWizard& w, CloaklyApp& app) {
            prompts.expectConfirm("This wizard will delete all proxy in your proxy list", true);
            // A timer polling every 5 ms acts once AnalyzeProxyLabel turns bold, which is taken as
            // the sign that the analysis step has begun, so the cancel lands mid-chain.
            QTimer canceller;
            canceller.callOnTimeout([&] {
                if (w.findChild<QLabel*>("AnalyzeProxyLabel")->font().bold()) {
                    canceller.stop();
                    if (closeBox)
                        w.close();
                    else
                        w.btnCancel->click();
                }
            });
            canceller.start(5);
            // The timer is started first; it only fires while startChain and the waits spin the
            // event loop.
            startChain(w);
            if (closeBox) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return w.currentPage() == "FinishPage"; }, 30000));
                EXPECT_EQ(results(w).value(0), "Analyzer Wizard Cancelled!");
                EXPECT_EQ(results(w).value(1), "Direct connection selected!");
                EXPECT_TRUE(w.btnClose->isEnabled());
                EXPECT_FALSE(w.btnNext->isEnabled());
            }
            // In both variants the old single record is back and the relay is on a direct
            // connection.
            EXPECT_EQ(app.proxyList().rowCount(), 1);
            EXPECT_EQ(app.proxyList().record(0).Address, "10.0.0.9");
            EXPECT_TRUE(app.relay().DirectConnection);
        });
        // Streaming closeBox into the failure message shows which variant failed.
        EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg"), "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n")
            << closeBox;
    }
}

// The program ends (tray "Exit", SIGTERM) while the chain runs: the chain is
// cancelled, the wizard closes with its settings written, the old list is saved.
TEST_F(WizardChainRun, ShutdownDuringTheChainClosesTheWizardFirst)
{
    withWizard([&](TfrmWizard& w, CloaklyApp& app) {
        prompts.expectConfirm("This wizard will delete all proxy in your proxy list", true);
        // The box is unticked so the "0" read after shutdown proves the wizard's settings were
        // written on the forced close.
        w.cbRemoveDownProxies->setChecked(false);
        QTimer ender;
        ender.callOnTimeout([&] {
            if (w.findChild<QLabel*>("AnalyzeProxyLabel")->font().bold()) {
                ender.stop();
                // miCloseClick runs the program's shutdown path while the chain is still running.
                app.life().miCloseClick();
            }
        });
        ender.start(5);
        startChain(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
    });
    // The old list is saved unchanged, because the cancelled chain's list never replaced it.
    EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg"), "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
    EXPECT_EQ(ConfigStore(m_programDir + "Program.Cfg").readText("Wizard", "cbRemoveDownProxies", {}), "0");
}
