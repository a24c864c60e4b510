/*
 * Tests ClassifyProxy, AnalyzerStopwatch and ConnectReply. ClassifyProxy turns the results of the
 * proxy tests into a status and a feature text. AnalyzerStopwatch counts seconds from a Clock.
 * ConnectReply gathers a CONNECT answer across several reads. The feature text gives the anonymity
 * word first, then adds ", SSL" and ", Tunneling" for each CONNECT reply with status 200.
 * SteppedClock lets the stopwatch cases set the time by hand.
 */
#include "analysis/ProxyVerdict.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

const QByteArray kMarker = "<!Created by #Kestrune#><BR>\r\n";

TEST(ProxyVerdict, Classification)
{
    struct Case {
        const char* what;
        ProxyTestOutcome outcome;
        ProxyStatus status;
        const char* features;
    };
    // Builds an outcome in which the HTTP test ran; completed false stands for a transfer that
    // never finished.
    const auto http = [](QByteArray body, bool completed = true) {
        ProxyTestOutcome o;
        o.httpTested = true;
        o.httpCompleted = completed;
        o.body = std::move(body);
        return o;
    };
    const auto with = [](ProxyTestOutcome o, QByteArray ssl, QByteArray tunnel) {
        o.sslReply = std::move(ssl);
        o.tunnelReply = std::move(tunnel);
        return o;
    };
    const Case cases[] = {
        {"anonymous", http(kMarker + "HDR2) Accept: */*<BR>\r\n"), ProxyStatus::Anonymous, "Anonymous"},
        {"transparent", http(kMarker + "HDR3) X-Forwarded-For: 1.2.3.4<BR>\r\n"), ProxyStatus::Transparent,
         "Transparent"},
        {"plain substring: 11.2.3.45 holds 1.2.3.4", http(kMarker + "HDR2) Via: 11.2.3.45<BR>\r\n"),
         ProxyStatus::Transparent, "Transparent"},
        {"marker after a blank line", http("\r\n" + kMarker), ProxyStatus::Down, "Unknown!"},
        {"empty body", http(""), ProxyStatus::Down, "Unknown!"},
        {"marker then stall: timed out", http(kMarker, false), ProxyStatus::Down, "Unknown!"},
        {"both CONNECTs", with(http(kMarker), "HTTP/1.0 200 Connection established\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n:irc NOTICE"),
         ProxyStatus::Anonymous, "Anonymous, SSL, Tunneling"},
        {"SSL refused, down", with(http("", false), "HTTP/1.0 403 Forbidden\r\n\r\n", "HTTP/1.0 200 x\r\n\r\n"),
         ProxyStatus::Down, "Unknown!, Tunneling"},
        {"all tests off", ProxyTestOutcome{}, ProxyStatus::Down, "Unknown!"},
    };
    for (const Case& c : cases) {
        const ProxyVerdict v = ClassifyProxy(c.outcome, "1.2.3.4");
        EXPECT_EQ(v.status, c.status) << c.what;
        EXPECT_EQ(v.features, c.features) << c.what;
    }
}

// A "200" split over two reads is still a 200; a greeting right after the
// reply does not hide it; the reply is complete at the header's end.
TEST(ProxyVerdict, ConnectReplyAccumulates)
{
    // The first read, "HTTP/1.0 2", is not yet complete. The second read finishes the header, and
    // the bytes after the blank line do not hide the 200.
    ConnectReply reply;
    EXPECT_FALSE(reply.add("HTTP/1.0 2"));
    EXPECT_TRUE(reply.add("00 Connection established\r\n\r\n:irc.farm NOTICE * :hello\r\n"));
    ProxyTestOutcome o;
    o.sslReply = reply.bytes();
    // No HTTP test ran, so the anonymity part reads "Unknown!", followed by SSL.
    EXPECT_EQ(ClassifyProxy(o, "1.2.3.4").features, "Unknown!, SSL");

    reply.clear();
    // Two 3000-byte reads never reach a header end. The second read crosses the limit, so it
    // reports complete and keeps exactly kMaxBytes.
    EXPECT_FALSE(reply.add(QByteArray(3000, 'x')));
    EXPECT_TRUE(reply.add(QByteArray(3000, 'x')));  // endless bytes stop at 4 KiB
    EXPECT_EQ(reply.bytes().size(), ConnectReply::kMaxBytes);
}

// The clock's time is set by hand, and nanoseconds are derived from the same milliseconds value.
class SteppedClock : public Clock {
public:
    qint64 ms = 1000000;
    qint64 tickMs() const override { return ms; }
    qint64 nanoseconds() const override { return ms * 1000000; }
};

TEST(ProxyVerdict, StopwatchCountsTicksOf55Ms)
{
    SteppedClock clock;
    clock.ms = 55 * 1000;  // on a tick boundary, as the cases count from one
    AnalyzerStopwatch watch(clock);
    watch.start();
    // The cases fit whole 55 ms ticks rounded to seconds. 549 ms holds 9 ticks (495 ms, which
    // rounds to 0), while 550 ms holds 10 ticks (550 ms, which rounds to 1). 1540 ms holds 28
    // ticks (1.54 s, which rounds to 2).
    const std::pair<int, int> cases[] = {{0, 0}, {549, 0}, {550, 1}, {1539, 1}, {1540, 2}, {20000, 20}};
    for (const auto& [elapsed, seconds] : cases) {
        clock.ms = 55 * 1000 + elapsed;
        EXPECT_EQ(watch.elapsedSeconds(), seconds) << elapsed << " ms";
    }
}

} // namespace
