/*
 * Integration tests that build the main window, the program's life and the update integration
 * together, as the application does, against a loopback updates server. The tests then drive
 * start-up, the version commands and the installer handover through scripted prompts. SetUp points
 * the updates URL and the config home at the test's server and temporary directory. compose writes
 * Program.Cfg and wires the integration's callbacks to the life and to a recorded list of opened
 * URLs. Each test queues the dialogs and confirmations it expects, and TearDown checks that all of
 * them were consumed.
 */
#include "core/ConfigStore.h"
#include "core/Settings.h"
#include "core/ui/LifeHooks.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/TfrmMain.h"
#include "update/StartupVersionCheck.h"
#include "update/ui/TfrmUpgrade.h"
#include "update/ui/UpdateIntegration.h"

#include "support/OriginServer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;
using cloakly::test::writeFile;

namespace {

const QString kRunning = "2.0.1.10";
const QByteArray kLastVersionPath = "/updates/ck_lastversion.txt";
const QByteArray kHistoryPath = "/updates/ck_versionhistory.txt";
const QString kNotice = "New version 2.0.2.0 released! Do you want view it?";
const QString kNewVersionStatus = "New Version 2.0.2.0 Available For Download!";
// Keeps the first-run questions quiet unless a test wants them.
const QByteArray kQuietStart = "[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n";

QByteArray answer(const QByteArray& body, const QByteArray& status = "200 OK")
{
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The main window with the program's life and the update check composed into
// it as the application does, against a loopback updates server.
class UpdateIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves the previous value so TearDown can restore it, or unset it if it was empty.
        m_updatesUrl = qgetenv("CLOAKLY_UPDATES_URL");
        qputenv("CLOAKLY_UPDATES_URL", "http://" + origin.hostPort() + "/updates");
        // Keeps any per-user configuration writes inside the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        // These are the default replies; a test may override them before it triggers a request.
        origin.setReply(kLastVersionPath, {{answer("2.0.2.0\r\n")}});
        origin.setReply(kHistoryPath, {{answer("2.0.2.0\r\ncloakly_2.0.2.0_amd64.deb\r\nWhat is new")}});
    }
    void TearDown() override
    {
        if (m_updatesUrl.isEmpty())
            qunsetenv("CLOAKLY_UPDATES_URL");
        else
            qputenv("CLOAKLY_UPDATES_URL", m_updatesUrl);
        // If any expected prompt was left unanswered, this lists every prompt that was shown.
        EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString();
    }

    void compose(const QByteArray& cfg)
    {
        writeFile(cfgPath(), cfg);
        LifeHooks hooks;
        // The callbacks use life, which is only assigned below. UpdateIntegration must be built
        // first because it fills hooks, which are then moved into ProgramLife.
        update = std::make_unique<UpdateIntegration>(
            UpdateIntegration::Parts{frame, prompts, kRunning, [this] { life->miCloseClick(); },
                                     [this](const QUrl& url) {
                                         // Records the URL instead of opening it, and reports
                                         // success.
                                         opened << url;
                                         return true;
                                     },
                                     m_dir.filePath("Downloads"),
                                     [this] { return life->startupTimer().isActive(); }},
            hooks);
        life = new ProgramLife(frame, programDir(), prompts, settings, std::move(hooks));
    }
    bool startUp()
    {
        life->start();
        // The version command becomes enabled at the completion step; this waits up to 5 seconds
        // for it.
        return QTest::qWaitFor([&] { return frame.action("miCheckVersion")->isEnabled(); }, 5000);
    }
    QString programDir() const { return m_dir.path() + '/'; }
    QString cfgPath() const { return programDir() + "Program.Cfg"; }
    int requestsFor(const QByteArray& target) const
    {
        int n = 0;
        for (const QByteArray& r : origin.requests())
            n += r.startsWith(QByteArray("GET " + target + " "));
        return n;
    }
    // Lets queued calls and a notice's next look run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QByteArray m_updatesUrl;
    QTemporaryDir m_dir;
    OriginServer origin;
    ScriptedPrompts prompts;
    TfrmMain frame;
    Settings settings;
    ProgramLife* life = nullptr;  // owned by the frame
    std::unique_ptr<UpdateIntegration> update;
    QList<QUrl> opened;
};

} // namespace

// The check starts during activation, but its notice waits for the completion
// step and the first-run questions; Yes opens the window, which checks at once.
TEST_F(UpdateIntegrationTest, TheStartupNoticeComesAfterTheFirstRunQuestions)
{
    compose("[Program Setup]\r\nWizardViewed=1\r\n");
    // DetectBrowser is unset here, so the first-run question is asked; it is answered No.
    prompts.expectDialog("TfrmSpecialMessage", [](QDialog&) { return int(ModalResult::No); });
    prompts.expectConfirm(kNotice, true);
    prompts.expectDialog("TfrmUpgrade", [this](QDialog& d) {
        auto& w = static_cast<TfrmUpgrade&>(d);
        // The window checks as soon as it opens, so the status line should show the new version
        // without a click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusDisplay->text() == kNewVersionStatus; }, 5000));
        return int(ModalResult::Cancel);
    });
    ASSERT_TRUE(startUp());
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 10000));
    EXPECT_EQ(prompts.seen(), QStringList({"TfrmSpecialMessage", kNotice, "TfrmUpgrade"}));
    // Only the start-up check fetches the last-version document; the window's own check uses the
    // history document.
    EXPECT_EQ(requestsFor(kLastVersionPath), 1);
    EXPECT_EQ(update->upgradeWindow(), nullptr);  // released after it closed
}

