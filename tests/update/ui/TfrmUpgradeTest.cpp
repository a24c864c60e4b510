/*
 * Drives the TfrmUpgrade window end to end against a local OriginServer. Check fetches
 * ck_versionhistory.txt; Download fetches the named installer and its ".sha256", then asks whether
 * to install. Message boxes go through ScriptedPrompts: each expected box is queued beforehand,
 * and TearDown checks that all were used. The installer is handed on through an injected opener
 * that records the URL and returns openerTakesIt, which decides whether the window asks the
 * program to end. Other tests cover layout, failed downloads, closing during a check or a
 * download, and shutdown.
 */
#include "net/HttpClient.h"
#include "update/ui/TfrmUpgrade.h"

#include "support/OriginServer.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::OriginServer;
using cloakly::test::readFile;
using cloakly::test::ScriptedPrompts;

namespace {

const QByteArray kHistoryPath = "/updates/ck_versionhistory.txt";
const QString kInstaller = "cloakly_2.0.2.0_amd64.deb";
const QByteArray kInstallerPath = "/updates/cloakly_2.0.2.0_amd64.deb";
const QString kInstallQuestion = "New version download completed! Do you want to install new version now?";

QByteArray answer(const QByteArray& body, const QByteArray& status = "200 OK")
{
    // Same reply builder as in the download tests: an HTTP/1.0 status line, an exact
    // Content-Length, then the body.
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray installerBytes()
{
    // 204900 bytes, not a multiple of 1024, so the progress maximum has to round up: (204900 +
    // 1023) / 1024 = 201.
    QByteArray bytes(200 * 1024 + 100, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 % 256);
    return bytes;
}

class TfrmUpgradeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after the test body has destroyed its window. Every queued prompt must have been
        // shown, and no override cursor may remain.
        EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor never stays
    }

    std::unique_ptr<TfrmUpgrade> makeWindow(const QString& running = "2.0.1.10")
    {
        // Services fields in order: prompts, the running version, the updates base URL, the
        // opener, and the download folder.
        auto w = std::make_unique<TfrmUpgrade>(TfrmUpgrade::Services{
            prompts, running, QString::fromLatin1("http://" + origin.hostPort() + "/updates/"),
            [this](const QUrl& url) {
                opened << url;
                return openerTakesIt;
            },
            folder()});
        // Shown, so that isVisible() reflects closing and hiding in the tests.
        w->show();
        return w;
    }
    // A window whose check found 2.0.2.0 with the installer to download.
    std::unique_ptr<TfrmUpgrade> checkedWindow()
    {
        origin.setReply(kHistoryPath, {{answer("2.0.2.0\r\n" + kInstaller.toLatin1() + "\r\nWhat is new")}});
        auto w = makeWindow();
        w->btnCheck->click();
        EXPECT_TRUE(w->btnDownload->isEnabled());
        return w;
    }
    void serveInstaller(const QByteArray& checksumLine = {})
    {
        origin.setReply(kInstallerPath, {{answer(bytes)}});
        // Without a checksum line the ".sha256" path gets no reply here and falls to the server's
        // default.
        if (!checksumLine.isEmpty())
            origin.setReply(kInstallerPath + ".sha256", {{answer(checksumLine)}});
    }
    QString folder() const { return m_dir.filePath("Downloads"); }
    QString finalPath() const { return QDir(folder()).filePath(kInstaller); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    // Used to check vertical centring when Details changes the height.
    static int screenHeight() { return QGuiApplication::primaryScreen()->geometry().height(); }

    QTemporaryDir m_dir;
    ScriptedPrompts prompts;
    OriginServer origin;
    QList<QUrl> opened;
    bool openerTakesIt = true;
    const QByteArray bytes = installerBytes();
    // A sha256sum line that matches bytes under kInstaller.
    const QByteArray goodSum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  "
                               + kInstaller.toLatin1() + "\n";
};

} // namespace

