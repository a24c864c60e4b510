// The profile search over a generated home of 100,000 folders, against `find`
// over the same tree (the target: at most twice its time).
#include "browser/ProfileSearch.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace cloakly;

namespace {

// 100 folders of 1,000 sub-folders each, one real profile among them.
const QTemporaryDir& home()
{
    // Static, so the tree outlives each benchmark and is shared by all three. QTemporaryDir
    // deletes it when the program exits.
    static QTemporaryDir dir;
    // Guards the build, so the 100,000 folders are made only on the first call.
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 100; ++i) {
            const QString top = dir.filePath(QStringLiteral("d%1").arg(i));
            for (int j = 0; j < 1000; ++j)
                QDir().mkpath(top + QStringLiteral("/s%1").arg(j));
        }
        // The single real profile: prefs.js with one line, and an empty compatibility.ini, which
        // opening for writing creates.
        const QString profile = dir.filePath(QStringLiteral(".mozilla/firefox/p.default"));
        QDir().mkpath(profile);
        QFile prefs(profile + QStringLiteral("/prefs.js"));
        prefs.open(QIODevice::WriteOnly);
        prefs.write("user_pref(\"a\", 1);\n");
        QFile compat(profile + QStringLiteral("/compatibility.ini"));
        compat.open(QIODevice::WriteOnly);
        made = true;
    }
    return dir;
}

void BM_ProfileSearch(benchmark::State& state)
{
    const QString root = home().path();
    for (auto _ : state) {
        ProfileSearch search;
        benchmark::DoNotOptimize(search.run(root));
    }
    state.counters["folders"] = 100101;
}
// At least 2 s per benchmark, timed in wall time. The find benchmark runs in a child process whose
// CPU time this process does not count, so wall time keeps all three comparable.
BENCHMARK(BM_ProfileSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// As the detection runs it: on the window's thread, a label showing the
// folder and the window repainting every 25 ms.
void BM_ProfileSearchWithWindow(benchmark::State& state)
{
    const QString root = home().path();
    QLabel label;
    label.resize(600, 30);
    label.show();
    int shown = 0;
    for (auto _ : state) {
        ProfileSearch search;
        // The third argument returns true on every call.
        search.onFolder = ProfileSearch::reportEvery(
            25,
            [&](const QString& folder) {
                // Each call updates the label text, which the window repaints, and counts one
                // report.
                label.setText(QStringLiteral(" Searching : ") + folder.toLower());
                ++shown;
            },
            [] { return true; });
        benchmark::DoNotOptimize(search.run(root));
    }
    // kAvgIterations divides the count by the iterations, giving reports per search.
    state.counters["repaints"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProfileSearchWithWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FindPrefsJs(benchmark::State& state)
{
    const QString root = home().path();
    for (auto _ : state) {
        QProcess find;
        find.start(QStringLiteral("find"), {root, QStringLiteral("-name"), QStringLiteral("prefs.js")});
        // -1 waits with no timeout, so each pass times one complete find.
        find.waitForFinished(-1);
        benchmark::DoNotOptimize(find.readAllStandardOutput());
    }
}
BENCHMARK(BM_FindPrefsJs)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform when none is set, so the label can be shown without a
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Created before benchmark::Initialize; QApplication takes argc by reference and removes the
    // Qt options it knows, so the benchmark library parses only the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
