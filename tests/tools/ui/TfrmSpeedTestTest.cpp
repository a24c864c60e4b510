/*
 * Drives the speed-test window and its trend chart against local servers: an origin that redirects
 * /start to a 100 KB page, a second server that always answers with its own 403 page, and a farm
 * of proxies with scripted behaviours. Each window test fills rows, presses Start, waits until the
 * run is over, then reads the speed column. The manual clock never advances, so every download
 * counts as one second and a full page reads as 100. The last test drives the menu command that
 * opens the window from the proxy list, with scripted prompts answering the message boxes and the
 * modal dialog.
 */
#include "analysis/ui/ProxySpeedAnalysis.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/ProxyListMenus.h"
#include "tools/ui/TfrmSpeedTest.h"
#include "tools/ui/TrendChart.h"

#include "support/OriginServer.h"
#include "support/ProxyFarm.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ManualClock;
using cloakly::test::OriginServer;
using cloakly::test::ProxyFarm;
using cloakly::test::ScriptedPrompts;
using B = ProxyFarm::Behaviour;

namespace {

// 102400 bytes; over one counted second this gives 102400 / 1024 = 100, the figure expected for
// every successful row.
constexpr int kPageBytes = 100 * 1024;

// Builds an HTTP/1.0 reply whose Content-Length matches its body of size 'x' bytes, so a reader
// can tell when the page is complete; status lets the same builder make error pages.
QByteArray page(int size, const QByteArray& status = "200 OK")
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: application/zip\r\nContent-Length: " + QByteArray::number(size)
           + "\r\n\r\n" + QByteArray(size, 'x');
}

class SpeedTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every run starts at /start, so each measurement passes through one 302 redirect before
        // it reaches the page at /ref.
        origin.setReply("/start", {{"HTTP/1.0 302 Found\r\nLocation: /ref\r\nContent-Length: 0\r\n\r\n"}});
        origin.setReply("/ref", {{page(kPageBytes)}});
        // The recording proxy as one that refuses with its own error page.
        refusing.setDefaultReply({{page(5000, "403 Forbidden")}});
        window.URLEdit->setText("http://127.0.0.1:" + QString::number(origin.port()) + "/start");
    }
    // Proxy rows get the farm entry's address and port as text and a starting speed of "0".
    void addProxy(const ProxyFarm::Entry& e) { window.addRow(e.address, QString::number(e.port), "Farm", "0"); }
    // Speed column text of every row, in list order.
    QStringList speeds() const
    {
        QStringList out;
        for (int r = 0; r < window.TestProxyList->topLevelItemCount(); ++r)
            out << window.TestProxyList->topLevelItem(r)->text(TfrmSpeedTest::SpeedColumn);
        return out;
    }
    // A run is over when Start is enabled again and Cancel is not.
    bool idle() const { return window.btnStart->isEnabled() && !window.btnCancel->isEnabled(); }

    ManualClock clock;  // stands still: every page counts as taking one second
    OriginServer origin;
    OriginServer refusing;
    ProxyFarm farm;
    // The window measures time through this clock, which is what fixes each page at one second.
    TfrmSpeedTest window{clock};
};

} // namespace

// The direct row and a forwarding proxy measure the page; a refused proxy, a
// proxy's 403 page and a row without a usable port give "0".
TEST_F(SpeedTestTest, EachRowGetsItsSpeedOrZero)
{
    // Row by row: the direct connection, a forwarding proxy, a proxy that refuses, a non-numeric
    // port, and the server that answers every request with its 403 page.
    window.addRow("Direct", "", "Connection", "0");
    addProxy(farm.add(B::Anonymous));
    addProxy(farm.add(B::Refused));
    window.addRow("127.0.0.1", "abc", "No port", "7");
    window.addRow("127.0.0.1", QString::number(refusing.port()), "Refusing", "7");
    QStringList states;
    // Records the status text at each client state change, so the order of the phases can be
    // checked after the run.
    QObject::connect(&window.client(), &HttpClient::stateChanged, &window,
                     [&] { states << window.StatusDisplay->text(); });
    window.btnStartClick();
    EXPECT_FALSE(window.btnStart->isEnabled());
    EXPECT_FALSE(window.btnClose->isEnabled());
    EXPECT_FALSE(window.URLEdit->isEnabled());
    EXPECT_TRUE(window.btnSkip->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));

    // Direct and the forwarding proxy each fetch 102400 bytes in one counted second, giving 100;
    // the refused proxy, the "abc" port and the 403 page give 0.
    EXPECT_EQ(speeds(), (QStringList{"100", "100", "0", "0", "0"}));
    EXPECT_EQ(window.StatusDisplay->text(), QStringLiteral("Completed..."));
    // The last row's server answered without a redirect, so the location line still shows the
    // typed URL.
    EXPECT_EQ(window.LocationDisplay->text(), QStringLiteral("Location : ") + window.URLEdit->text());
    EXPECT_EQ(window.RecievedDisplay->text(), QStringLiteral("Recieved : 5000-5000"));  // the 403 page, as it came
    // indexOf gives -1 for a state never seen; the assertion prints every recorded state so a
    // missing phase is visible.
    const qsizetype connected = states.indexOf("Connected...");
    ASSERT_GE(connected, 0) << states.join(" | ").toStdString();
    EXPECT_LT(connected, states.indexOf("Waiting Header..."));
    EXPECT_LT(states.indexOf("Waiting Header..."), states.indexOf("Getting HTML..."));
    EXPECT_EQ(window.Trend->points().last(), 5);  // the error page's live figure: 4.88 KB/s
    // The chart's starting maximum of 30 (see the TrendChart test) has risen to the highest point,
    // 100.
    EXPECT_EQ(window.Trend->maximum(), 100);
}

