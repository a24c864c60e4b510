// How the proxy definer and the "Load Proxy List" dialog keep up with large
// loaded lists, and whether the event loop stays responsive meanwhile. A 5 ms
// precise timer runs throughout; its longest gap between two ticks is how long
// a window would have stopped repainting.
//
//   definer:      10,000 host names, 50 resolvers, every lookup answered after
//                 10 ms by a scripted resolver: wall time against the ideal
//                 ceil(10000 / 50) x 10 ms, rows out, most lookups in flight.
//   dialog:       10,000 dotted addresses (no lookups) through the dialog,
//                 from show() until every row is in its list and the progress
//                 panel is hidden; also how often the list repainted.
//   dialog_large: the same with 100,000 addresses.
//
//   definer_bench [--runs N]   (QT_QPA_PLATFORM defaults to offscreen)
//
// Each run prints one "RESULT key=value ..." line; the exit status is 1 when a
// target was missed. No network is used.
#include "acquisition/ProxyDefiner.h"
#include "acquisition/ui/TfrmLoadProxyList.h"
#include "core/UserPrompts.h"
#include "support/ScriptedNameResolver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace cloakly;
using test::ScriptedNameResolver;

namespace {

// The dialog asks nothing while it fills; anything it does ask is reported
// and answered No / Cancel.
class NoPrompts : public UserPrompts {
    static void unexpected(const QString& text) { std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(text)); }

public:
    void error(const QString& text) override { unexpected(text); }
    void warning(const QString& text) override { unexpected(text); }
    void information(const QString& text) override { unexpected(text); }
    bool confirm(const QString& text, bool) override { return unexpected(text), false; }
    QString openFile(const QString& filters) override { return unexpected(filters), QString(); }
    int runModal(QDialog&) override { return unexpected(QStringLiteral("modal dialog")), int(ModalResult::Cancel); }
};

// The longest gap between two ticks of a 5 ms precise timer, counted from
// start() so a stall before the first tick shows too.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start()
    {
        m_maxNs = 0;
        m_since.start();
        m_timer.start();
    }
    double stopMs()
    {
        tick();  // the stretch after the last tick counts as well
        m_timer.stop();
        return double(m_maxNs) / 1e6;
    }

private:
    void tick()
    {
        m_maxNs = std::max(m_maxNs, m_since.nsecsElapsed());
        m_since.start();
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_maxNs = 0;
};

// Runs the event loop until done is set or the time limit; false on the limit.
bool runUntil(QEventLoop& loop, bool& done, int limitMs)
{
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    if (!done)
        loop.exec();
    return done;
}

// Lets deleteLater()s from the previous run go before the next one starts.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool benchDefiner(int run)
{
    constexpr int kEntries = 10000;
    constexpr int kResolvers = 50;
    constexpr int kDelayMs = 10;
    QStringList hosts;
    QStringList ports;
    for (int i = 0; i < kEntries; ++i) {
        hosts << QStringLiteral("host%1.example.com").arg(i);
        ports << QStringLiteral("8080");
    }
    ScriptedNameResolver resolver;
    resolver.setDefault(ScriptedNameResolver::answer(QStringLiteral("203.0.113.7"), kDelayMs));
    DefinerSettings settings;
    settings.loadOnlyIp = false;
    settings.checkProxyDomain = false;
    settings.resolvers = kResolvers;
    settings.timeoutSeconds = 10;
    ProxyDefiner definer(resolver, settings);

    // The definer's own count (taken, not yet collected): every entry here is
    // usable, so none is skipped. The resolver's count drops a little earlier,
    // when its answer is posted.
    int definerMax = 0;
    QObject::connect(&definer, &ProxyDefiner::progress, &definer, [&] {
        definerMax = std::max(definerMax, definer.nextIndex() - definer.collected());
    });
    QEventLoop loop;
    bool done = false;
    QElapsedTimer wall;
    double wallMs = 0;
    QObject::connect(&definer, &ProxyDefiner::finished, &loop, [&] {
        wallMs = double(wall.nsecsElapsed()) / 1e6;
        done = true;
        loop.quit();
    });
    GapMeter gaps;
    gaps.start();
    wall.start();
    definer.start(hosts, ports);
    const bool finished = runUntil(loop, done, 60000);
    const double gapMs = gaps.stopMs();
    const double idealMs = double((kEntries + kResolvers - 1) / kResolvers) * kDelayMs;
    const int rowsOut = int(definer.rows().size());
    const int maxInFlight = std::max(resolver.maxInFlight(), definerMax);
    const bool ok = finished && rowsOut == kEntries && maxInFlight <= kResolvers;
    std::printf("RESULT bench=definer run=%d entries=%d resolvers=%d wall_ms=%.1f ideal_ms=%.1f ratio=%.3f "
                "ratio_target=1.20 max_gap_ms=%.1f gap_target_ms=50 rows_out=%d resolver_max_in_flight=%d "
                "definer_max_in_flight=%d ok=%d\n",
                run, kEntries, kResolvers, finished ? wallMs : -1.0, idealMs, wallMs / idealMs, gapMs, rowsOut,
                resolver.maxInFlight(), definerMax, int(ok));
    std::fflush(stdout);
    return ok && wallMs <= idealMs * 1.2 && gapMs < 50;
}

