// The proxy analyzer's run engine against a proxy_farm: every proxy the farm
// lists goes into a proxy list, the judge runs in this process on 127.0.0.1,
// and one ProxyAnalysisRun tests them all, as often as asked.
//
//   analyzer_bench FARM_FILE --workers M --timeout S [--runs N]
//
// For each run it prints one "RESULT key=value ..." line: wall time from
// start to finished, the ideal time (every proxy's busy time over M, and the
// list-order schedule on M workers with no overhead), the spread of single
// proxies' test times, how late a 10 ms timer fired at worst, the rows whose
// status or features differ from what the farm's behaviour calls for, CPU
// time, and VmRSS before, after the run and after giving freed heap back
// (malloc_trim), with RssAnon before and after that: this tells a leak from
// memory the allocator merely keeps, and from libraries first used in a run.
// Only loopback addresses are ever contacted.
#include "analysis/JudgeServer.h"
#include "analysis/ProxyAnalysisRun.h"
#include "ProcessFigures.h"
#include "platform/Clock.h"
#include "proxy_list/ProxyListModel.h"

#include <QByteArrayView>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <optional>
#include <queue>
#include <sys/resource.h>
#include <vector>

using namespace cloakly;
using namespace cloakly::bench;

namespace {

struct FarmProxy {
    QString address;
    QString port;
    QByteArray behaviour;
};

struct Farm {
    quint16 sslTarget = 0;
    quint16 tunnelTarget = 0;
    std::vector<FarmProxy> proxies;
};

std::optional<Farm> readFarm(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    Farm farm;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() != 2)
            continue;
        if (words[0] == "#ssl-target" || words[0] == "#tunnel-target") {
            (words[0] == "#ssl-target" ? farm.sslTarget : farm.tunnelTarget) = words[1].toUShort();
            continue;
        }
        const qsizetype colon = words[0].lastIndexOf(':');
        if (colon <= 0)
            continue;
        farm.proxies.push_back({QString::fromLatin1(words[0].left(colon)), QString::fromLatin1(words[0].mid(colon + 1)),
                                words[1]});
    }
    if (farm.proxies.empty() || farm.sslTarget == 0 || farm.tunnelTarget == 0) {
        error = path + QStringLiteral(": no proxies or no CONNECT targets listed");
        return std::nullopt;
    }
    return farm;
}

// What the analyzer should make of a proxy with this behaviour under this
// time limit; busySeconds is how long its test takes at the least.
struct Expected {
    ProxyStatus status = ProxyStatus::Down;
    bool connectWorks = false;  // both CONNECT tests answered "200"
    double busySeconds = 0;
    QString features() const
    {
        QString text = status == ProxyStatus::Anonymous     ? QStringLiteral("Anonymous")
                       : status == ProxyStatus::Transparent ? QStringLiteral("Transparent")
                                                            : QStringLiteral("Unknown!");
        return connectWorks ? text + QStringLiteral(", SSL, Tunneling") : text;
    }
};

std::optional<Expected> expectedFor(const QByteArray& behaviour, int timeoutMs)
{
    const double timeout = timeoutMs / 1000.0;
    if (behaviour == "anonymous")
        return Expected{ProxyStatus::Anonymous, true, 0};
    if (behaviour == "forwarded-last" || behaviour == "forwarded-first" || behaviour == "lower-case")
        return Expected{ProxyStatus::Transparent, true, 0};
    if (behaviour == "connect-refused")
        return Expected{ProxyStatus::Anonymous, false, 0};
    if (behaviour == "connect-split")
        return Expected{ProxyStatus::Anonymous, true, 0.1};
    // GET stalls after the marker or never ends; CONNECT is served as usual.
    if (behaviour == "marker-stall")
        return Expected{ProxyStatus::Down, true, timeout};
    if (behaviour == "endless-body")
        return Expected{ProxyStatus::Down, true, 0};
    if (behaviour == "silent")
        return Expected{ProxyStatus::Down, false, timeout};
    if (behaviour == "refused" || behaviour == "garbage" || behaviour == "endless-header" || behaviour == "bad-status")
        return Expected{ProxyStatus::Down, false, 0};
    if (behaviour.startsWith("delayed")) {
        bool ok = false;
        const int delayMs = behaviour.mid(7).toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (delayMs < timeoutMs)
            return Expected{ProxyStatus::Anonymous, true, delayMs / 1000.0};
        return Expected{ProxyStatus::Down, false, timeout};
    }
    return std::nullopt;
}

