#include "core/ConfigStore.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_server/ProxyMonitorModel.h"
#include "proxy_server/RelayPolicy.h"
#include "proxy_server/TCKHttpProxy.h"
#include "tools/ui/BandwidthMonitorToggle.h"
#include "tools/ui/TfrmBandWidthMonitor.h"
#include "tools/ui/TrendChart.h"

#include "support/TestClient.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloakly;
using cloakly::test::ManualClock;
using cloakly::test::TestClient;

namespace {

const QString kSection = QStringLiteral("Band Width Monitor");

class MonitorTest : public ::testing::Test {
protected:
    std::unique_ptr<TfrmBandWidthMonitor> create()
    {
        return std::make_unique<TfrmBandWidthMonitor>(
            clock, store, [this](std::vector<ConnectionSample>& out) { out = open; });
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }

    QTemporaryDir dir;
    ConfigStore store{dir.filePath(QStringLiteral("Program.Cfg"))};
    ManualClock clock;
    std::vector<ConnectionSample> open;
};

ConnectionSample startedAt(double ms, double received, double sent = 0, bool tunnel = false)
{
    return {.isConnect = tunnel, .downloadStartTime = ms, .receivedBytes = received, .uploadStartTime = ms,
            .sentBytes = sent};
}

// Every non-black pixel of the chart's picture, as a count.
int lit(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
}

} // namespace

// Each update shows the figures of the connections open at that moment.
TEST_F(MonitorTest, UpdatesTextsIndicatorsAndChart)
{
    auto m = create();
    EXPECT_EQ(m->lblUploadRate->text(), QStringLiteral(": 0 KBps."));
    EXPECT_EQ(m->lblDownloadRate->text(), QStringLiteral(": 0 KBps."));
    EXPECT_TRUE(m->ConnectStatusImage->isHidden());
    EXPECT_TRUE(m->SSLImage->isHidden());
    EXPECT_EQ(m->ConnectStatusImage->toolTip(), QStringLiteral("Connection...!"));
    EXPECT_EQ(m->SSLImage->toolTip(), QStringLiteral("SSL Connection...!"));
    EXPECT_EQ(m->btnClose->toolTip(), QStringLiteral("Close BandWidth Monitor..."));
    EXPECT_EQ(m->CalculateTimer->interval(), 500);
    EXPECT_EQ(m->Trend->maximum(), 5);

    struct Step {
        const char* name;
        std::vector<ConnectionSample> open;
        const char* upload;
        const char* download;
        bool connected, tunnel;
        qint64 bar, maximum;
    };
    const double t = double(clock.ms);
    const Step steps[] = {
        {"not yet connected onward", {ConnectionSample{.receivedBytes = 500}}, ": 0 Bytes", ": 0 Bytes", true, false,
         0, 5},
        {"102,400 bytes in 2 s", {startedAt(t - 2000, 102400, 8192)}, ": 4.00 KBps.", ": 50.00 KBps.", true, false,
         50, 50},
        {"and a tunnel", {startedAt(t - 2000, 102400, 8192), startedAt(t - 4000, 1000, 0, true)}, ": 4.00 KBps.",
         ": 50.24 KBps.", true, true, 50, 50},
        {"the last one closed", {}, ": 4.00 KBps.", ": 0 KBps.", false, false, 0, 50},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        open = s.open;
        m->CalculateTimerTimer();
        EXPECT_EQ(m->lblUploadRate->text(), QLatin1String(s.upload));
        EXPECT_EQ(m->lblDownloadRate->text(), QLatin1String(s.download));
        EXPECT_EQ(!m->ConnectStatusImage->isHidden(), s.connected);
        EXPECT_EQ(!m->SSLImage->isHidden(), s.tunnel);
        EXPECT_EQ(m->Trend->points().last(), s.bar);
        EXPECT_EQ(m->Trend->maximum(), s.maximum);
    }
    EXPECT_EQ(m->Trend->points().size(), 4);
}