// A version document that arrives under the splash waits for the completion
// step, which enables the commands.
TEST_F(UpdateIntegrationTest, TheNoticeWaitsForTheCompletionStep)
{
    LifeHooks hooks;
    // This integration has no ProgramLife and no callbacks; calling the hook directly starts the
    // check.
    UpdateIntegration bare(UpdateIntegration::Parts{frame, prompts, kRunning, {}}, hooks);
    hooks.startVersionCheck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bare.startupCheck().running(); }, 5000));
    settle();
    // The document has arrived, but no notice is shown while the commands are still disabled.
    EXPECT_TRUE(prompts.seen().isEmpty());

    prompts.expectConfirm(kNotice, false);
    // Enabling the command releases the pending notice, which is declined here.
    frame.setCommandEnabled("miCheckVersion", true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed(); }, 5000));
}

// Unticked: nothing is sent at start-up, and the menu still works.
TEST_F(UpdateIntegrationTest, TheUntickedOptionSendsNothing)
{
    compose(kQuietStart + "[Proxy Setup]\r\nCheckNewVersion=0\r\n");
    ASSERT_TRUE(startUp());
    // Waits until the start-up timer is done, when a ticked option would already have sent its
    // request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !life->startupTimer().isActive(); }, 5000));
    settle();
    EXPECT_TRUE(origin.requests().isEmpty());

    prompts.expectDialog("TfrmUpgrade", [](QDialog& d) {
        auto& w = static_cast<TfrmUpgrade&>(d);
        w.btnCheck->click();
        EXPECT_EQ(w.StatusDisplay->text(), kNewVersionStatus);
        return int(ModalResult::Cancel);
    });
    frame.action("miCheckVersion")->trigger();
    // The menu check asks only for the history document.
    EXPECT_EQ(requestsFor(kHistoryPath), 1);
    EXPECT_EQ(requestsFor(kLastVersionPath), 0);
}

TEST_F(UpdateIntegrationTest, NoNoticeWhileTheUpgradeWindowIsOpen)
{
    compose(kQuietStart + "[Proxy Setup]\r\nCheckNewVersion=0\r\n");
    ASSERT_TRUE(startUp());
    prompts.expectDialog("TfrmUpgrade", [this](QDialog&) {
        // The check runs while the window is open; its request is counted below, but no notice may
        // follow it.
        update->startVersionCheck();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !update->startupCheck().running(); }, 5000));
        settle();
        return int(ModalResult::Cancel);
    });
    frame.action("miCheckUpgrade")->trigger();  // the tray's entry
    settle();
    EXPECT_EQ(requestsFor(kLastVersionPath), 1);
    EXPECT_EQ(prompts.seen(), QStringList{"TfrmUpgrade"});
}

// After the handover the program ends through its shutdown sequence: the
// settings are written, the window is gone first.
TEST_F(UpdateIntegrationTest, HandingOverTheInstallerSavesTheSettings)
{
    // A 5000-byte installer, so the saved file can be compared byte for byte.
    const QByteArray installer(5000, 'i');
    origin.setReply("/updates/cloakly_2.0.2.0_amd64.deb", {{answer(installer)}});
    compose("[Program Setup]\r\nWizardViewed=1\r\nStayOnTop=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n"
            "[Proxy Setup]\r\nCheckNewVersion=0\r\n");
    ASSERT_TRUE(startUp());
    // With the file removed, any Program.Cfg found later can only have been written by the
    // shutdown.
    ASSERT_TRUE(QFile::remove(cfgPath()));  // what comes back is the shutdown's

    prompts.expectDialog("TfrmUpgrade", [](QDialog& d) {
        auto& w = static_cast<TfrmUpgrade&>(d);
        w.btnCheck->click();
        w.btnDownload->click();
        // The download closes the window itself, so its own result is passed on.
        return d.result();
    });
    prompts.expectConfirm("New version download completed! Do you want to install new version now?", true);
    frame.action("miCheckVersion")->trigger();

    const QString path = QDir(m_dir.filePath("Downloads")).filePath("cloakly_2.0.2.0_amd64.deb");
    // The opener was called exactly once, with the downloaded file's local URL.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(readFile(path), installer);
    EXPECT_TRUE(life->ShuttingDown);
    EXPECT_TRUE(life->closed());
    const ConfigStore store(cfgPath());
    // The StayOnTop=1 read at start-up is written back by the shutdown.
    EXPECT_TRUE(store.readBool("Program Setup", "StayOnTop", false));
    EXPECT_EQ(store.readText("Proxy Setup", "CheckNewVersion", {}), "0");
}

// SIGTERM or tray "Exit" during a check: the GET stops without a box, the
// window closes, and the shutdown sequence runs.
TEST_F(UpdateIntegrationTest, AShutdownDuringACheckEndsCleanly)
{
    // A reply that never answers keeps the GET outstanding.
    origin.setReply(kHistoryPath, {{}, 0, false});  // never answers
    compose(kQuietStart + "[Proxy Setup]\r\nCheckNewVersion=0\r\n");
    ASSERT_TRUE(startUp());
    QTimer poll;
    // Polls every 5 ms until the request reaches the server, then closes the program while the GET
    // is still pending.
    QObject::connect(&poll, &QTimer::timeout, &frame, [&] {
        if (!origin.requests().isEmpty()) {
            poll.stop();
            life->miCloseClick();
        }
    });
    prompts.expectDialog("TfrmUpgrade", [&](QDialog& d) {
        poll.start(5);
        static_cast<TfrmUpgrade&>(d).btnCheck->click();
        // The click is expected to return only after the close, with the window already hidden.
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    frame.action("miCheckVersion")->trigger();
    EXPECT_TRUE(life->closed());
    // The shutdown rewrote the configuration.
    EXPECT_TRUE(QFile::exists(cfgPath()));
    // The window is released once it has closed.
    EXPECT_EQ(update->upgradeWindow(), nullptr);
}