TEST_F(TfrmUpgradeTest, OpensCollapsedAndCentredAndDetailsTogglesTheHistory)
{
    auto w = makeWindow("2.0.0.1");
    EXPECT_EQ(w->windowTitle(), "Check For a New Version");
    EXPECT_EQ(w->CurrentVersionDisplay->text(), " Current Program Version : 2.0.0.1");
    EXPECT_EQ(w->LatestVersionDisplay->text(), " Latest Program Version : 0.0.0.0");
    EXPECT_EQ(w->StatusDisplay->text(), ". . . ");
    EXPECT_TRUE(w->StatusDisplay->font().bold());
    EXPECT_FALSE(w->btnDetails->isEnabled());
    EXPECT_FALSE(w->btnDownload->isEnabled());
    EXPECT_TRUE(w->btnCheck->isEnabled());
    EXPECT_EQ(w->ProgressBar->value(), 0);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w->size(), QSize(TfrmUpgrade::kWidth, 135));
    // Collapsed: kWidth by 135 pixels, centred on the primary screen.
    EXPECT_EQ(w->pos(), QPoint((screen.width() - TfrmUpgrade::kWidth) / 2, (screen.height() - 135) / 2));
    EXPECT_FALSE(w->Label1->isVisible());

    // Called directly because btnDetails is disabled before a check, and click() on a disabled
    // button does nothing. Expanding to 400 recentres vertically at screenHeight / 2 - 200.
    w->btnDetailsClick();
    EXPECT_EQ(w->height(), 400);
    EXPECT_EQ(w->y(), screenHeight() / 2 - 200);
    EXPECT_TRUE(w->Label1->isVisible());
    EXPECT_TRUE(w->VersionHistory->isVisible());
    w->btnDetailsClick();
    EXPECT_EQ(w->height(), 135);
    EXPECT_EQ(w->y(), (screenHeight() - 135) / 2);
    EXPECT_FALSE(w->VersionHistory->isVisible());
}