TEST_F(SpeedTestTest, RedirectIsShownAndFollowed)
{
    window.addRow("Direct", "", "Connection", "0");
    QStringList locations;
    QObject::connect(&window.client(), &HttpClient::locationChanged, &window,
                     [&] { locations << window.LocationDisplay->text(); });
    window.btnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    // Exactly one location change: the 302 from /start, shown as the absolute URL of /ref.
    EXPECT_EQ(locations, QStringList{"Redirected To : http://127.0.0.1:" + QString::number(origin.port()) + "/ref"});
    EXPECT_EQ(speeds(), QStringList{"100"});
}

// Skip ends a proxy that never answers or never ends its body; Cancel during
// the second of five rows leaves the rest at "0".
TEST_F(SpeedTestTest, SkipAndCancel)
{
    window.addRow("Direct", "", "Connection", "0");
    addProxy(farm.add(B::Silent));
    addProxy(farm.add(B::EndlessBody));
    addProxy(farm.add(B::Anonymous));
    window.btnStartClick();
    // The silent proxy is skipped after 50 ms; the endless body gets 300 ms of data first and
    // still ends with "0".
    for (int row : {1, 2}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.TestProxyList->topLevelItem(row)->isSelected(); }, 5000));
        QTest::qWait(row == 2 ? 300 : 50);  // the endless body flowing for a while
        window.btnSkip->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 10000));
    // Skipped rows read "0"; the direct row and the forwarding proxy are still measured after the
    // skips.
    EXPECT_EQ(speeds(), (QStringList{"100", "0", "0", "100"}));

    // A second window on the same clock and URL, holding the direct row and four silent proxies.
    TfrmSpeedTest five{clock};
    five.URLEdit->setText(window.URLEdit->text());
    five.addRow("Direct", "", "Connection", "0");
    for (int i = 0; i < 4; ++i)
        five.addRow(farm.add(B::Silent).address, QString::number(farm.add(B::Silent).port), "", "0");
    five.btnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return five.TestProxyList->topLevelItem(1)->isSelected(); }, 5000));
    // Cancel arrives while the first silent proxy, row 1, is under test.
    five.btnCancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return five.btnStart->isEnabled(); }, 5000));
    EXPECT_EQ(five.StatusDisplay->text(), QStringLiteral("Cancelled..."));
    QStringList rest;
    for (int r = 1; r < 5; ++r)
        rest << five.TestProxyList->topLevelItem(r)->text(TfrmSpeedTest::SpeedColumn);
    EXPECT_EQ(rest, (QStringList{"0", "0", "0", "0"}));
    // The row that was under test when Cancel came stays selected.
    EXPECT_TRUE(five.TestProxyList->topLevelItem(1)->isSelected());
}

// Closing during a test stops it; the window closes once the download ended.
TEST_F(SpeedTestTest, ClosingDuringATestCancelsFirst)
{
    window.addRow("Direct", "", "Connection", "0");
    addProxy(farm.add(B::Silent));
    window.show();
    window.btnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.TestProxyList->topLevelItem(1)->isSelected(); }, 5000));
    // reject() is the dialog's close path; the run must be cancelled before the window goes away.
    window.reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_TRUE(idle());
    EXPECT_EQ(window.StatusDisplay->text(), QStringLiteral("Cancelled..."));
}

