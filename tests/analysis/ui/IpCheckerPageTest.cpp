/*
 * Drives the IP checker page inside the main window against a local judge, with scripted answers
 * to its questions. The page's Machine reads its addresses from the fixture's fields. Pressing
 * Find IP sends one request to the judge, fills the address labels and the list, and then hides
 * the progress panel. When the request fails or is cancelled, a confirm prompt offers manual
 * entry. btnFindIPClick returns only after the check ends, so the results can be read right away.
 * TearDown requires every scripted prompt to be used.
 */
#include "analysis/ui/IpCheckerPage.h"
#include "core/ui/TfrmMain.h"
#include "net/HttpClient.h"
#include "proxy_server/ui/TIPEdit.h"

#include "support/LoopbackJudge.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::LoopbackJudge;
using cloakly::test::ScriptedPrompts;

namespace {

class IpCheckerPageTest : public ::testing::Test {
protected:
    // The Machine lambdas read dialUp, own and judgeUrl through this at each call, so tests can
    // change them between checks. judgeUrl is set after the page is built, and the lambda reads
    // the field rather than a copy taken here.
    void SetUp() override
    {
        IpCheckerPage::Machine machine;
        machine.dialUpAddress = [this] { return dialUp; };
        machine.ownAddresses = [this] { return own; };
        machine.judgeUrl = [this] { return judgeUrl; };
        page = std::make_unique<IpCheckerPage>(frame, client, prompts, machine);
        judgeUrl = judge.url();
        frame.show();
        frame.showSetupPage("IPDefineSheet");
    }
    // On failure it lists every prompt that was seen, so a missing or extra one can be spotted.
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    // In order: active address, proxy address, connection kind and proxy use.
    QStringList state()
    {
        return {page->ActiveIP_Label->text(), page->ProxyIP_Label->text(), page->lblConnectedWithModem->text(),
                page->lblProxyUsed->text()};
    }
    // Each row comes back as address/label/name.
    QStringList rows()
    {
        QStringList out;
        for (int i = 0; i < page->IP_List->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = page->IP_List->topLevelItem(i);
            out << item->text(0) + "/" + item->text(1) + "/" + item->text(2);
        }
        return out;
    }