// The running version is 2.0.1.10 unless a row says otherwise.
TEST_F(TfrmUpgradeTest, ACheckShowsWhatTheHistoryFileSays)
{
    struct Case {
        const char* name;
        QByteArray reply;
        const char* running;
        const char* status;
        const char* latest;  // after " Latest Program Version : "
        bool downloadable;
        const char* history;
        const char* errorBox;  // nullptr: none
    };
    const Case cases[] = {
        {"newer", answer("2.0.2.0\r\ncloakly.deb\r\nNew: A\r\n<b>B</b>"), "2.0.1.10",
         "New Version 2.0.2.0 Available For Download!", "2.0.2.0", true, "New: A\n<b>B</b>", nullptr},
        {"equal with other dots", answer("2.0.1.00\ncloakly.deb\nH"), "2.0.1.0",
         "You Are Using The Latest Version Now!!", "2.0.1.00", false, "H", nullptr},
        {"more digits but older", answer("2.0.1.10\rcloakly.deb\rH"), "2.0.2.0", "Version History Opened!",
         "2.0.1.10", false, "H", nullptr},
        {"error page", answer("2.0.9.9\r\ncloakly.deb\r\n", "404 Not Found"), "2.0.1.10",
         "Version history could not be opened!", "0.0.0.0", false, "", "Version history could not be opened!"},
        {"one line", answer("2.0.2.0"), "2.0.1.10", "Version history could not be read!", "0.0.0.0", false, "",
         "Version history could not be read!"},
        {"unsafe installer name", answer("2.0.2.0\r\n../../.profile\r\n"), "2.0.1.10",
         "Version history could not be read!", "0.0.0.0", false, "", "Version history could not be read!"},
        {"unreadable version", answer("<html>\r\ncloakly.deb\r\n"), "2.0.1.10", "Version history could not be read!",
         "0.0.0.0", false, "", "Version history could not be read!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        origin.setReply(kHistoryPath, {{c.reply}});
        // The error is queued before the click so the box raised inside click() finds it.
        if (c.errorBox)
            prompts.expectError(QString::fromLatin1(c.errorBox));
        auto w = makeWindow(QString::fromLatin1(c.running));
        w->btnCheck->click();
        // These follow click() directly, so the whole check, including any box, finishes before
        // click() returns.
        EXPECT_EQ(w->StatusDisplay->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(w->LatestVersionDisplay->text(), " Latest Program Version : " + QString::fromLatin1(c.latest));
        EXPECT_EQ(w->btnDownload->isEnabled(), c.downloadable);
        EXPECT_EQ(w->btnDetails->isEnabled(), c.downloadable);
        EXPECT_EQ(w->height(), c.downloadable ? 400 : 135);
        EXPECT_EQ(w->VersionHistory->toPlainText(), QString::fromLatin1(c.history));
        EXPECT_TRUE(w->btnCheck->isEnabled());
        EXPECT_TRUE(prompts.allConsumed());
    }
    // The first request of the run is checked byte for byte, so the window's GET carries exactly
    // the client's default headers.
    EXPECT_EQ(origin.requests().first(),
              "GET " + kHistoryPath + " HTTP/1.0\r\nHost: " + origin.hostPort()
                  + "\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nPragma: no-cache\r\n"
                    "User-Agent: Mozilla/3.0 (compatible)\r\n\r\n");
}

TEST_F(TfrmUpgradeTest, AVerifiedDownloadIsHandedToTheDesktopAndEndsTheProgram)
{
    auto w = checkedWindow();
    serveInstaller(goodSum);
    prompts.expectConfirm(kInstallQuestion, true);
    w->btnDownload->click();

    EXPECT_EQ(w->StatusDisplay->text(), "Download verified (SHA-256): " + finalPath());
    // The bar counts KiB rounded up, 201 here, and ends full.
    EXPECT_EQ(w->ProgressBar->maximum(), (bytes.size() + 1023) / 1024);
    EXPECT_EQ(w->ProgressBar->value(), w->ProgressBar->maximum());
    // The opener gets a file URL for the final path. Because it accepted, the window hides,
    // reports Ok, and asks for the program to end.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(finalPath())});
    EXPECT_EQ(readFile(finalPath()), bytes);
    EXPECT_TRUE(w->programEndRequested());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), int(ModalResult::Ok));
}

TEST_F(TfrmUpgradeTest, WithoutAHandlerTheFileIsNamedAndTheProgramGoesOn)
{
    auto w = checkedWindow();
    serveInstaller();  // no checksum published
    // The opener declines, so an information box names the saved file, and the window stays open
    // with both buttons usable.
    openerTakesIt = false;
    prompts.expectConfirm(kInstallQuestion, true);
    prompts.expectInformation("The new version was saved as " + finalPath() + ".");
    w->btnDownload->click();

    EXPECT_EQ(w->StatusDisplay->text(), "Download complete, no checksum published: " + finalPath());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(w->programEndRequested());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->btnDownload->isEnabled());
    EXPECT_TRUE(w->btnCheck->isEnabled());
}

TEST_F(TfrmUpgradeTest, NoKeepsTheFileAndOpensNothing)
{
    auto w = checkedWindow();
    serveInstaller(goodSum);
    // Answering no keeps the verified file and never calls the opener.
    prompts.expectConfirm(kInstallQuestion, false);
    w->btnDownload->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(readFile(finalPath()), bytes);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->programEndRequested());
}