// The labels and the chart are handles: a drag moves the window, the drop
// snaps it to the edges it came within 10 pixels of. A double click on the
// chart changes its style instead.
TEST_F(MonitorTest, DraggingMovesAndSnaps)
{
    auto m = create();
    m->move(300, 200);
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.get()));
    const int width = m->width();
    const int rightGap = 5;
    const int dx = screen().right() + 1 - rightGap - width - 300;
    QTest::mousePress(m->Trend, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(m->Trend, QPoint(10 + dx, 10));
    EXPECT_EQ(m->pos(), QPoint(300 + dx, 200));
    QTest::mouseRelease(m->Trend, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m->pos(), QPoint(screen().right() + 1 - width, 200));

    // Dragged by a label to 5 pixels below the top edge.
    QTest::mousePress(m->lblDownloadRate, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(m->lblDownloadRate, QPoint(2, 2 - 195));
    QTest::mouseRelease(m->lblDownloadRate, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m->pos(), QPoint(screen().right() + 1 - width, 0));

    // Well inside every edge it stays where it was dropped.
    m->TrendMouseDown(Qt::LeftButton, QPoint(500, 50));
    m->TrendMouseMove(QPoint(200, 150));
    m->TrendMouseUp();
    EXPECT_EQ(m->pos(), QPoint(screen().right() + 1 - width - 300, 100));

    QTest::mouseDClick(m->Trend, Qt::LeftButton);
    EXPECT_EQ(m->Trend->style(), TrendChart::Style::Line);
}

// The place is read when the window is created and written when it closes;
// a place off every screen or a size out of range gives the defaults.
TEST_F(MonitorTest, PlaceIsReadOnCreateAndWrittenOnClose)
{
    {
        auto m = create();
        EXPECT_EQ(m->geometry(), QRect(screen().right() + 1 - 228, 0, 228, 78));
        m->move(100, 150);
        m->resize(240, 90);
        m->show();
        m->close();
    }
    EXPECT_EQ(store.readInteger(kSection, "Form_Width", 0), 240);
    EXPECT_EQ(store.readInteger(kSection, "Form_Height", 0), 90);
    EXPECT_EQ(store.readInteger(kSection, "Form_Left", 0), 100);
    EXPECT_EQ(store.readInteger(kSection, "Form_Top", 0), 150);
    EXPECT_EQ(create()->geometry(), QRect(100, 150, 240, 90));

    // Only a width saved: the left edge defaults to flush right for that width.
    const QString path = store.path();
    test::writeFile(path, "[Band Width Monitor]\r\nForm_Width=300\r\n");
    EXPECT_EQ(create()->geometry(), QRect(screen().right() + 1 - 300, 0, 300, 78));

    for (const char* saved : {"Form_Left=-4000\r\nForm_Top=150\r\n", "Form_Width=60\r\nForm_Left=100\r\n",
                              "Form_Height=5000\r\nForm_Left=100\r\n"}) {
        SCOPED_TRACE(saved);
        test::writeFile(path, QByteArray("[Band Width Monitor]\r\n") + saved);
        EXPECT_EQ(create()->geometry(), QRect(screen().right() + 1 - 228, 0, 228, 78));
    }
}

// The monitor's chart: black without a grid, a maximum of 5 that rises with
// the bars, five styles in turn. The speed test's chart keeps its grid.
TEST(TrendChartLook, BlackWithoutGridRisingMaximumAndStyles)
{
    TrendChart chart(TrendChart::Look{.initialMaximum = 5, .grid = false});
    chart.resize(125, 45);
    EXPECT_EQ(lit(chart.grab().toImage()), 0);
    TrendChart speedTest;
    speedTest.resize(125, 45);
    EXPECT_GT(lit(speedTest.grab().toImage()), 0);

    // 305 pixels wide: 5 per division inside the 2-pixel inset; the newest bar
    // at the right, the one before it 5 pixels to its left.
    chart.resize(305, 60);
    const auto litAt = [](const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != 0; };
    chart.addPoint(5);
    QImage image = chart.grab().toImage();
    const int top = 3, middle = 2 + (image.height() - 5) / 2, bottom = image.height() - 4;
    EXPECT_TRUE(litAt(image, 299, top));  // 5 of 5: full height
    chart.addPoint(10);
    EXPECT_EQ(chart.maximum(), 10);
    image = chart.grab().toImage();
    EXPECT_TRUE(litAt(image, 299, top));
    EXPECT_FALSE(litAt(image, 294, top));  // 5 of 10: half height
    EXPECT_FALSE(litAt(image, 294, middle - 2));
    EXPECT_TRUE(litAt(image, 294, middle + 2));
    EXPECT_TRUE(litAt(image, 294, bottom));

    for (int v : {3, 7, 1, 9, 4})
        chart.addPoint(v);
    QList<QImage> looks{chart.grab().toImage()};
    for (int i = 0; i < 5; ++i) {
        chart.nextStyle();
        looks << chart.grab().toImage();
    }
    EXPECT_EQ(chart.style(), TrendChart::Style::Bar);
    EXPECT_TRUE(looks.last() == looks.first());
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_FALSE(looks[a] == looks[b]) << a << " " << b;
}

// The main window's toggle button and tray item open and close the window;
// it reads the proxy's own connections: one waiting for its request, then a
// tunnel carrying 102,400 bytes in 2 seconds, then none.
TEST(BandwidthMonitorToggle, OpensOnTheProxysConnections)
{
    QTemporaryDir dir;
    ConfigStore store(dir.filePath(QStringLiteral("Program.Cfg")));
    ManualClock clock;
    TCKHttpProxy engine;
    ProxyListModel proxies;
    ProxyMonitorModel rows;
    RelayPolicy policy(engine, proxies, rows, clock);
    TfrmMain frame;
    BandwidthMonitorToggle toggle(frame, engine, clock, [&]() -> ConfigStore& { return store; });
    frame.setCommandEnabled(QStringLiteral("btnShowBandWidthMonitor"), true);
    frame.setCommandEnabled(QStringLiteral("miBandWidthMonitor"), true);
    QPushButton* button = frame.findChild<QPushButton*>(QStringLiteral("btnShowBandWidthMonitor"));
    QAction* item = frame.action(QStringLiteral("miBandWidthMonitor"));
    const auto state = [&] {
        return QStringLiteral("%1 %2 %3")
            .arg(button->isChecked())
            .arg(item->isChecked())
            .arg(toggle.monitor() && toggle.monitor()->isVisible());
    };

    button->click();
    EXPECT_EQ(state(), QStringLiteral("1 1 1"));
    const Qt::WindowFlags flags = toggle.monitor()->windowFlags();
    EXPECT_TRUE(flags.testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool));
    toggle.monitor()->move(120, 130);
    item->trigger();
    EXPECT_EQ(state(), QStringLiteral("0 0 0"));
    EXPECT_EQ(store.readInteger(kSection, "Form_Left", 0), 120);
    item->trigger();
    EXPECT_EQ(state(), QStringLiteral("1 1 1"));
    EXPECT_EQ(toggle.monitor()->pos(), QPoint(120, 130));
    toggle.monitor()->btnClose->click();
    EXPECT_EQ(state(), QStringLiteral("0 0 0"));
    button->click();
    TfrmBandWidthMonitor* m = toggle.monitor();
    ASSERT_NE(m, nullptr);

    // The tunnel's far end: 102,400 bytes at once, then it counts what arrives.
    QTcpServer far;
    qint64 farReceived = 0;
    ASSERT_TRUE(far.listen(QHostAddress::LocalHost));
    QObject::connect(&far, &QTcpServer::newConnection, &far, [&] {
        QTcpSocket* s = far.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &farReceived] { farReceived += s->readAll().size(); });
        s->write(QByteArray(102400, 'd'));
    });
    const quint16 port = test::freeLoopbackPort();
    ASSERT_EQ(policy.miStartProxyClick(QString::number(port), QStringLiteral("127.0.0.1")), QString());

    TestClient browser(port);
    ASSERT_TRUE(browser.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.ClientCount() == 1; }, 5000));
    m->CalculateTimerTimer();
    EXPECT_EQ(m->lblDownloadRate->text(), QStringLiteral(": 0 Bytes"));
    EXPECT_FALSE(m->ConnectStatusImage->isHidden());
    EXPECT_TRUE(m->SSLImage->isHidden());

    // Every byte from the browser counts as upload, the request included.
    const QByteArray request = "CONNECT 127.0.0.1:" + QByteArray::number(far.serverPort()) + " HTTP/1.1\r\n\r\n";
    browser.send(request);
    const QByteArray established = "HTTP/1.1 200 OK\r\n\r\n";
    ASSERT_EQ(browser.waitForBytes(established.size() + 102400).size(), established.size() + 102400);
    browser.send(QByteArray(4096 - request.size(), 'u'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return farReceived == 4096 - request.size(); }, 5000));
    clock.ms += 2000;
    m->CalculateTimerTimer();
    EXPECT_EQ(m->lblDownloadRate->text(), QStringLiteral(": 50.00 KBps."));
    EXPECT_EQ(m->lblUploadRate->text(), QStringLiteral(": 2.00 KBps."));
    EXPECT_FALSE(m->SSLImage->isHidden());
    EXPECT_EQ(m->Trend->points().last(), 50);

    browser.finishSending();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.ClientCount() == 0; }, 5000));
    m->CalculateTimerTimer();
    EXPECT_EQ(m->lblDownloadRate->text(), QStringLiteral(": 0 KBps."));
    EXPECT_EQ(m->lblUploadRate->text(), QStringLiteral(": 2.00 KBps."));
    EXPECT_TRUE(m->ConnectStatusImage->isHidden());
    EXPECT_TRUE(m->SSLImage->isHidden());
    EXPECT_EQ(m->Trend->points().last(), 0);

    // Open at shutdown: closed, its place written.
    m->move(140, 150);
    toggle.closeForShutdown();
    EXPECT_EQ(toggle.monitor(), nullptr);
    EXPECT_EQ(store.readInteger(kSection, "Form_Left", 0), 140);
    policy.miStopProxyClick();
}