bool benchDialog(const char* name, int entries, double targetMs, int run)
{
    ScriptedNameResolver resolver;  // asked nothing: addresses need no lookup here
    DefinerSettings settings;
    settings.checkProxyDomain = false;
    settings.resolvers = 50;
    NoPrompts prompts;
    TfrmLoadProxyList dialog(resolver, settings, prompts);
    for (int i = 0; i < entries; ++i) {
        dialog.Hosts << QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
        dialog.Ports << QStringLiteral("3128");
    }

    // The panel hides when the dialog has taken the definer's end; the list's
    // paints show whether it kept redrawing as rows came in.
    QEventLoop loop;
    bool done = false;
    struct Watch : QObject {
        std::function<void()> onHide;
        QObject* list = nullptr;
        int paints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && watched != list)
                onHide();
            paints += event->type() == QEvent::Paint && watched == list;
            return false;
        }
    } watch;
    watch.onHide = [&] {
        done = true;
        loop.quit();
    };
    dialog.ProxyLoad_Panel->installEventFilter(&watch);
    watch.list = dialog.LoadProxyList->viewport();
    watch.list->installEventFilter(&watch);

    GapMeter gaps;
    QElapsedTimer wall;
    gaps.start();
    wall.start();
    dialog.show();
    const bool finished = runUntil(loop, done, 300000);
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const double gapMs = gaps.stopMs();
    const int rowsIn = int(dialog.rows().size());
    const bool ok = finished && rowsIn == entries && !dialog.resolving() && dialog.ProxyLoad_Panel->isHidden()
                    && resolver.asked().isEmpty();
    std::printf("RESULT bench=%s run=%d entries=%d wall_ms=%.1f", name, run, entries, wallMs);
    if (targetMs > 0)
        std::printf(" target_ms=%.0f", targetMs);
    std::printf(" max_gap_ms=%.1f rows_in=%d list_paints=%d ok=%d\n", gapMs, rowsIn, watch.paints, int(ok));
    std::fflush(stdout);
    dialog.ProxyLoad_Panel->removeEventFilter(&watch);
    dialog.LoadProxyList->viewport()->removeEventFilter(&watch);
    dialog.hide();
    return ok && (targetMs <= 0 || wallMs < targetMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The proxy definer and the Load Proxy List dialog under load."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each bench (default 3)."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    parser.addOption(runsOption);
    parser.process(app);
    bool ok = false;
    const int runs = parser.value(runsOption).toInt(&ok);
    if (!ok || runs < 1) {
        std::fprintf(stderr, "usage: definer_bench [--runs N]\n");
        return 2;
    }

    // Targets missed are reported in the exit status, after every bench ran.
    bool allMet = true;
    for (int run = 1; run <= runs; ++run, settle())
        allMet &= benchDefiner(run);
    for (int run = 1; run <= runs; ++run, settle())
        allMet &= benchDialog("dialog", 10000, 1000, run);
    for (int run = 1; run <= runs; ++run, settle())
        allMet &= benchDialog("dialog_large", 100000, 0, run);
    return allMet ? 0 : 1;
}