TEST_F(TfrmUpgradeTest, AFailedDownloadSaysWhyAndLeavesNothing)
{
    struct Case {
        const char* name;
        OriginServer::Reply installer;
        QByteArray checksum;
        const char* reason;
    };
    const QByteArray whole = answer(bytes);
    // A digest of 64 'a' digits that cannot match, a body 5000 bytes short, and an announced
    // 999999999999 bytes. Each must give "Download failed: " with its reason, an error box, an
    // empty folder, and Download enabled again.
    const Case cases[] = {
        {"wrong checksum", {{whole}}, QByteArray(64, 'a') + "  " + kInstaller.toLatin1(), "SHA-256"},
        {"cut short", {{whole.left(whole.size() - 5000)}}, {}, "cut short"},
        {"announced too large", {{"HTTP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\n"}, 0, false}, {},
         "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new checked window for each case; checkedWindow sets the history reply again.
        auto w = checkedWindow();
        origin.setReply(kInstallerPath, c.installer);
        origin.setReply(kInstallerPath + ".sha256",
                        {{c.checksum.isEmpty() ? answer("none", "404 Not Found") : answer(c.checksum)}});
        prompts.expectError("New version could not be opened!");
        w->btnDownload->click();
        EXPECT_TRUE(w->StatusDisplay->text().startsWith("Download failed: ")) << w->StatusDisplay->text().toStdString();
        EXPECT_TRUE(w->StatusDisplay->text().contains(QLatin1String(c.reason)));
        EXPECT_EQ(files(), QStringList());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(w->btnDownload->isEnabled());
        EXPECT_TRUE(prompts.allConsumed());
    }
}

// Close during a download: the transfer stops, its failure is told, no
// ".part" stays, and the window closes once the handler has returned.
TEST_F(TfrmUpgradeTest, CloseDuringADownloadAbortsFirst)
{
    auto w = checkedWindow();
    const QByteArray whole = answer(bytes);
    origin.setReply(kInstallerPath, {{whole.left(3000), whole.mid(3000)}, 60000});
    bool pressed = false;
    // On the first data chunk only (exchange flips pressed once), a zero-delay timer clicks Close
    // from the event loop rather than from inside the client's signal.
    QObject::connect(&w->client(), &HttpClient::documentData, w.get(), [&] {
        if (!std::exchange(pressed, true))
            QTimer::singleShot(0, w.get(), [&] { w->btnClose->click(); });
    });
    // The abort is reported like any failed download, so its error box is expected.
    prompts.expectError("New version could not be opened!");
    w->btnDownload->click();
    EXPECT_TRUE(pressed);
    // After click() returns, the window has closed.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(files(), QStringList());
}

TEST_F(TfrmUpgradeTest, TheCloseBoxDuringACheckClosesAfterTheGetReturns)
{
    origin.setReply(kHistoryPath, {{}, 0, false});  // never answers
    auto w = makeWindow();
    QTimer poll;
    // Polls every 5 ms until the GET reaches the server, then presses the close box. The window
    // must stay visible while the GET is pending.
    QObject::connect(&poll, &QTimer::timeout, w.get(), [&] {
        if (!origin.requests().isEmpty()) {
            poll.stop();
            w->close();  // the close box
            EXPECT_TRUE(w->isVisible());  // not while the GET runs
        }
    });
    poll.start(5);
    // The unanswered check ends as an open failure with its error box, and only then does the
    // pending close take effect.
    prompts.expectError("Version history could not be opened!");
    w->btnCheck->click();
    EXPECT_EQ(w->StatusDisplay->text(), "Version history could not be opened!");
    EXPECT_FALSE(w->isVisible());
}

// The program ends (SIGTERM, tray "Exit") during a download: no question, no
// box, nothing left on disk.
TEST_F(TfrmUpgradeTest, AShutdownDuringADownloadEndsQuietly)
{
    auto w = checkedWindow();
    const QByteArray whole = answer(bytes);
    origin.setReply(kInstallerPath, {{whole.left(3000), whole.mid(3000)}, 60000});
    // Every chunk schedules abortForShutdown, so it may run more than once, and each call must end
    // the download quietly.
    QObject::connect(&w->client(), &HttpClient::documentData, w.get(), [&] {
        QTimer::singleShot(0, w.get(), [&] { w->abortForShutdown(); });
    });
    w->btnDownload->click();
    // No prompt is queued, so TearDown's allConsumed holds only if the question and the error box
    // were both skipped.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(files(), QStringList());
    EXPECT_TRUE(opened.isEmpty());
}
