/*
 * Tests the main window shell: command actions and page switching, the history list, the tray
 * favorites menu, the message checkboxes tied to the config store, and posted window messages.
 * Each test builds a TfrmMain, or a helper working on its parts. Widgets are reached through
 * public members, through findChild by object name, or through frame.action by name.
 */
#include "core/ConfigStore.h"
#include "core/ui/HistoryLog.h"
#include "core/ui/MessageSettings.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/TfrmMain.h"
#include "core/ui/TrayController.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

TEST(Shell, CommandsStartDisabledAndSwitchPages)
{
    TfrmMain frame;
    // Every startup command exists and starts disabled; each is enabled here so that the triggers
    // below take effect.
    for (const QString& name : TfrmMain::startupCommands()) {
        QObject* command = frame.findChild<QObject*>(name);
        ASSERT_NE(command, nullptr) << name.toStdString();
        EXPECT_FALSE(command->property("enabled").toBool()) << name.toStdString();
        frame.setCommandEnabled(name, true);
    }
    const struct {
        const char* command;
        const char* page;
        const char* setupPage;  // nullptr: not a setup page
        int node;               // -1: any
        const char* header;
        const char* pressed;
    } cases[] = {
        {"btnProxyDefine", "AnalyzerSheet", nullptr, -1, nullptr, "btnProxyDefine"},
        {"miProgramSetup", "SetupSheet", "ProgramSetupSheet", 0, "Program Settings...", "btnSetup"},
        {"miHtmlModifier", "SetupSheet", "ProgramSetupSheet", 5, "Html Source Modifier...", "btnSetup"},
        {"miHttpHeaderModifier", "SetupSheet", "ProgramSetupSheet", 6, "Http Headers Modifier...", "btnSetup"},
        {"miHistory", "LogSheet", nullptr, -1, nullptr, "btnSetup"},
        {"miIPDefine", "SetupSheet", "IPDefineSheet", -1, nullptr, "btnSetup"},
        {"miBrowserdetection", "SetupSheet", "DetectBrowserSheet", -1, nullptr, "btnSetup"},
        {"btnProxyMonitor", "MonitorSheet", nullptr, -1, nullptr, "btnProxyMonitor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Triggering a command shows its page and checks its toolbar button. Setup commands also
        // choose the setup page, and program-settings commands select the tree node whose page and
        // header must match kNodes.
        frame.action(c.command)->trigger();
        EXPECT_EQ(frame.currentPage(), c.page);
        EXPECT_TRUE(frame.action(c.pressed)->isChecked());
        if (c.setupPage) {
            EXPECT_EQ(frame.SetupMainPageControl->currentWidget()->objectName(), c.setupPage);
        }
        if (c.node >= 0) {
            EXPECT_EQ(frame.SetupSheetTree->currentNode(), c.node);
            EXPECT_EQ(frame.SetupSheetTree->ProgramSetupPageControl->currentWidget()->objectName(),
                      ProgramSetupSheet::kNodes[c.node].page);
            EXPECT_EQ(frame.SetupSheetTree->SetupHeaderLabel->text(), c.header);
        }
    }
}

TEST(Shell, HistoryLogKeepsOneRowPerClientAndHost)
{
    HistoryLog log;
    // Rows are keyed by client and host, with path and query ignored, so five entries give four
    // rows. A host-and-port entry is stored by host alone, as row 2 shows.
    log.AddHistoryEntry("127.0.0.1", "http://www.example.com/a");
    log.AddHistoryEntry("127.0.0.1", "http://www.example.com/b?x=1");
    log.AddHistoryEntry("10.0.0.2", "http://www.example.com/a");
    log.AddHistoryEntry("127.0.0.1", "secure.example.com:443");
    log.AddHistoryEntry("127.0.0.1", "http://other.example.org/");
    ASSERT_EQ(log.LogList->topLevelItemCount(), 4);
    EXPECT_EQ(log.LogList->topLevelItem(2)->text(1), "secure.example.com");
    EXPECT_FALSE(log.LogList->topLevelItem(0)->text(2).isEmpty());

    // Remove with nothing selected does nothing; with several, removes each.
    log.btnRemoveLogItem->click();
    EXPECT_EQ(log.LogList->topLevelItemCount(), 4);
    log.LogList->topLevelItem(0)->setSelected(true);
    log.LogList->topLevelItem(2)->setSelected(true);
    log.btnRemoveLogItem->click();
    // Removing rows 0 and 2 leaves the second client's row and the other-host row, in their
    // previous order.
    ASSERT_EQ(log.LogList->topLevelItemCount(), 2);
    EXPECT_EQ(log.LogList->topLevelItem(0)->text(0), "10.0.0.2");
    EXPECT_EQ(log.LogList->topLevelItem(1)->text(1), "other.example.org");
    log.btnSelectAll->click();
    log.btnRemoveLogItem->click();
    EXPECT_EQ(log.LogList->topLevelItemCount(), 0);
    log.AddHistoryEntry("127.0.0.1", "http://www.example.com/again");  // a removed pair comes back
    EXPECT_EQ(log.LogList->topLevelItemCount(), 1);
}

TEST(Shell, TrayFavoritesAreRebuiltEachTimeTheMenuOpens)
{
    TfrmMain frame;
    // The tray controller works on the frame's tray menu, so its items are found through
    // frame.action.
    TrayController tray(*frame.TrayMenu);
    // The second line has blank fields after the address and is still listed exactly as given.
    QStringList favourites = {"10.0.0.1:8080,a.example,Germany", "10.0.0.2:3128, , ",
                              "10.0.0.3:80,c.example,France"};
    // Favorites are read through this callback on each rebuild, so a change to the list shows only
    // after rebuildFavorites.
    tray.favoriteLines = [&] { return favourites; };
    QString chosen;
    tray.onFavoriteChosen = [&](const QString& line) { chosen = line; };
    EXPECT_EQ(tray.TrayIcon->toolTip(), "Press Right Button And Select Exit For The Exit!");

    auto texts = [&] {
        QStringList t;
        for (QAction* a : tray.favoritesMenu()->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    tray.rebuildFavorites();
    // The menu starts with Organize Favorites and a separator, then one action per line in order,
    // so index 3 is the second line.
    EXPECT_EQ(texts(), QStringList({"Organize Favorites", "-", favourites[0], favourites[1], favourites[2]}));
    tray.favoritesMenu()->actions().at(3)->trigger();
    EXPECT_EQ(chosen, favourites[1]);

    favourites.removeFirst();
    tray.rebuildFavorites();
    // One line fewer gives four entries: the old actions are replaced, not added to.
    EXPECT_EQ(texts().size(), 4);
    for (const char* item : {"miRun", "miBandWidthMonitor", "miFavorites", "miActivateProxy", "miDeActivateProxy",
                             "miInDirectConnection", "miDirectConnection", "miSetup", "miProgramSetup2",
                             "miIPDefine2", "miCheckUpgrade", "miAbout", "miClose"})
        EXPECT_NE(frame.action(item), nullptr) << item;
}

TEST(Shell, MessageSettingBoxesShowAndWriteTheInverseFlag)
{
    QTemporaryDir dir;
    ConfigStore store(dir.filePath("Program.Cfg"));
    // OffProxy is stored as don't-show, and the box shows the inverse. So cbShowDownSelected loads
    // unticked, while the close box, with no flag stored, loads ticked.
    SetDontShowAgain(store, "OffProxy", true);
    TfrmMain frame;
    MessageSettings settings(frame, store);
    settings.load();
    auto* down = frame.findChild<QCheckBox*>("cbShowDownSelected");
    auto* close = frame.findChild<QCheckBox*>("cbShowCloseMessage");
    EXPECT_FALSE(down->isChecked());
    EXPECT_TRUE(close->isChecked());
    close->click();  // unticked: the close question is no longer shown
    EXPECT_TRUE(DontShowAgain(store, "CloseAppWarning"));
    // Ticking the box clears the OffProxy flag.
    down->click();
    EXPECT_FALSE(DontShowAgain(store, "OffProxy"));
}

TEST(Shell, WindowMessagesRunTheirHandlerFromTheEventLoop)
{
    TfrmMain frame;
    int ran = 0;
    frame.setMessageHandler(TfrmMain::kRepeatAnalysisAllMessage, [&] { ++ran; });
    // postMessage only queues the message; the handler runs once the event loop is spun.
    frame.postMessage(TfrmMain::kRepeatAnalysisAllMessage);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 2000));
    // The first status panel reads Proxy OFF.
    EXPECT_EQ(frame.statusText(0), " Proxy OFF!");
}

} // namespace