    TfrmMain frame;
    HttpClient client;
    ScriptedPrompts prompts;
    LoopbackJudge judge;
    QString dialUp;
    QStringList own{"127.0.0.1"};
    QString judgeUrl;
    std::unique_ptr<IpCheckerPage> page;
};

TEST_F(IpCheckerPageTest, DirectProxyAndModemConnections)
{
    EXPECT_EQ(state(), QStringList({"0.0.0.0", "0.0.0.0", "...", "..."}));
    QTest::mouseClick(page->btnFindIP, Qt::LeftButton);
    // The request is HTTP/1.0 with a fixed set of header lines, and Host carries the judge's port.
    EXPECT_EQ(judge.request, "GET /proxycheck/proxyjudge.cgi HTTP/1.0\r\nHost: 127.0.0.1:"
                                 + QByteArray::number(judge.server.serverPort())
                                 + "\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                   "Pragma: no-cache\r\nUser-Agent: Mozilla/3.0 (compatible)\r\n\r\n");
    EXPECT_EQ(state(), QStringList({"127.0.0.1", "0.0.0.0", "LAN", "Direct"}));
    EXPECT_EQ(rows(), QStringList({"127.0.0.1/Local/Ethernet", "127.0.0.1/Test Result/REMOTE_ADDR"}));
    EXPECT_FALSE(page->IPDefinePanel->isVisibleTo(page->IPDefinePanel->parentWidget()));
    EXPECT_EQ(page->IPDefineProgress->value(), 5);
    EXPECT_TRUE(page->IPTestButtonsPanel->isEnabled());

    // Behind address translation, over a modem whose address is one of ours.
    own = {"10.9.8.7", "192.168.0.2"};
    dialUp = "10.9.8.7";
    judge.request.clear();
    page->btnFindIPClick();
    EXPECT_EQ(state(), QStringList({"127.0.0.1", "127.0.0.1", "Modem", "Proxy"}));
    EXPECT_EQ(rows(), QStringList({"10.9.8.7/Local/Dial-UP", "192.168.0.2/Local/Ethernet",
                                   "127.0.0.1/Test Result/REMOTE_ADDR"}));
}

// The judge cannot be reached: the user is offered manual entry, which takes a
// padded address and silently refuses an invalid one.
TEST_F(IpCheckerPageTest, JudgeDownLeadsToManualEntry)
{
    // With the judge's listener closed, the request fails at once.
    judge.server.close();
    // Each handler fills the address in the manual-entry dialog and presses OK. The define button
    // and the machine name field stay hidden in this mode.
    const auto enter = [](const char* address) {
        return [address](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Enter Your Active IP Address");
            EXPECT_FALSE(d.findChild<QPushButton*>("btnDefine")->isVisible());
            EXPECT_FALSE(d.findChild<QWidget*>("MachineNameEdit")->isVisible());
            d.findChild<TIPEdit*>("IPEdit")->setAddress(QString::fromLatin1(address));
            return int(ModalResult::Ok);
        };
    };
    prompts.expectConfirm("Cloakly cannot access to test page! Do you want to enter your active IP address manually?",
                          true);
    prompts.expectDialog("TfrmAddIP", enter("192.168.1.2"));
    page->btnFindIPClick();
    EXPECT_EQ(state(), QStringList({"192.168.1.2", "0.0.0.0", "LAN", "Unknown"}));

    // 256 is not a valid octet, so the label keeps the earlier address.
    prompts.expectDialog("TfrmAddIP", enter("256.1.1.1"));
    QTest::mouseClick(page->btnEnterManual, Qt::LeftButton);
    EXPECT_EQ(page->ActiveIP_Label->text(), "192.168.1.2");
}

// A judge that accepts and never answers: Cancel ends the wait, and so does
// the client's idle limit when nobody is there to press it.
TEST_F(IpCheckerPageTest, SilentJudgeIsCancelledOrTimesOut)
{
    // The timer fires inside btnFindIPClick's wait, while the panel is shown and the buttons are
    // disabled, and clicks Cancel.
    judge.silent = true;
    QTimer::singleShot(200, page->btnCancelIPChecking, [this] {
        EXPECT_TRUE(page->IPDefinePanel->isVisible());
        EXPECT_FALSE(page->IPTestButtonsPanel->isEnabled());
        QTest::mouseClick(page->btnCancelIPChecking, Qt::LeftButton);
    });
    // Declining manual entry leaves the active address at 0.0.0.0.
    prompts.expectConfirm("Cloakly cannot access to test page!", false);
    page->btnFindIPClick();
    EXPECT_EQ(page->ActiveIP_Label->text(), "0.0.0.0");

    // With nobody pressing Cancel, the 300 ms idle limit alone must end the request well within
    // five seconds.
    client.idleTimeoutMs = 300;
    prompts.expectConfirm("Cloakly cannot access to test page!", false);
    QElapsedTimer timer;
    timer.start();
    page->btnFindIPClick();
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(IpCheckerPageTest, PendingAnalysisAsksToContinue)
{
    // When analysis is pending, a finished check asks whether to resume. Answering yes clears the
    // flag, sets ContinueAnalysis and checks the btnProxyDefine action.
    page->AnalysisPending = true;
    prompts.expectConfirm("Your active IP address is 127.0.0.1! Do you want to continue proxy analyze progress?", true);
    page->btnFindIPClick();
    EXPECT_TRUE(page->ContinueAnalysis);
    EXPECT_FALSE(page->AnalysisPending);
    EXPECT_TRUE(frame.action("btnProxyDefine")->isChecked());

    page->AnalysisPending = true;
    // Answering no leaves ContinueAnalysis false.
    prompts.expectConfirm("Do you want to continue proxy analyze progress?", false);
    page->btnFindIPClick();
    EXPECT_FALSE(page->ContinueAnalysis);
}

// A second check asked for while one runs waits for it and sees its result;
// shutting down ends both waits at once, without questions.
TEST_F(IpCheckerPageTest, SecondCallWaitsAndShutdownEndsTheWaits)
{
    // The 300 ms delay keeps the first check running when the nested call starts 50 ms in.
    judge.delayMs = 300;
    int requests = 0;
    QObject::connect(&client, &HttpClient::requestDone, page.get(), [&] { ++requests; });
    bool innerReturned = false;
    QString innerSaw;
    QTimer::singleShot(50, page.get(), [&] {
        page->btnFindIPClick();
        innerReturned = true;
        innerSaw = page->ActiveIP_Label->text();
    });
    page->btnFindIPClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return innerReturned; }, 5000));
    EXPECT_EQ(innerSaw, "127.0.0.1");
    // requestDone fired once, so the nested call did not send a request of its own.
    EXPECT_EQ(requests, 1);  // one check served both

    // A silent judge keeps both calls waiting until abortForShutdown at 150 ms. No confirm prompt
    // is scripted, so neither call may ask one, and the buttons must be enabled again afterwards.
    judge.silent = true;
    innerReturned = false;
    QTimer::singleShot(50, page.get(), [&] { page->btnFindIPClick(); innerReturned = true; });
    QTimer::singleShot(150, page.get(), [&] { page->abortForShutdown(); });
    QElapsedTimer timer;
    timer.start();
    page->btnFindIPClick();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return innerReturned; }, 2000));
    EXPECT_TRUE(page->IPTestButtonsPanel->isEnabled());
}

} // namespace
