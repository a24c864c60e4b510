// Whether the wizard's unattended chain adds waiting of its own. The real
// program runs headless over a farm of scripted loopback proxies, each on its
// own 127.0.0.x address (the wizard keeps one proxy per address); the remote
// judge that tells the active IP is a loopback one, and the program's own
// judge listens on 127.0.0.1. Each run, in a fresh program folder:
//
//   chain:    the candidates pasted into the wizard ("Load From Clipboard"),
//             Next through to the chain; timed from the Next that starts it
//             (its 100 ms start timer included) to the chain's end, when
//             "FinishPage" shows.
//   analysis: the same rows, in the order the chain's definer gives them,
//             through the list page's "Analyze All", until the panel says
//             "Proxy Analyze Completed!".
//   definer:  ProxyDefiner over the same texts with the same settings
//             (CheckProxyDomain off: no lookups).
//
// overhead = chain - (analysis + definer); the target is under a second. The
// chain's own steps are timed too, so a miss shows where the time went. Every
// row's verdict is checked against its proxy's behaviour in both runs.
//
//   wizard_bench [--runs N] [--anonymous N] [--transparent N] [--refused N]
//                [--silent N] [--timeout S] [--workers N] [--label TEXT]
//
// Each run prints one "RESULT key=value ..." line, then "SUMMARY" lines give
// min/median/max; the exit status is 1 when a target was missed. All traffic
// stays on 127.0.0.0/8; HOME and the XDG folders point at a temporary folder.
#include "acquisition/ProxyDefiner.h"
#include "acquisition/WizardChain.h"
#include "acquisition/ui/TfrmWizard.h"
#include "app/CloaklyApp.h"
#include "core/UserPrompts.h"
#include "core/ui/ProgramLife.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"
#include "support/LoopbackJudge.h"
#include "support/ProxyFarm.h"
#include "support/ScriptedNameResolver.h"
#include "support/TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cloakly;
using test::ProxyFarm;
using Behaviour = ProxyFarm::Behaviour;

