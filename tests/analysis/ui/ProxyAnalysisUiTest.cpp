#include "analysis/JudgeServer.h"
#include "analysis/ui/IpCheckerPage.h"
#include "analysis/ui/ProxyAnalysisUi.h"
#include "analysis/ui/ProxyAnalyzerSettingsPage.h"
#include "core/ConfigStore.h"
#include "core/ui/BlinkService.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/TfrmMain.h"
#include "net/HttpClient.h"
#include "platform/Clock.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ProxySortOrder.h"
#include "proxy_list/ui/ProxyListMenus.h"

#include "support/TestSupport.h"
#include "support/ProxyFarm.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ProxyFarm;
using cloakly::test::ScriptedPrompts;
using B = ProxyFarm::Behaviour;

namespace {

class ProxyAnalysisUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        judge.address = "127.0.0.1";
        judge.ports = {QStringLiteral("0")};
        settings = std::make_unique<ProxyAnalyzerSettingsPage>(
            frame.SetupSheetTree->findChild<QWidget*>("ProxyAnalyzerSheet"), store);
        settings->ProxyTimeoutEdit->setValue(2);
        settings->MaxProxyAnalyzerThreadEdit->setValue(20);
        settings->SSLTestPageEdit->setText("127.0.0.1:" + QString::number(farm.sslTargetPort()));
        settings->TunnelingTestPageEdit->setText("127.0.0.1:" + QString::number(farm.tunnelTargetPort()));
        settings->cbUseLocalServer->setChecked(true);
        checker = std::make_unique<IpCheckerPage>(frame, client, prompts, IpCheckerPage::Machine{});
        checker->ActiveIP_Label->setText("127.0.0.1");
        ui = std::make_unique<ProxyAnalysisUi>(frame, menus, list, *settings, *checker, judge, blink, store, prompts, clock);
    }
    void TearDown() override { EXPECT_TRUE(prompts.allConsumed()) << prompts.seen().join(" | ").toStdString(); }

    int addProxy(B behaviour, int delayMs = 0)
    {
        const ProxyFarm::Entry e = farm.add(behaviour, delayMs);
        ProxyRecord r;
        r.Address = e.address;
        r.Port = QString::number(e.port);
        r.Status = "3";  // as a former run left it
        r.Features = "Anonymous";
        return list.append(r);
    }
    // Runs from an entry and presses "Close" once the run says it is complete.
    void runAndClose(QAction* entry)
    {
        QTimer closer;
        closer.callOnTimeout([&] {
            if (ui->ProxyLoad_Label->text() == "Proxy Analyze Completed!" && ui->btnCancelAnalyze->text() == "Close")
                ui->btnCancelAnalyze->click();
        });
        closer.start(20);
        entry->trigger();
    }
    QString row(int r) { return list.record(r).Status + " " + list.record(r).Features; }

    QTemporaryDir dir;
    ConfigStore store{dir.filePath("Program.Cfg")};
    TfrmMain frame;
    ProxyListMenus menus{frame.page(QStringLiteral("AnalyzerSheet"))};
    ProxyListModel list;
    HttpClient client;
    ScriptedPrompts prompts;
    SystemClock clock;
    BlinkService blink;
    JudgeServer judge;
    ProxyFarm farm;
    std::unique_ptr<ProxyAnalyzerSettingsPage> settings;
    std::unique_ptr<IpCheckerPage> checker;
    std::unique_ptr<ProxyAnalysisUi> ui;
};

// Every behaviour of a small farm, over the program's own judge: what each is
// recorded as, the counters, and that a second entry during the run does nothing.
TEST_F(ProxyAnalysisUiTest, FarmIsClassifiedOverTheLocalJudge)
{
    const std::pair<B, const char*> cases[] = {
        {B::Anonymous, "3 Anonymous, SSL, Tunneling"},
        {B::ForwardedForLast, "2 Transparent, SSL, Tunneling"},
        {B::ForwardedForFirst, "2 Transparent, SSL, Tunneling"},
        {B::LowerCaseHeaders, "2 Transparent, SSL, Tunneling"},
        {B::ConnectRefused, "3 Anonymous"},
        {B::ConnectSplit200, "3 Anonymous, SSL, Tunneling"},
        {B::Refused, "1 Unknown!"},
        {B::Silent, "1 Unknown!"},
        {B::MarkerThenStall, "1 Unknown!"},
        {B::EndlessBody, "1 Unknown!"},
        {B::EndlessHeader, "1 Unknown!"},
        {B::Garbage, "1 Unknown!"},
        {B::BadStatus, "1 Unknown!"},
    };
    for (const auto& c : cases)
        addProxy(c.first);
    bool nestedReturned = false;
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(ui->running());
        ui->miAnalyzeSelected->trigger();  // refused at once, no question
        nestedReturned = true;
    });
    QElapsedTimer timer;
    timer.start();
    runAndClose(ui->miAnalyzeAll);
    EXPECT_TRUE(nestedReturned);
    EXPECT_LT(timer.elapsed(), 8000);  // one round: every proxy has a worker, 2 s limit
    for (int r = 0; r < int(std::size(cases)); ++r) {
        const QString shown = row(r);
        if (QByteArray(cases[r].second).startsWith("1"))
            EXPECT_TRUE(shown.startsWith("1 Unknown!")) << r << ": " << shown.toStdString();
        else
            EXPECT_EQ(shown, cases[r].second) << r;
    }
    EXPECT_EQ(ui->WorkingProxyDisplay->text(), "6");
    EXPECT_EQ(ui->AnonymousProxyDisplay->text(), "3");
    EXPECT_EQ(ui->TotalProxyDisplay->text(), "13 - 13");
    EXPECT_FALSE(ui->ProxyLoad_Panel->isVisibleTo(ui->ProxyLoad_Panel->parentWidget()));
    EXPECT_FALSE(judge.server().isListening());
}

