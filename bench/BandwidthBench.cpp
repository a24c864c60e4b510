// One update of the bandwidth monitor over 10,000 open proxy connections: the
// engine's client set read into samples and the figures computed
// (BM_Figures), and the whole timer tick of a shown window, labels and chart
// included (BM_MonitorTick). BM_SetWalk is the floor: walking the engine's
// set of clients and nothing else. The clock advances on every tick, so the texts
// change each time as they do in use. Runs headless (offscreen) unless
// QT_QPA_PLATFORM says otherwise.
#include "core/ConfigStore.h"
#include "platform/Clock.h"
#include "proxy_server/TProxyClient.h"
#include "tools/BandwidthFigures.h"
#include "tools/ui/TfrmBandWidthMonitor.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace cloakly;

namespace {

// Ticks of 500 ms, as the monitor's timer sees them.
class SteppingClock : public Clock {
public:
    qint64 tickMs() const override { return m_ms += 500; }
    qint64 nanoseconds() const override { return m_ms * 1000000; }

private:
    mutable qint64 m_ms = 10000000;
};

// Connections in every state: not yet connected onward, plain, tunnels.
struct Connections {
    explicit Connections(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<TProxyClient>();
            if (i % 10 != 0) {
                c->DownloadStartTime = c->UploadStartTime = 1000 + i;
                c->ReceivedBytes = 100000.0 * (i % 97);
                c->SentBytes = 700.0 * (i % 13);
            }
            c->IsConnect = i % 7 == 0;
            set.insert(c.get());
            owned.push_back(std::move(c));
        }
    }
    std::vector<std::unique_ptr<TProxyClient>> owned;
    QSet<TcpConnection*> set;
};

void BM_Figures(benchmark::State& state)
{
    const Connections connections(int(state.range(0)));
    SteppingClock clock;
    std::vector<ConnectionSample> samples;
    for (auto _ : state) {
        BandwidthFigures::sample(connections.set, samples);
        BandwidthFigures f = BandwidthFigures::compute(double(clock.tickMs()), samples);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_Figures)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SetWalk(benchmark::State& state)
{
    const Connections connections(int(state.range(0)));
    for (auto _ : state) {
        quintptr sum = 0;
        for (TcpConnection* c : connections.set)
            sum += quintptr(c);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SetWalk)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_MonitorTick(benchmark::State& state)
{
    const Connections connections(int(state.range(0)));
    SteppingClock clock;
    QTemporaryDir dir;
    ConfigStore store(dir.filePath(QStringLiteral("Program.Cfg")));
    TfrmBandWidthMonitor monitor(clock, store, [&](std::vector<ConnectionSample>& out) {
        BandwidthFigures::sample(connections.set, out);
    });
    monitor.CalculateTimer->stop();
    monitor.show();
    QApplication::processEvents();
    for (auto _ : state) {
        monitor.CalculateTimerTimer();
        // The repaint the tick asked for, as the event loop would run it.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MonitorTick)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform warns at every raise(), that is every tick.
        qputenv("QT_LOGGING_RULES", "default.warning=false");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