namespace {

constexpr int kChainLimitMs = 300000;
constexpr double kTargetOverheadMs = 1000;

int fail(const char* message)
{
    std::fprintf(stderr, "wizard_bench: %s\n", message);
    return 2;
}

QElapsedTimer g_clock;
double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

// Runs events until done() or the limit; false on the limit. Timings come
// from the program's own signals, not from this loop.
bool waitFor(const std::function<bool()>& done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Answers the prompts of a run: Yes to the replace question, the wizard
// handed to the run, any other dialog (the IP warning after Finish) closed.
// Anything else is reported and answered No / Cancel.
class BenchPrompts : public UserPrompts {
public:
    std::function<void(QDialog&)> driveWizard;
    std::function<void()> onReplaceQuestion;
    QStringList unexpected;

    void error(const QString& text) override { note(QStringLiteral("error: ") + text); }
    void warning(const QString& text) override { note(QStringLiteral("warning: ") + text); }
    void information(const QString& text) override { note(QStringLiteral("information: ") + text); }
    bool confirm(const QString& text, bool) override
    {
        if (text.startsWith(QLatin1String("This wizard will delete all proxy"))) {
            if (onReplaceQuestion)
                onReplaceQuestion();
            return true;
        }
        note(QStringLiteral("confirm: ") + text);
        return false;
    }
    QString openFile(const QString& filters) override
    {
        note(QStringLiteral("open file: ") + filters);
        return {};
    }
    int runModal(QDialog& dialog) override
    {
        dialog.show();
        if (qobject_cast<TfrmWizard*>(&dialog) && driveWizard) {
            driveWizard(dialog);
            if (dialog.isVisible())
                dialog.done(int(ModalResult::Cancel));
            return int(ModalResult::Cancel);
        }
        if (QByteArrayView(dialog.metaObject()->className()).endsWith("TfrmSpecialMessage")) {
            dialog.done(int(ModalResult::No));
            return int(ModalResult::No);
        }
        note(QStringLiteral("dialog: ") + QLatin1String(dialog.metaObject()->className()));
        dialog.done(int(ModalResult::Cancel));
        return int(ModalResult::Cancel);
    }

private:
    void note(const QString& text)
    {
        unexpected << text;
        std::fprintf(stderr, "wizard_bench: unexpected prompt: %s\n", qPrintable(text));
    }
};

struct Candidate {
    QString address;
    QString port;
    Behaviour behaviour;
    QString hostPort() const { return address + QLatin1Char(':') + port; }
};

ProxyStatus expectedStatus(Behaviour b)
{
    switch (b) {
    case Behaviour::Anonymous:
        return ProxyStatus::Anonymous;
    case Behaviour::ForwardedForLast:
        return ProxyStatus::Transparent;
    default:
        return ProxyStatus::Down;
    }
}

// Rows whose status is not what their proxy's behaviour calls for, and rows
// that are not candidates at all.
int misclassified(const ProxyListModel& list, const QHash<QString, Behaviour>& behaviourOf)
{
    int wrong = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const ProxyRecord& r = list.record(row);
        const auto it = behaviourOf.constFind(r.Address + QLatin1Char(':') + r.Port);
        wrong += it == behaviourOf.cend() || list.status(row) != expectedStatus(*it);
    }
    return wrong;
}

struct AnalyzerSetup {
    int timeoutSeconds = 2;
    int workers = 20;
};

struct RunResult {
    bool ok = false;  // every phase ran to its end
    double chainMs = 0, analysisMs = 0, definerMs = 0;
    double startMs = 0;  // Next to the chain's first question (the start timer)
    double stepMs[5] = {};
    double afterLastStepMs = 0;  // the select step's end to "FinishPage"
    int chainWrong = 0, aloneWrong = 0;
    int chainRows = 0, aloneRows = 0, definerRows = 0;
    QString panels;  // anonymous/transparent/working as the wizard shows them
    QString firstResultLine;
    bool chose = false;  // an anonymous proxy was put to use
};

QByteArray programConfig(const AnalyzerSetup& s, const ProxyFarm& farm)
{
    const QByteArray n = "\r\n";
    return "[Proxy Setup]" + n + "ProxyPort=" + QByteArray::number(test::freeLoopbackPort()) + n +
           "ProxyTimeout=" + QByteArray::number(s.timeoutSeconds) + n +
           "MaxProxyAnalyzerThread=" + QByteArray::number(s.workers) + n + "ProxyDefineTimeout=10" + n +
           "MaxProxyDefinerThread=10" + n + "[Program Setup]" + n + "WizardViewed=1" + n + "ActivateAfterRun=0" + n +
           "ProgramVersion=" + ProgramLife::versionText().toLatin1() + n + "UseLocalServer=1" + n +
           "AnalyzeForHTTP=1" + n + "AnalyzeForSSL=1" + n + "AnalyzeForTunneling=1" + n +
           "SSLTestPage=127.0.0.1:" + QByteArray::number(farm.sslTargetPort()) + n +
           "TunnelingTestPage=127.0.0.1:" + QByteArray::number(farm.tunnelTargetPort()) + n + "CheckProxyDomain=0" +
           n + "LoadOnlyIPProxyServers=1" + n + "[Messages Setup]" + n + "DetectBrowser=1" + n;
}

// The wizard from its start page to the chain's end, over the pasted candidates.
void driveChain(TfrmWizard& w, const QString& pasted, int count, BenchPrompts& prompts, RunResult& r)
{
    w.btnNext->click();  // "LoadTypePage"
    w.cbAddManual->setChecked(true);
    w.btnNext->click();  // "LoadPage"
    QApplication::clipboard()->setText(pasted);
    w.AddProxyMenu->findChild<QAction*>(QStringLiteral("miLoadFromClipboard"))->trigger();
    if (!waitFor([&] { return w.LoadProxyList->topLevelItemCount() == count; }, 30000)) {
        std::fprintf(stderr, "wizard_bench: the wizard's list has %d of %d candidates\n",
                     w.LoadProxyList->topLevelItemCount(), count);
        return;
    }
    w.btnNext->click();
    if (w.currentPage() != QLatin1String("AnalyzeOptionsPage")) {
        std::fprintf(stderr, "wizard_bench: Next led to %s\n", qPrintable(w.currentPage()));
        return;
    }

    double clickAt = 0, questionAt = -1, finishedAt = -1, lastStepDoneAt = -1;
    double stepStart[5] = {-1, -1, -1, -1, -1};
    bool cancelled = true;
    prompts.onReplaceQuestion = [&] { questionAt = nowMs(); };
    WizardChain& chain = w.chain();
    QObject guard;  // the connections end with this drive
    QObject::connect(&chain, &WizardChain::stepStarted, &guard, [&](int step) { stepStart[step] = nowMs(); });
    QObject::connect(&chain, &WizardChain::stepDone, &guard, [&](int step) {
        lastStepDoneAt = nowMs();
        r.stepMs[step] = lastStepDoneAt - stepStart[step];
    });
    // Connected after the window's own handler: "FinishPage" is showing by now.
    QObject::connect(&chain, &WizardChain::finished, &guard, [&](bool c) {
        finishedAt = nowMs();
        cancelled = c;
    });

    clickAt = nowMs();
    w.btnNext->click();
    if (!waitFor([&] { return finishedAt >= 0; }, kChainLimitMs)) {
        std::fprintf(stderr, "wizard_bench: the chain did not end within %d s; cancelling\n", kChainLimitMs / 1000);
        w.btnCancel->click();
        waitFor([&] { return finishedAt >= 0; }, 60000);
        prompts.onReplaceQuestion = nullptr;
        return;
    }
    prompts.onReplaceQuestion = nullptr;
    r.chainMs = finishedAt - clickAt;
    r.startMs = questionAt >= 0 ? questionAt - clickAt : -1;
    r.afterLastStepMs = finishedAt - lastStepDoneAt;
    const QStringList lines = w.WizardResultDisplay->toPlainText().split(QLatin1Char('\n'));
    r.firstResultLine = lines.value(0);
    r.chose = lines.contains(QStringLiteral("This proxy is ANONYMOUS!"));
    const auto figure = [](QLabel* l) { return l->text().section(QLatin1Char(':'), -1).trimmed(); };
    r.panels = figure(w.AnonymousProxyDisplay) + QLatin1Char('/') + figure(w.TransparentProxyDisplay) +
               QLatin1Char('/') + figure(w.WorkingProxyDisplay);
    r.ok = !cancelled && w.currentPage() == QLatin1String("FinishPage");
    w.btnNext->click();  // "Finish": the IP warning, then the wizard closes
}

// "Analyze All" from the list page over rows; returns the time to the panel's
// "Completed", then closes the panel as the user would.
double analyzeAll(TfrmMain& frame, ProxyListModel& list, const QList<ProxyRecord>& rows, bool& ok)
{
    list.setRecords(rows);
    auto* entry = frame.findChild<QAction*>(QStringLiteral("pmiAnalyzeAll"));
    auto* label = frame.findChild<QLabel*>(QStringLiteral("ProxyLoad_Label"));
    auto* close = frame.findChild<QPushButton*>(QStringLiteral("btnCancelAnalyze"));
    if (!entry || !label || !close) {
        ok = false;
        return 0;
    }
    // The run waits for "Close" in a loop of its own; the first time that
    // loop is about to sleep, the work is over.
    double endAt = -1;
    QObject guard;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &guard, [&] {
        if (endAt < 0 && label->text() == QLatin1String("Proxy Analyze Completed!")) {
            endAt = nowMs();
            QMetaObject::invokeMethod(close, &QPushButton::click, Qt::QueuedConnection);
        }
    });
    QTimer limit;  // a hung run is cancelled, then closed once it says so
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, close, [close] {
        std::fprintf(stderr, "wizard_bench: Analyze All did not end within %d s; cancelling\n", kChainLimitMs / 1000);
        close->click();
    });
    limit.start(kChainLimitMs);
    const double startAt = nowMs();
    entry->trigger();  // returns once the panel is closed
    ok = endAt >= 0 && limit.isActive();  // not ended by the limit
    return endAt - startAt;
}

