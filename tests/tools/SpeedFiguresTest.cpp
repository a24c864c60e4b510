/*
 * Checks SpeedFigures::compute, which turns bytes received over elapsed milliseconds into bits per
 * second, whole kilobytes per second and a minutes-and-seconds estimate of what remains of a known
 * total, plus its round and remaining helpers.
 */
#include "tools/SpeedFigures.h"

#include <gtest/gtest.h>

using namespace cloakly;

TEST(SpeedFigures, Table)
{
    struct Case {
        qint64 received, elapsedMs, total;
        qint64 bits, kbps;
        const char* remaining;
    };
    // First row: 2,048,000 bytes in 4 s is 512,000 bytes/s, so 4,096,000 bits/s and 500 KB/s; the
    // 1,024,000 bytes left take 2 s. A total of -1 means no size.
    const Case cases[] = {
        {2048000, 4000, 3072000, 4096000, 500, "0 min 2 sec"},
        {2048000, 4000, -1, 4096000, 500, "0 min 0 sec"},      // no size
        {102400, 0, 102400, 819200, 100, "0 min 0 sec"},       // within one tick: one second
        {1024, 1000, 1024 + 125 * 1024, 8192, 1, "2 min 5 sec"},
        {2560, 1000, -1, 20480, 2, "0 min 0 sec"},             // 2.5 KB/s: halves to even
        {3584, 1000, -1, 28672, 4, "0 min 0 sec"},             // 3.5 KB/s
        {0, 1000, 5000, 0, 0, "0 min 0 sec"},                  // no rate: no division by zero
        {9000, 1000, 5000, 72000, 9, "0 min 0 sec"},           // past the size: never negative
        {1, 8000, -1, 1, 0, "0 min 0 sec"},                    // 0.125 bytes/s x 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << " bytes in " << c.elapsedMs << " ms of " << c.total);
        const SpeedFigures f = SpeedFigures::compute(c.received, c.elapsedMs, c.total);
        EXPECT_EQ(f.bitsPerSecond, c.bits);
        EXPECT_EQ(f.kbps, c.kbps);
        EXPECT_EQ(f.remainingText, QLatin1String(c.remaining));
    }
    EXPECT_EQ(SpeedFigures::round(2.5), 2);
    EXPECT_EQ(SpeedFigures::round(3.5), 4);
    EXPECT_EQ(SpeedFigures::round(-0.5), 0);
    EXPECT_EQ(SpeedFigures::remaining(59), QStringLiteral("0 min 59 sec"));
    // Minutes are not carried into hours: 3600 s stays 60 min.
    EXPECT_EQ(SpeedFigures::remaining(3600), QStringLiteral("60 min 0 sec"));
}