// Broken reference servers: the test ends (by itself or by Skip) and the row
// gets "0"; nothing is kept of an endless body.
TEST_F(SpeedTestTest, BrokenReferenceServers)
{
    // Content-Length is negative here, non-numeric next, then larger than the six bytes sent;
    // /headless never ends its header, /stalls sends pieces with pauses and /loop redirects to
    // itself.
    origin.setReply("/negative", {{"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabcdef"}});
    origin.setReply("/letters", {{"HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nabcdef"}});
    origin.setReply("/short", {{"HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabcdef"}});
    origin.setReply("/headless", {{"HTTP/1.0 200 OK\r\nX-Long: " + QByteArray(70000, 'h')}});
    origin.setReply("/stalls", {{"HTTP/1.0 200 OK\r\nX-Next: ", "x", "y"}, 1000, false});
    origin.setReply("/loop", {{"HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"}});
    const QString base = "http://127.0.0.1:" + QString::number(origin.port());
    for (const char* path : {"/negative", "/letters", "/short", "/headless", "/stalls", "/loop"}) {
        SCOPED_TRACE(path);
        TfrmSpeedTest w{clock};
        w.URLEdit->setText(base + QLatin1String(path));
        // The starting speed "7" proves that the "0" checked below was written by the run.
        w.addRow("Direct", "", "Connection", "7");
        w.btnStartClick();
        // A case the window does not end on its own within 1.5 s is ended with Skip.
        if (!QTest::qWaitFor([&] { return w.btnStart->isEnabled(); }, 1500))
            w.btnSkip->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.btnStart->isEnabled(); }, 5000));
        EXPECT_EQ(w.TestProxyList->topLevelItem(0)->text(TfrmSpeedTest::SpeedColumn), QStringLiteral("0"));
        // The client keeps no body after the failure, not even the bytes that did arrive.
        EXPECT_EQ(w.client().body().size(), 0);
    }
}

TEST(TrendChart, CyclesStylesAndRaisesItsMaximum)
{
    TrendChart chart;
    EXPECT_EQ(chart.maximum(), 30);
    // Points 0 to 69: only the last 60 stay, so the first kept is 10 and the maximum rises to 69.
    for (int i = 0; i < 70; ++i)
        chart.addPoint(i);
    EXPECT_EQ(chart.points().size(), 60);
    EXPECT_EQ(chart.points().first(), 10);
    EXPECT_EQ(chart.maximum(), 69);
    // Successive nextStyle calls are expected to walk through all five styles in this order.
    const TrendChart::Style order[] = {TrendChart::Style::Line, TrendChart::Style::Scatter,
                                       TrendChart::Style::ThreeD, TrendChart::Style::Filled, TrendChart::Style::Bar};
    for (TrendChart::Style s : order) {
        chart.nextStyle();
        EXPECT_EQ(chart.style(), s);
        // grab renders the widget into a pixmap, so each style's painting code runs.
        chart.grab();  // every style paints
    }
}

// The command: its two errors, then the direct row and the chosen proxies in
// list order, the proxy list left as it was.
TEST(ProxySpeedAnalysis, FillsTheWindowAndLeavesTheListAlone)
{
    TfrmMain frame;
    ProxyListModel list;
    ProxyListMenus menus(frame.page(QStringLiteral("AnalyzerSheet")));
    QMenu analyzeMenu;
    ScriptedPrompts prompts;
    ManualClock clock;
    ProxySpeedAnalysis speed(&frame, list, &analyzeMenu, menus, prompts, clock);

    // With an empty list, analysing all proxies only shows this error.
    prompts.expectError("Proxy list is empty! Please use add button to add one or more proxy!");
    speed.miAnalyzeSpeedAllClick();
    list.append({.Address = "10.0.0.1", .Port = "80", .Country = "Germany"});
    // This row's stored speed of 312 is not carried into the window; its row there reads "0".
    list.append({.Address = "10.0.0.2", .Port = "81", .Country = "France", .Speed = "312"});
    // Two rows exist but none is selected, so analysing the selection is refused.
    prompts.expectError("You have to select one proxy!");
    speed.pmiAnalyzeSpeedSelected->trigger();

    const QList<ProxyRecord> before = list.records();
    list.selectRow(1);
    QStringList rows;
    // The scripted dialog reads the rows and returns Cancel, so the window closes without a run.
    prompts.expectDialog("TfrmSpeedTest", [&rows](QDialog& d) {
        auto& w = static_cast<TfrmSpeedTest&>(d);
        for (int r = 0; r < w.TestProxyList->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = w.TestProxyList->topLevelItem(r);
            rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|');
        }
        EXPECT_TRUE(w.TestProxyList->topLevelItem(0)->isSelected());
        return int(ModalResult::Cancel);
    });
    menus.miAnalyzeSpeedSelected->trigger();
    // The direct row comes first, then only the selected proxy, its speed shown as "0".
    EXPECT_EQ(rows, (QStringList{"Direct||Connection|0", "10.0.0.2|81|France|0"}));
    rows.clear();
    prompts.expectDialog("TfrmSpeedTest", [&rows](QDialog& d) {
        rows << QString::number(static_cast<TfrmSpeedTest&>(d).TestProxyList->topLevelItemCount());
        return int(ModalResult::Cancel);
    });
    // The analyse-all action is found by object name; its three rows are the direct row and both
    // proxies.
    analyzeMenu.findChild<QAction*>("pmiAnalyzeSpeedAll")->trigger();
    EXPECT_EQ(rows, QStringList{"3"});
    // Neither the records nor the selection are changed by opening the window twice.
    EXPECT_EQ(list.records(), before);
    EXPECT_EQ(list.selectedRows(), QList<int>{1});
    EXPECT_TRUE(prompts.allConsumed());
}