// One worker tests strictly in list order; Cancel stops dispatching, gives the
// rows under test their old status back and offers no repeat.
TEST_F(ProxyAnalysisUiTest, OneWorkerInOrderAndCancel)
{
    settings->MaxProxyAnalyzerThreadEdit->setValue(1);
    settings->ProxyTimeoutEdit->setValue(30);
    for (int i = 0; i < 3; ++i)
        addProxy(B::Anonymous);
    addProxy(B::Silent);
    addProxy(B::Anonymous);
    QList<int> order;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex&) {
        if (list.record(from.row()).Status == "0" && !order.contains(from.row()))
            order << from.row();
    });
    QTimer canceller;
    canceller.callOnTimeout([&] {
        if (order.size() == 4 && ui->btnCancelAnalyze->text() == "Cancel") {
            canceller.stop();
            ui->btnCancelAnalyze->click();
            EXPECT_EQ(ui->ProxyLoad_Label->text(), "Finishing Proxy Analyze!");
        }
    });
    canceller.start(20);
    QElapsedTimer timer;
    timer.start();
    runAndClose(ui->pmiAnalyzeAll);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(order, QList<int>({0, 1, 2, 3}));
    EXPECT_EQ(row(3), "3 Anonymous");  // cut short: its old status
    EXPECT_EQ(row(4), "3 Anonymous");  // never dispatched
    EXPECT_EQ(row(0), "3 Anonymous, SSL, Tunneling");
}

// Nothing works over the local judge: the repeat is offered, and on Yes the
// same rows are selected again and analysed over the remote judge.
TEST_F(ProxyAnalysisUiTest, SelectedRunRepeatsOverTheOtherJudge)
{
    settings->ProxyTimeoutEdit->setValue(5);
    const int a = addProxy(B::Refused);
    addProxy(B::Anonymous);
    const int c = addProxy(B::Garbage);
    list.selectionModel()->select(list.index(a, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->select(list.index(c, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    qputenv("CLOAKLY_JUDGE_URL", "http://127.0.0.1:9/proxycheck/proxyjudge.cgi");
    const auto answer = [](int result) {
        return [result](QDialog&) { return result; };
    };
    prompts.expectDialog("TfrmSpecialMessage", answer(int(ModalResult::Yes)));
    runAndClose(ui->miAnalyzeSelected);
    EXPECT_TRUE(settings->cbUseRemoteServer->isChecked());
    EXPECT_EQ(list.selectedRows(), QList<int>({a, c}));
    EXPECT_EQ(row(1), "3 Anonymous");  // not in the run

    // The posted message starts the second run, over the remote judge.
    prompts.expectDialog("TfrmSpecialMessage", answer(int(ModalResult::No)));
    QTimer closer;
    closer.callOnTimeout([&] {
        if (ui->btnCancelAnalyze->text() == "Close")
            ui->btnCancelAnalyze->click();
    });
    closer.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompts.allConsumed() && !ui->running(); }, 10000));
    qunsetenv("CLOAKLY_JUDGE_URL");
}

// Results follow their rows through a sort; a row removed or given another
// port while under test gets none; a shutdown ends the run at once and gives
// the rows under test their old status back.
TEST_F(ProxyAnalysisUiTest, ResultsFollowTheirRowsAndShutdownStopsAtOnce)
{
    addProxy(B::Delayed, 300);
    const int transparent = addProxy(B::ForwardedForLast, 300);
    const int removed = addProxy(B::Delayed, 300);
    const int edited = addProxy(B::Delayed, 300);
    list.setField(transparent, ProxyRecord::SpeedField, "-1");  // sorts first by speed
    QTimer::singleShot(100, [&] {
        list.setField(edited, ProxyRecord::PortField, "1");
        list.removeRows(removed, 1);
        list.sortBy(ProxySortOrder::BySpeed);
    });
    runAndClose(ui->miAnalyzeAll);
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.record(0).Features, "Transparent, SSL, Tunneling");
    EXPECT_EQ(list.record(1).Features, "Anonymous, SSL, Tunneling");
    EXPECT_EQ(list.record(2).Port, "1");
    EXPECT_EQ(list.record(2).Features, "Anonymous");  // edited: untouched by the run

    for (int i = 0; i < 3; ++i)
        addProxy(B::Silent);
    settings->ProxyTimeoutEdit->setValue(30);
    QTimer::singleShot(200, [&] { ui->abortForShutdown(); });
    QElapsedTimer timer;
    timer.start();
    ui->miAnalyzeAll->trigger();
    EXPECT_LT(timer.elapsed(), 3000);
    for (int r = 3; r < 6; ++r)
        EXPECT_EQ(row(r), "3 Anonymous") << r;
    EXPECT_FALSE(ui->running());
}

} // namespace
