#include "app/CloaklyApp.h"
#include "app/WizardComposition.h"
#include "acquisition/ui/TfrmWizard.h"
#include "core/ConfigStore.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"

#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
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
        m_programDir = m_dir.path() + '/';
        writeFile(m_programDir + "Program.Cfg", "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(freeLoopbackPort()) +
                                                     "\r\n[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\n"
                                                     "[Messages Setup]\r\nDetectBrowser=1\r\n");
        writeFile(m_programDir + "ProxyList.Cfg", "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
    }
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    // Runs the program, opens the wizard and hands it to act.
    void withWizard(const std::function<void(TfrmWizard&, CloaklyApp&)>& act)
    {
        CloaklyApp app(m_programDir, &prompts);
        app.start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app.frame().findChild<QAction*>("btnProxyMonitor")->isEnabled(); }, 5000));
        prompts.expectDialog("TfrmWizard", [&](QDialog& d) {
            act(static_cast<TfrmWizard&>(d), app);
            return int(ModalResult::Cancel);
        });
        app.frame().action("btnWizard")->trigger();
        EXPECT_EQ(app.wizard().wizard(), nullptr);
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
        const Step steps[] = {
            {nullptr, true, "LoadTypePage"},           {nullptr, true, "InputPage"},
            {nullptr, false, "LoadTypePage"},          {"cbAddManual", true, "LoadPage"},
            {nullptr, false, "LoadTypePage"},          {"cbExtractFromURL", true, "InputPage"},
            {nullptr, false, "LoadTypePage"},          {nullptr, false, "StartPage"},
            {"cbCleanMyTracks", true, "CleanPage"},    {nullptr, true, "CleanConfirmPage"},
            {nullptr, false, "CleanConfirmPage"},      {nullptr, true, "CleanPage"},  // "No! Do not" goes back
        };
        for (const Step& s : steps) {
            if (s.choose)
                w.findChild<QRadioButton*>(s.choose)->setChecked(true);
            (s.next ? w.btnNext : w.btnBack)->click();
            EXPECT_EQ(w.currentPage(), s.page) << s.page;
            EXPECT_EQ(w.btnBack->isEnabled(), QByteArray(s.page) != "StartPage") << s.page;
        }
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
        EXPECT_FALSE(w.btnNext->isEnabled());
        // The main window's clipboard command fills the wizard's list, not the main one.
        QApplication::clipboard()->setText("127.0.0.5:8080\n127.0.0.6:3128\n");
        w.AddProxyMenu->findChild<QAction*>("miLoadFromClipboard")->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.LoadProxyList->topLevelItemCount() == 2; }, 5000));
        EXPECT_TRUE(w.btnNext->isEnabled());
        EXPECT_EQ(app.proxyList().rowCount(), 1);
        w.LoadProxyList->selectAll();
        prompts.expectConfirm("Do you want to remove selected proxies?", true);
        w.btnRemoveProxy->click();
        EXPECT_EQ(w.LoadProxyList->topLevelItemCount(), 0);
        EXPECT_FALSE(w.btnNext->isEnabled());

        w.btnBack->click();
        w.textDropped("127.0.0.7:80");  // a drop goes to "LoadPage"
        EXPECT_EQ(w.currentPage(), "LoadPage");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.LoadProxyList->topLevelItemCount() == 1; }, 5000));
        EXPECT_TRUE(w.btnNext->isEnabled());
    });
    EXPECT_EQ(readFile(m_programDir + "ProxyList.Cfg"), "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");
}

// The clean path: the wizard's choice reaches the main tree, the clear asks
// nothing, and the finish page says so; the options are kept on close.
TEST_F(WizardTest, TheCleanPathClearsWhatTheWizardSelects)
{
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    writeFile(trash + "/files/old.txt", "old");
    withWizard([&](TfrmWizard& w, CloaklyApp& app) {
        EXPECT_EQ(w.PrivacyExecuteTree->topLevelItem(0)->checkState(0), Qt::Checked);  // all ticked at first
        w.cbCleanMyTracks->setChecked(true);
        w.btnNext->click();
        EXPECT_EQ(app.frame().currentPage(), "PrivacySheet");
        for (int g = 0; g < w.PrivacyExecuteTree->topLevelItemCount(); ++g)
            w.PrivacyExecuteTree->topLevelItem(g)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(w.btnNext->isEnabled());
        w.PrivacyExecuteTree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);  // Recycle Bin
        EXPECT_TRUE(w.btnNext->isEnabled());
        auto* main = app.frame().findChild<QTreeWidget*>("PrivacyExecuteTree");
        EXPECT_EQ(main->topLevelItem(0)->child(1)->checkState(0), Qt::Checked);
        EXPECT_EQ(main->topLevelItem(0)->child(0)->checkState(0), Qt::Unchecked);
        w.btnNext->click();
        w.cbClean->setChecked(true);
        w.cbRemoveTransparentProxies->setChecked(true);
        w.btnNext->click();
        EXPECT_EQ(w.currentPage(), "CleanFinishPage");
        EXPECT_EQ(w.CleanResultLabel->text(), " Track Clean Up  Completed Succesfully!");
        EXPECT_EQ(w.btnNext->text(), "Finish");
        EXPECT_FALSE(w.btnClose->isEnabled());
        EXPECT_FALSE(QFile::exists(trash + "/files/old.txt"));
        w.btnNext->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_EQ(ConfigStore(m_programDir + "Program.Cfg").readText("Wizard", "cbRemoveTransparentProxies", {}), "1");
}
