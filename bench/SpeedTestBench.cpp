// The speed test window downloading one page directly, as a user would run
// it: a "Direct" row, the URL typed in, the window shown, Start pressed.
//
//   speedtest_bench URL [--runs N] [--limit SECONDS] [--hidden]
//
// For each run it prints one "RESULT key=value ..." line: wall time from
// Start until the button is enabled again, the body bytes counted, the row's
// final "Speed (KBps)" and the rate the bytes and the wall time give, how
// late a 10 ms timer fired at worst (the window freezes for that long), the
// number and mean size of the blocks the client handed over, CPU time, and
// VmRSS before, after and at its peak during the run, with the size of the
// body the client kept (it should keep none). "Before" is the window shown,
// just before Start; "after" is once it is closed and deleted. --hidden leaves
// the window unshown, which tells drawing costs from the download's. Use
// loopback URLs only.
#include "ProcessFigures.h"
#include "platform/Clock.h"
#include "tools/ui/TfrmSpeedTest.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace cloakly;
using namespace cloakly::bench;

namespace {

// Lets deferred deletes and pending paints run before memory is read.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int fail(const char* message)
{
    std::fprintf(stderr, "speedtest_bench: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The speed test window downloading URL directly."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("The page to download (loopback only)."));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs (default 1)."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption limitOption(QStringLiteral("limit"), QStringLiteral("Seconds per run (default 300)."),
                                         QStringLiteral("s"), QStringLiteral("300"));
    const QCommandLineOption hiddenOption(QStringLiteral("hidden"), QStringLiteral("Leave the window hidden."));
    parser.addOptions({runsOption, limitOption, hiddenOption});
    parser.process(app);
    bool runsOk = false, limitOk = false;
    const int runs = parser.value(runsOption).toInt(&runsOk);
    const int limitSeconds = parser.value(limitOption).toInt(&limitOk);
    if (parser.positionalArguments().size() != 1 || !runsOk || runs < 1 || !limitOk || limitSeconds < 1)
        return fail("usage: speedtest_bench URL [--runs N] [--limit SECONDS] [--hidden]");
    const QString url = parser.positionalArguments().first();

    SystemClock clock;
    for (int run = 1; run <= runs; ++run) {
        auto* window = new TfrmSpeedTest(clock);
        window->addRow(QStringLiteral("Direct"), QString(), QString(), QString());
        window->URLEdit->setText(url);
        if (!parser.isSet(hiddenOption))
            window->show();
        settle(200);  // shown and painted once before the clock starts
        const long rssBefore = statusKb("VmRSS:");
        const bool peakReset = resetPeak();
        const double cpuBefore = cpuSeconds();

        long chunks = 0;
        QObject::connect(&window->client(), &HttpClient::documentData, window, [&] { ++chunks; });

        // A widget program freezes for as long as this timer is late.
        double lateMaxMs = 0;
        int lateOver50 = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QElapsedTimer sinceTick;
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const double lateMs = double(sinceTick.nsecsElapsed()) / 1e6 - 10;
            sinceTick.start();
            lateMaxMs = std::max(lateMaxMs, lateMs);
            lateOver50 += lateMs > 50;
        });

        QElapsedTimer wall;
        ticker.start();
        sinceTick.start();
        wall.start();
        window->btnStartClick();
        const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
        while (!window->btnStart->isEnabled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        ticker.stop();
        const bool timedOut = !window->btnStart->isEnabled();
        if (timedOut)
            window->abortForShutdown();

        const qint64 bytes = window->client().bodyBytes();
        const qint64 kept = window->client().body().size();
        const QString rowKbps = window->TestProxyList->topLevelItem(0)->text(TfrmSpeedTest::SpeedColumn);
        const double wallKbps = wallMs > 0 ? double(bytes) / 1024.0 / (wallMs / 1000.0) : 0;
        const double cpu = cpuSeconds() - cpuBefore;
        const long rssDuring = statusKb("VmRSS:");
        const long rssPeak = peakReset ? statusKb("VmHWM:") : -1;
        const int error = window->client().errorText().isEmpty() ? 0 : 1;
        const QByteArray status = window->client().errorText().isEmpty()
                                      ? QByteArray::number(window->client().statusCode())
                                      : window->client().errorText().toUtf8().replace(' ', '_');
        delete window;
        settle(200);
        const long rssAfter = statusKb("VmRSS:");

        std::printf("RESULT run=%d wall_ms=%.1f bytes=%lld row_kbps=%s wall_kbps=%.0f window_vs_wall=%.3f "
                    "late_max_ms=%.1f late_over_50=%d chunks=%ld chunk_avg_b=%.0f cpu_s=%.2f rss_before_kb=%ld "
                    "rss_end_kb=%ld rss_after_kb=%ld rss_peak_kb=%ld body_kept_b=%lld status=%s failed=%d "
                    "timed_out=%d\n",
                    run, wallMs, static_cast<long long>(bytes), rowKbps.isEmpty() ? "-" : qPrintable(rowKbps),
                    wallKbps, wallKbps > 0 ? rowKbps.toDouble() / wallKbps : 0.0, lateMaxMs, lateOver50, chunks,
                    chunks ? double(bytes) / double(chunks) : 0.0, cpu, rssBefore, rssDuring, rssAfter, rssPeak,
                    static_cast<long long>(kept), status.constData(), error, timedOut ? 1 : 0);
        std::fflush(stdout);
    }
    return 0;
}
