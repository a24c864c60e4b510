#include "tools/BandwidthFigures.h"

#include "proxy_server/TProxyClient.h"

#include <gtest/gtest.h>

#include <climits>

using namespace cloakly;

namespace {

constexpr double kNow = 1000000;

// A connection whose outgoing side came up `seconds` ago.
ConnectionSample since(double seconds, double received, double sent = 0, bool tunnel = false)
{
    const double start = kNow - seconds * 1000;
    return {.isConnect = tunnel, .downloadStartTime = start, .receivedBytes = received, .uploadStartTime = start,
            .sentBytes = sent};
}

} // namespace

TEST(BandwidthFigures, Table)
{
    struct Case {
        const char* name;
        std::vector<ConnectionSample> open;
        const char* download;
        const char* upload;
        qint64 bar;
        bool tunnel;
    };
    const Case cases[] = {
        {"50 KB/s", {since(2, 102400)}, ": 50.00 KBps.", ": 0 Bytes", 50, false},
        {"below 1 KB/s", {since(4, 1000, 1000)}, ": 250 Bytes", ": 250 Bytes", 0, false},
        {"sums", {since(1, 51200, 512), since(2, 51200, 1024, true)}, ": 75.00 KBps.", ": 1.00 KBps.", 75, true},
        {"the same tick: one second", {since(0, 2048)}, ": 2.00 KBps.", ": 0 Bytes", 2, false},
        {"not yet connected onward", {{.isConnect = true, .receivedBytes = 4096, .sentBytes = 300}},
         ": 0 Bytes", ": 0 Bytes", 0, true},
        {"a started one beside one not yet up", {since(1, 3072), {.receivedBytes = 1e9}}, ": 3.00 KBps.",
         ": 0 Bytes", 3, false},
        // Halves to even: 2.5 and 3.5 KB/s, 0.5 and 1.5 bytes/s, 1.125 KB/s.
        {"bar 2.5", {since(1, 2560)}, ": 2.50 KBps.", ": 0 Bytes", 2, false},
        {"bar 3.5", {since(1, 3584)}, ": 3.50 KBps.", ": 0 Bytes", 4, false},
        {"bytes 0.5 and 1.5", {since(2, 1, 3)}, ": 0 Bytes", ": 2 Bytes", 0, false},
        {"hundredths", {since(1, 1152)}, ": 1.12 KBps.", ": 0 Bytes", 1, false},
        {"no grouping", {since(1, 1048576000)}, ": 1024000.00 KBps.", ": 0 Bytes", 1024000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BandwidthFigures f = BandwidthFigures::compute(kNow, c.open);
        EXPECT_TRUE(f.connected);
        EXPECT_EQ(f.tunnel, c.tunnel);
        EXPECT_EQ(f.downloadText, QLatin1String(c.download));
        EXPECT_EQ(f.uploadText.value_or("(kept)"), QLatin1String(c.upload));
        EXPECT_EQ(f.bar, c.bar);
    }
}

// Nothing open: the download line resets, the upload line is left as it was.
TEST(BandwidthFigures, NothingOpen)
{
    const BandwidthFigures f = BandwidthFigures::compute(kNow, {});
    EXPECT_FALSE(f.connected);
    EXPECT_FALSE(f.tunnel);
    EXPECT_EQ(f.downloadText, QStringLiteral(": 0 KBps."));
    EXPECT_FALSE(f.uploadText.has_value());
    EXPECT_EQ(f.bar, 0);
}

// The engine's connections as the monitor reads them; one of another class
// than the relay policy's is open with nothing transferred.
TEST(BandwidthFigures, SamplesTheEnginesConnections)
{
    TProxyClient relayed;
    relayed.IsConnect = true;
    relayed.DownloadStartTime = 10;
    relayed.ReceivedBytes = 20;
    relayed.UploadStartTime = 30;
    relayed.SentBytes = 40;
    THttpProxyClient plain;
    std::vector<ConnectionSample> out(5);
    BandwidthFigures::sample({&relayed, &plain}, out);
    ASSERT_EQ(out.size(), 2u);
    if (out[0].receivedBytes == 0)
        std::swap(out[0], out[1]);
    EXPECT_TRUE(out[0].isConnect);
    EXPECT_EQ(out[0].downloadStartTime, 10);
    EXPECT_EQ(out[0].receivedBytes, 20);
    EXPECT_EQ(out[0].uploadStartTime, 30);
    EXPECT_EQ(out[0].sentBytes, 40);
    EXPECT_FALSE(out[1].isConnect);
    EXPECT_EQ(out[1].downloadStartTime, 0);
    EXPECT_EQ(out[1].receivedBytes + out[1].sentBytes, 0);
}

TEST(MonitorGeometry, Snap)
{
    const QRect screen(0, 0, 800, 600);
    const QRect second(800, 0, 1024, 768);
    struct Case {
        QRect on;
        QPoint at;
        QPoint snapped;
    };
    const Case cases[] = {
        {screen, {800 - 228 - 5, 300}, {800 - 228, 300}},   // 5 px from the right edge: flush
        {screen, {5, 9}, {0, 0}},
        {screen, {300, 600 - 78 - 3}, {300, 600 - 78}},
        {screen, {10, 10}, {10, 10}},                        // exactly the margin: stays
        {screen, {800 - 228 - 10, 600 - 78 - 10}, {800 - 228 - 10, 600 - 78 - 10}},
        {screen, {-50, 700}, {0, 600 - 78}},                 // beyond the edges
        {second, {805, 40}, {800, 40}},                      // the second screen's own edges
        {second, {1824 - 228 - 4, 768 - 78 - 2}, {1824 - 228, 768 - 78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        EXPECT_EQ(MonitorGeometry::snap(QRect(c.at, QSize(228, 78)), c.on), c.snapped);
    }
}

// A saved place off every screen, or a size out of range, gives the defaults:
// flush with the primary screen's right edge, at its top, 228 x 78.
TEST(MonitorGeometry, Restore)
{
    const QList<QRect> screens{{0, 0, 800, 600}, {800, 0, 1024, 768}};
    const QRect defaults(800 - 228, 0, 228, 78);
    EXPECT_EQ(MonitorGeometry::defaults(screens[0]), defaults);
    struct Case {
        int left, top, width, height;
        bool kept;
    };
    const Case cases[] = {
        {100, 100, 228, 78, true},
        {1500, 600, 228, 78, true},      // on the second screen
        {1000, 100, 900, 300, true},     // wider than the first screen, not than its own
        {100, 100, 100, 40, true},       // the smallest allowed
        {-2000, 50, 228, 78, false},     // a screen that is gone
        {-150, 50, 228, 78, false},      // mostly off: its centre is
        {100, 100, 99, 78, false},
        {100, 100, 228, 39, false},
        {0, 0, 801, 78, false},          // larger than its screen
        {100, 100, -228, 78, false},
        {INT_MAX - 10, 0, 228, 78, false},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        EXPECT_EQ(MonitorGeometry::restore(c.left, c.top, c.width, c.height, screens, screens[0]),
                  c.kept ? QRect(c.left, c.top, c.width, c.height) : defaults);
    }
}