// Busy times handed out in list order to whichever worker is free first: the
// run's duration if dispatching and testing cost nothing.
double scheduleSeconds(const std::vector<Expected>& expected, int workers)
{
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    for (int i = 0; i < workers; ++i)
        freeAt.push(0);
    double end = 0;
    for (const Expected& e : expected) {
        const double done = freeAt.top() + e.busySeconds;
        freeAt.pop();
        freeAt.push(done);
        end = std::max(end, done);
    }
    return end;
}

// Two hundred workers hold six hundred sockets, and the judge as many again:
// more than the usual soft limit of 1,024 descriptors.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The judge on a port nobody holds now (another process may take it between
// the probe and the listen, hence the retries).
QString startJudge(JudgeServer& judge)
{
    judge.address = "127.0.0.1";
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const QString port = QString::number(probe.serverPort());
        probe.close();
        judge.ports = {port};
        if (!judge.start().isEmpty())
            return port;
    }
    return {};
}

// Lets deferred deletes and closing connections finish before memory is read:
// until the judge holds no connection and 300 ms have passed, 5 s at most.
void settle(JudgeServer& judge)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if ((waited.elapsed() >= 300 && judge.server().connectionCount() == 0) || waited.elapsed() >= 5000)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

struct RunResult {
    double seconds = 0;
    double cpuSeconds = 0;
    double lateMaxMs = 0;
    int lateOver50 = 0;
    // Each proxy's test, from its dispatch to its result: the spread shows
    // whether a slow run is slow throughout or in bursts.
    double testMinMs = 0;
    double testP50Ms = 0;
    double testP99Ms = 0;
    double testMaxMs = 0;
    int misclassified = 0;
    int featuresWrong = 0;
    long rssBefore = 0;
    long rssAfter = 0;
    long rssTrimmed = 0;
    long anonBefore = 0;
    long anonTrimmed = 0;
};