double defineAlone(const QList<Candidate>& candidates, int& rows)
{
    QStringList hosts, ports;
    for (const Candidate& c : candidates) {
        hosts << c.address;
        ports << c.port;
    }
    DefinerSettings settings;  // as written to Program.Cfg
    settings.timeoutSeconds = 10;
    settings.resolvers = 10;
    settings.checkProxyDomain = false;
    settings.loadOnlyIp = true;
    test::ScriptedNameResolver resolver;
    ProxyDefiner definer(resolver, settings);
    double endAt = -1;
    QObject::connect(&definer, &ProxyDefiner::finished, &definer, [&] { endAt = nowMs(); });
    const double startAt = nowMs();
    definer.start(hosts, ports);
    waitFor([&] { return endAt >= 0; }, 60000);
    rows = int(definer.rows().size());
    if (!resolver.asked().isEmpty())
        std::fprintf(stderr, "wizard_bench: the definer asked for %d lookups\n", int(resolver.asked().size()));
    return endAt < 0 ? -1 : endAt - startAt;
}

bool oneRun(const AnalyzerSetup& settings, const QList<Candidate>& candidates, const ProxyFarm& farm,
            BenchPrompts& prompts, RunResult& r)
{
    QTemporaryDir dir;
    const QString programDir = dir.path() + QLatin1Char('/');
    test::writeFile(programDir + QStringLiteral("Program.Cfg"), programConfig(settings, farm));
    // A list of the user's own, so the chain asks before it replaces it.
    test::writeFile(programDir + QStringLiteral("ProxyList.Cfg"), "10.0.0.9\r\n80\r\nUnknown!\r\n \r\n \r\n0\r\n0\r\nNo\r\n");

    QHash<QString, Behaviour> behaviourOf;
    QString pasted;
    QList<ProxyRecord> rows;
    for (const Candidate& c : candidates) {
        behaviourOf.insert(c.hostPort(), c.behaviour);
        pasted += c.hostPort() + QLatin1Char('\n');
        ProxyRecord record;  // as the chain's definer makes it
        record.Address = c.address;
        record.Port = c.port;
        record.Domain = QStringLiteral("Unknown!");
        record.Country = QString();
        rows << record;
    }

    {
        CloaklyApp app(programDir, &prompts);
        app.start();
        if (!waitFor([&] { return app.frame().findChild<QAction*>(QStringLiteral("btnProxyMonitor"))->isEnabled(); },
                     10000)) {
            std::fprintf(stderr, "wizard_bench: the program did not become ready\n");
            return false;
        }
        prompts.driveWizard = [&](QDialog& d) {
            driveChain(static_cast<TfrmWizard&>(d), pasted, int(candidates.size()), prompts, r);
            r.chainRows = app.proxyList().rowCount();
            r.chainWrong = misclassified(app.proxyList(), behaviourOf);
        };
        app.frame().action(QStringLiteral("btnWizard"))->trigger();
        prompts.driveWizard = nullptr;
        bool analysisOk = false;
        if (r.ok) {
            settle();
            r.analysisMs = analyzeAll(app.frame(), app.proxyList(), rows, analysisOk);
            r.aloneRows = app.proxyList().rowCount();
            r.aloneWrong = misclassified(app.proxyList(), behaviourOf);
        }
        r.ok = r.ok && analysisOk;
        app.frame().miClose->trigger();
    }
    settle();
    r.definerMs = defineAlone(candidates, r.definerRows);
    r.ok = r.ok && r.definerMs >= 0;
    return r.ok;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {v.front(), n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's is read or written: the program walks the home
    // folder for browser profiles and keeps records in the runtime folder.
    QTemporaryDir home;
    if (!home.isValid())
        return fail("no temporary folder");
    const QByteArray h = QFile::encodeName(home.path());
    qputenv("HOME", h);
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every outside address the program knows points at loopback: a stray
    // request is refused here rather than sent off the machine.
    for (const char* name : {"CLOAKLY_MAKER_URL", "CLOAKLY_FORUM_URL", "CLOAKLY_SPEEDTEST_URL", "CLOAKLY_SEARCH_URL",
                             "CLOAKLY_PROXY_LIST_URL"})
        qputenv(name, "http://127.0.0.1:9/");
    qputenv("CLOAKLY_SMTP_HOST", "127.0.0.1");
    qputenv("CLOAKLY_SMTP_PORT", "9");
    qputenv("CLOAKLY_WHOIS_SERVER", "127.0.0.1");
    qputenv("CLOAKLY_WHOIS_PORT", "9");
    qputenv("CLOAKLY_LOCAL_JUDGE", "127.0.0.1:0");

    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The wizard's chain against the definer and the analyzer alone."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs (default 5)."), QStringLiteral("n"),
                                        QStringLiteral("5"));
    const QCommandLineOption anonymousOption(QStringLiteral("anonymous"), QStringLiteral("Anonymous proxies (150)."),
                                             QStringLiteral("n"), QStringLiteral("150"));
    const QCommandLineOption transparentOption(QStringLiteral("transparent"),
                                               QStringLiteral("Proxies adding X-Forwarded-For (30)."),
                                               QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption refusedOption(QStringLiteral("refused"), QStringLiteral("Proxies refusing connections (20)."),
                                           QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Proxies that never answer: each costs a time-out (0)."),
                                          QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("ProxyTimeout, seconds (2)."),
                                           QStringLiteral("s"), QStringLiteral("2"));
    const QCommandLineOption workersOption(QStringLiteral("workers"),
                                           QStringLiteral("MaxProxyAnalyzerThread (20, the program's default)."),
                                           QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption labelOption(QStringLiteral("label"), QStringLiteral("Scenario name in the output."),
                                         QStringLiteral("text"), QStringLiteral("mixed"));
    parser.addOptions({runsOption, anonymousOption, transparentOption, refusedOption, silentOption, timeoutOption,
                       workersOption, labelOption});
    parser.process(qapp);
    const auto number = [&](const QCommandLineOption& o, int min) {
        bool ok = false;
        const int v = parser.value(o).toInt(&ok);
        return ok && v >= min ? v : -1;
    };
    const int runs = number(runsOption, 1);
    const int counts[] = {number(anonymousOption, 0), number(transparentOption, 0), number(refusedOption, 0),
                          number(silentOption, 0)};
    AnalyzerSetup settings;
    settings.timeoutSeconds = number(timeoutOption, 1);
    settings.workers = number(workersOption, 1);
    if (runs < 0 || settings.timeoutSeconds < 0 || settings.workers < 0 ||
        std::any_of(std::begin(counts), std::end(counts), [](int c) { return c < 0; }) || counts[0] < 1 ||
        counts[0] + counts[1] + counts[2] + counts[3] > 250)
        return fail("usage: wizard_bench [--runs N] [--anonymous N>=1] [--transparent N] [--refused N] [--silent N] "
                    "[--timeout S] [--workers N] (at most 250 proxies: one loopback address each)");
    const QByteArray label = parser.value(labelOption).toUtf8();

    ProxyFarm::raiseFileLimit();
    test::LoopbackJudge judge;
    qputenv("CLOAKLY_JUDGE_URL", judge.url().toLatin1());
    ProxyFarm farm;
    // Interleaved, so no kind of proxy sits at one end of the list.
    const Behaviour kinds[] = {Behaviour::Anonymous, Behaviour::ForwardedForLast, Behaviour::Refused,
                               Behaviour::Silent};
    QList<Candidate> candidates;
    int left[4] = {counts[0], counts[1], counts[2], counts[3]};
    const int total = counts[0] + counts[1] + counts[2] + counts[3];
    for (int i = 0; i < total; ++i) {
        // The kind furthest behind its share goes next.
        int pick = -1;
        double worst = -1;
        for (int k = 0; k < 4; ++k) {
            if (left[k] == 0)
                continue;
            const double behind = double(left[k]) / double(counts[k]);
            if (behind > worst) {
                worst = behind;
                pick = k;
            }
        }
        --left[pick];
        const ProxyFarm::Entry e = farm.add(kinds[pick]);
        if (e.port == 0)
            return fail("the farm could not create a proxy");
        farm.useNextAddress();
        candidates << Candidate{e.address, QString::number(e.port), kinds[pick]};
    }
    std::printf("wizard_bench: %s: %d proxies (anonymous %d, transparent %d, refused %d, silent %d) on %s..%s, "
                "ProxyTimeout %d s, %d workers, %d runs\n",
                label.constData(), total, counts[0], counts[1], counts[2], counts[3],
                qPrintable(candidates.first().address), qPrintable(candidates.last().address), settings.timeoutSeconds,
                settings.workers, runs);
    std::fflush(stdout);

    g_clock.start();
    BenchPrompts prompts;
    std::vector<double> chain, analysis, definer, overhead;
    bool missed = false;
    const int working = counts[0] + counts[1];
    const QString panels = QStringLiteral("%1/%2/%3").arg(counts[0]).arg(counts[1]).arg(working);
    const char* stepNames[5] = {"load", "define", "detect_ip", "analyze", "select"};
    for (int run = 1; run <= runs; ++run) {
        RunResult r;
        const int unexpectedBefore = int(prompts.unexpected.size());
        const bool ok = oneRun(settings, candidates, farm, prompts, r);
        const int unexpected = int(prompts.unexpected.size()) - unexpectedBefore;
        const double over = r.chainMs - (r.analysisMs + r.definerMs);
        const bool wrong = r.chainWrong != 0 || r.aloneWrong != 0 || r.panels != panels || !r.chose ||
                           r.aloneRows != total || r.definerRows != total ||
                           r.chainRows != total - counts[2] - counts[3];
        QByteArray verdict;
        if (!ok)
            verdict += " INCOMPLETE";
        if (ok && over >= kTargetOverheadMs)
            verdict += " SLOW";
        if (wrong)
            verdict += " WRONG";
        if (unexpected)
            verdict += " PROMPTS";
        missed = missed || !verdict.isEmpty();
        QByteArray steps;
        for (int s = 0; s < 5; ++s)
            steps += QByteArray(" step_") + stepNames[s] + "_ms=" + QByteArray::number(r.stepMs[s], 'f', 1);
        std::printf("RESULT scenario=%s run=%d proxies=%d chain_ms=%.1f analysis_ms=%.1f definer_ms=%.2f "
                    "overhead_ms=%.1f start_timer_ms=%.1f%s finish_ms=%.1f panels=%s chain_rows=%d alone_rows=%d "
                    "definer_rows=%d wrong_chain=%d wrong_alone=%d unexpected_prompts=%d verdict=%s\n",
                    label.constData(), run, total, r.chainMs, r.analysisMs, r.definerMs, over, r.startMs,
                    steps.constData(), r.afterLastStepMs, qPrintable(r.panels), r.chainRows, r.aloneRows,
                    r.definerRows, r.chainWrong, r.aloneWrong, unexpected,
                    verdict.isEmpty() ? "ok" : verdict.mid(1).replace(' ', ',').constData());
        std::fflush(stdout);
        if (!ok)
            continue;
        chain.push_back(r.chainMs);
        analysis.push_back(r.analysisMs);
        definer.push_back(r.definerMs);
        overhead.push_back(over);
    }

    const auto line = [&](const char* what, const std::vector<double>& v, int decimals) {
        const Spread s = spread(v);
        std::printf("SUMMARY scenario=%s figure=%s min_ms=%.*f median_ms=%.*f max_ms=%.*f runs=%d\n",
                    label.constData(), what, decimals, s.min, decimals, s.median, decimals, s.max, int(v.size()));
    };
    line("chain", chain, 1);
    line("analysis", analysis, 1);
    line("definer", definer, 2);
    line("overhead", overhead, 1);
    std::printf("SUMMARY scenario=%s figure=verdict target=overhead<%.0fms result=%s\n", label.constData(),
                kTargetOverheadMs, missed ? "TARGET_MISSED" : "ok");
    return missed ? 1 : 0;
}