int fail(const QString& message)
{
    std::fprintf(stderr, "analyzer_bench: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The proxy analyzer's run over a proxy_farm's proxies."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("farm-file"), QStringLiteral("The list proxy_farm wrote."));
    const QCommandLineOption workersOption(QStringLiteral("workers"), QStringLiteral("Workers (m)."),
                                           QStringLiteral("m"), QStringLiteral("200"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("Time limit per proxy."),
                                           QStringLiteral("seconds"), QStringLiteral("8"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Identical runs (default 2)."),
                                        QStringLiteral("n"), QStringLiteral("2"));
    parser.addOptions({workersOption, timeoutOption, runsOption});
    parser.process(app);

    bool ok[3] = {};
    const int workers = parser.value(workersOption).toInt(&ok[0]);
    const int timeoutSeconds = parser.value(timeoutOption).toInt(&ok[1]);
    const int runs = parser.value(runsOption).toInt(&ok[2]);
    if (parser.positionalArguments().size() != 1 || !ok[0] || !ok[1] || !ok[2] || workers < 1 || timeoutSeconds < 1
        || runs < 1)
        return fail(QStringLiteral("usage: analyzer_bench FARM_FILE [--workers M] [--timeout S] [--runs N]"));

    QString error;
    const std::optional<Farm> farm = readFarm(parser.positionalArguments().first(), error);
    if (!farm)
        return fail(error);
    const int timeoutMs = timeoutSeconds * 1000;
    std::vector<Expected> expected;
    for (const FarmProxy& proxy : farm->proxies) {
        const std::optional<Expected> e = expectedFor(proxy.behaviour, timeoutMs);
        if (!e)
            return fail(QStringLiteral("unknown behaviour \"%1\"").arg(QString::fromLatin1(proxy.behaviour)));
        expected.push_back(*e);
    }
    raiseFileLimit();

    JudgeServer judge;
    const QString judgePort = startJudge(judge);
    if (judgePort.isEmpty())
        return fail(QStringLiteral("the judge did not start: ") + judge.lastError());

    ProxyListModel list;
    QList<int> rows;
    for (const FarmProxy& proxy : farm->proxies) {
        ProxyRecord record;
        record.Address = proxy.address;
        record.Port = proxy.port;
        rows << list.append(record);
    }

    TProxyAnalyzer::Tests tests;
    tests.http = tests.ssl = tests.tunnel = true;
    tests.judgeUrl = QStringLiteral("http://127.0.0.1:") + judgePort;
    tests.sslTarget = "127.0.0.1:" + QByteArray::number(farm->sslTarget);
    tests.tunnelTarget = "127.0.0.1:" + QByteArray::number(farm->tunnelTarget);
    tests.timeoutMs = timeoutMs;

    double busy = 0;
    for (const Expected& e : expected)
        busy += e.busySeconds;
    const int n = int(farm->proxies.size());
    const double ideal = busy / workers;
    const double schedule = scheduleSeconds(expected, workers);
    std::printf("analyzer_bench: %d proxies, judge on 127.0.0.1:%s, %d workers, %d s limit, %d runs\n", n,
                qPrintable(judgePort), workers, timeoutSeconds, runs);
    std::fflush(stdout);

    SystemClock clock;
    for (int run = 1; run <= runs; ++run) {
        for (int row = 0; row < n; ++row)
            list.setStatus(row, ProxyStatus::Unchecked, QStringLiteral("Unknown!"), QStringLiteral("0"));
        RunResult result;
        result.rssBefore = statusKb();
        result.anonBefore = statusKb("RssAnon:");
        const double cpuBefore = cpuSeconds();
        {
            ProxyAnalysisRun analysis(list, rows, tests, workers, QStringLiteral("127.0.0.1"), clock);

            // A widget program would freeze for as long as this timer is late.
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            ticker.setInterval(10);
            QElapsedTimer sinceTick;
            QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
                const double lateMs = double(sinceTick.nsecsElapsed()) / 1e6 - 10;
                sinceTick.start();
                result.lateMaxMs = std::max(result.lateMaxMs, lateMs);
                result.lateOver50 += lateMs > 50;
            });

            QElapsedTimer wall;
            std::vector<qint64> dispatchedNs(size_t(n), -1);
            std::vector<qint64> testNs;
            testNs.reserve(size_t(n));
            QObject::connect(&list, &QAbstractItemModel::dataChanged, &analysis,
                             [&](const QModelIndex& first, const QModelIndex& last) {
                                 for (int row = first.row(); row <= last.row(); ++row) {
                                     if (list.status(row) == ProxyStatus::Unchecked)
                                         dispatchedNs[size_t(row)] = wall.nsecsElapsed();
                                     else if (dispatchedNs[size_t(row)] >= 0)
                                         testNs.push_back(wall.nsecsElapsed() - dispatchedNs[size_t(row)]);
                                 }
                             });
            QEventLoop loop;
            QObject::connect(&analysis, &ProxyAnalysisRun::finished, &loop, [&] {
                result.seconds = double(wall.nsecsElapsed()) / 1e9;
                loop.quit();
            });
            ticker.start();
            sinceTick.start();
            wall.start();
            analysis.start();
            if (analysis.running())
                loop.exec();
            ticker.stop();
            result.cpuSeconds = cpuSeconds() - cpuBefore;
            std::sort(testNs.begin(), testNs.end());
            if (!testNs.empty()) {
                const auto at = [&](double q) { return double(testNs[size_t(q * double(testNs.size() - 1))]) / 1e6; };
                result.testMinMs = at(0);
                result.testP50Ms = at(0.5);
                result.testP99Ms = at(0.99);
                result.testMaxMs = at(1);
            }
        }

        int shown = 0;
        for (int row = 0; row < n; ++row) {
            const ProxyRecord& record = list.record(row);
            const bool statusWrong = list.status(row) != expected[size_t(row)].status;
            const bool featuresWrong = record.Features != expected[size_t(row)].features();
            result.misclassified += statusWrong;
            result.featuresWrong += featuresWrong;
            if ((statusWrong || featuresWrong) && shown++ < 5) {
                std::fprintf(stderr, "analyzer_bench: run %d: %s:%s %s: expected \"%s\", got \"%s\" after %s s\n",
                             run, qPrintable(record.Address), qPrintable(record.Port),
                             farm->proxies[size_t(row)].behaviour.constData(),
                             qPrintable(expected[size_t(row)].features()), qPrintable(record.Features),
                             qPrintable(record.Speed));
            }
        }

        settle(judge);
        result.rssAfter = statusKb();
        malloc_trim(0);
        result.rssTrimmed = statusKb();
        result.anonTrimmed = statusKb("RssAnon:");
        std::printf("RESULT run=%d proxies=%d m=%d timeout_s=%d seconds=%.3f ideal_s=%.3f schedule_s=%.3f "
                    "test_min_ms=%.0f test_p50_ms=%.0f test_p99_ms=%.0f test_max_ms=%.0f late_max_ms=%.1f "
                    "late_over_50=%d misclassified=%d features_wrong=%d cpu_s=%.2f rss_before_kb=%ld "
                    "rss_after_kb=%ld rss_trimmed_kb=%ld anon_before_kb=%ld anon_trimmed_kb=%ld\n",
                    run, n, workers, timeoutSeconds, result.seconds, ideal, schedule, result.testMinMs,
                    result.testP50Ms, result.testP99Ms, result.testMaxMs, result.lateMaxMs, result.lateOver50,
                    result.misclassified, result.featuresWrong, result.cpuSeconds, result.rssBefore, result.rssAfter,
                    result.rssTrimmed, result.anonBefore, result.anonTrimmed);
        std::fflush(stdout);
    }
    judge.stop();
    return 0;
}
