/*
 * Runs the analyzer wizard's steps in order inside one call to run: load, define, detect IP,
 * analyze, select. Define waits in a nested event loop, and the other steps wait inside host
 * calls. run saves the user's list and selection before clearing the list. That copy is put back
 * when the run is cancelled, when nothing could be defined or when the analysis set no status, and
 * only select keeps the new list. cancel uses m_step to stop whatever the current step waits on,
 * and run checks m_cancelled after each step. Progress, step and result signals go to the window,
 * and finished always comes last.
 */
#include "acquisition/WizardChain.h"

#include "net/NameResolver.h"
#include "proxy_list/ProxyListCommands.h"
#include "proxy_list/ProxyListModel.h"

#include <QEventLoop>
#include <QItemSelection>

#include <algorithm>

namespace cloakly {

WizardChain::WizardChain(ProxyListModel& mainList, NameResolver& resolver, WizardChainHost& host, QObject* parent)
    : QObject(parent)
    , m_list(mainList)
    , m_resolver(resolver)
    , m_host(host)
{
}

WizardChain::~WizardChain() = default;

void WizardChain::run(const QStringList& candidates, const DefinerSettings& definer, const WizardOptions& options)
{
    // A second call while one is running does nothing; the nested event loops could otherwise let
    // the user start again.
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    // With no step set, a cancel during the replace question only sets the flag, which is checked
    // right after the question.
    m_step = -1;

    // A close during the question counts as a No.
    if ((m_list.rowCount() > 0 && !m_host.confirmReplace()) || m_cancelled) {
        end(Ending::Cancelled);
        return;
    }

    m_counters = {};
    // The bar's maximum grows past kProgressMaximum only when there are more candidates than that.
    m_maximum = int(std::max<qsizetype>(kProgressMaximum, candidates.size()));
    Q_EMIT progress(0, m_maximum);
    // The old list is saved before the clear, so every cancelled or empty ending can put it back.
    keepOldList();
    m_list.clear();

    m_step = LoadStep;
    Q_EMIT stepStarted(LoadStep);
    // No candidates ends as cancelled, which also restores the saved list.
    if (candidates.isEmpty()) {
        end(Ending::Cancelled);
        return;
    }
    if (!m_cancelled) {
        Q_EMIT stepDone(LoadStep);
        m_step = DefineStep;
        Q_EMIT stepStarted(DefineStep);
        define(candidates, definer);
        if (!m_cancelled)
            Q_EMIT stepDone(DefineStep);
    }

    if (!m_cancelled) {
        m_step = DetectIPStep;
        Q_EMIT stepStarted(DetectIPStep);
        m_host.findActiveIP();
        if (!m_cancelled)
            Q_EMIT stepDone(DetectIPStep);
    }

    if (!m_cancelled) {
        m_step = AnalyzeStep;
        Q_EMIT stepStarted(AnalyzeStep);
        // With nothing defined there is nothing to analyse, so the step is skipped.
        if (m_list.rowCount() > 0) {
            // Cleared before each run, so a repeat needs the analyzer to ask again.
            do {
                m_counters.RepeatAnalysis = false;
                m_host.runAnalysis(m_counters);
            } while (m_counters.RepeatAnalysis && !m_cancelled);
        }
        if (!m_cancelled)
            Q_EMIT stepDone(AnalyzeStep);
    }

    if (m_cancelled) {
        end(Ending::Cancelled);
        return;
    }
    // An empty result counts as completed but still puts back the user's list.
    if (m_list.rowCount() == 0) {
        restoreOldList();
        Q_EMIT resultLine(QStringLiteral("No proxy could be defined!"));
        connectionLines();
        end(Ending::Completed);
        return;
    }

    // Past this point nothing waits, so Cancel has nothing left to stop.
    m_step = SelectStep;
    Q_EMIT stepStarted(SelectStep);
    // The candidate count and the defined row count are reported side by side.
    Q_EMIT panels(m_host.activeIP(), int(candidates.size()), m_list.rowCount(), m_counters.WorkingCount,
                  m_counters.AnonymousCount, m_counters.TransparentCount);
    if (!analysisRan()) {
        // An unchecked list says nothing about the proxies: keep the user's
        // list and connection rather than report every proxy down.
        restoreOldList();
        Q_EMIT resultLine(QStringLiteral("Proxy analysis could not be completed!"));
        connectionLines();
    } else {
        select(options);
    }
    Q_EMIT stepDone(SelectStep);
    end(Ending::Completed);
}

void WizardChain::cancel()
{
    // A cancel is ignored when nothing is running, when it has already been asked for, or during
    // select.
    if (!m_running || m_cancelled || m_step == SelectStep)
        return;
    m_cancelled = true;
    switch (m_step) {
    case DefineStep:
        // m_definer is set only while define runs.
        if (m_definer)
            m_definer->cancel();
        break;
    case DetectIPStep:
        m_host.abortActiveIP();
        break;
    case AnalyzeStep:
        m_host.cancelAnalysis();
        break;
    default:
        break;
    }
}

void WizardChain::define(const QStringList& candidates, const DefinerSettings& settings)
{
    QStringList hosts;
    QStringList ports;
    hosts.reserve(candidates.size());
    ports.reserve(candidates.size());
    for (const QString& entry : candidates) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        hosts << (colon < 0 ? entry : entry.left(colon));
        ports << (colon < 0 ? QString() : entry.mid(colon + 1));
    }

    // Duplicates are checked only against rows added in this run.
    m_known.clear();
    // Lives only for this step: its destructor cancels the lookups in flight,
    // so no late answer can reach a list restored afterwards.
    ProxyDefiner definer(m_resolver, settings);
    m_definer = &definer;
    connect(&definer, &ProxyDefiner::rowDefined, this, &WizardChain::addDefined);
    connect(&definer, &ProxyDefiner::progress, this,
            [this, &definer] { Q_EMIT progress(std::min(definer.nextIndex(), m_maximum), m_maximum); });
    QEventLoop loop;
    connect(&definer, &ProxyDefiner::finished, &loop, &QEventLoop::quit);
    definer.start(hosts, ports);
    // exec is skipped when start has already finished, since a quit before exec would not end the
    // loop.
    if (definer.running())
        loop.exec();
    // The loop ends early only when the application is quitting: treat it as
    // Cancel rather than go on with half the entries.
    if (definer.running()) {
        m_cancelled = true;
        definer.cancel();
    }
    m_definer = nullptr;
}

// ProxyListCommands::appendNew would rebuild its set of known addresses for
// every row, and rows arrive one at a time.
void WizardChain::addDefined(const DefinedProxy& row)
{
    // An address is added only once, whatever its letter case.
    const QString key = row.ip.toLower();
    if (m_known.contains(key))
        return;
    m_known.insert(key);
    m_list.append(ProxyListCommands::newRecord(row));
}

bool WizardChain::analysisRan() const
{
    // Any row with a status other than Unchecked means the analysis did something.
    for (int row = 0; row < m_list.rowCount(); ++row) {
        if (m_list.status(row) != ProxyStatus::Unchecked)
            return true;
    }
    return false;
}

void WizardChain::select(const WizardOptions& options)
{
    // Direct connection is set first, so the "all down" and "no anonymous proxy" endings leave the
    // user on it.
    const bool listening = m_host.startLocalProxy();
    m_host.useDirectConnection();
    // After this sort, row 0 is taken as the best proxy, and its status decides the outcome.
    m_list.sortBy(ProxySortOrder::ByStatusAndSpeed);
    if (options.removeDown)
        ProxyListCommands::removeWithStatus(m_list, ProxyStatus::Down);
    if (options.removeTransparent)
        ProxyListCommands::removeWithStatus(m_list, ProxyStatus::Transparent);
    // Dropping the saved copy keeps end and any later restore from replacing the new list.
    m_oldRows.clear();  // the new list stays
    m_oldSelection.clear();
    m_keptOldList = false;

    Q_EMIT resultLine(QStringLiteral("Analyzer Wizard Completed!"));
    const ProxyStatus best = m_list.rowCount() > 0 ? m_list.status(0) : ProxyStatus::Unchecked;
    if (best != ProxyStatus::Anonymous && best != ProxyStatus::Transparent) {
        Q_EMIT resultLine(QStringLiteral("All proxies are looking DOWN!"));
        Q_EMIT resultLine(QStringLiteral("Direct connection selected!"));
        Q_EMIT resultLine(QStringLiteral("You will be VISIBLE when you are surfing!"));
        return;
    }
    if (best == ProxyStatus::Transparent && options.neverSelectTransparent) {
        Q_EMIT resultLine(QStringLiteral("Anonymous proxy could not be found!"));
        Q_EMIT resultLine(QStringLiteral("Direct connection selected!"));
        Q_EMIT resultLine(QStringLiteral("You will be VISIBLE when you are surfing!"));
        return;
    }
    // Row 0 was chosen by the earlier sort, and the removals keep the best status at the top.
    const ProxyRecord& chosen = m_list.record(0);
    const QString hostPort = chosen.Address + QLatin1Char(':') + chosen.Port;
    m_host.useRemoteProxy(hostPort, chosen.Domain);
    Q_EMIT resultLine(hostPort + QLatin1String(" is selected for your internet connections!"));
    if (best == ProxyStatus::Anonymous)
        Q_EMIT resultLine(QStringLiteral("This proxy is ANONYMOUS!"));
    else
        Q_EMIT resultLine(QStringLiteral("This proxy is TRANSPARENT!"));
    // Without the local proxy the browser does not go through the chosen one.
    if (!listening)
        Q_EMIT resultLine(QStringLiteral("Local proxy server could not be started!"));
    if (best == ProxyStatus::Anonymous && listening)
        Q_EMIT resultLine(QStringLiteral("You will be INVISIBLE when you are surfing!"));
    else
        Q_EMIT resultLine(QStringLiteral("You will be VISIBLE when you are surfing!"));
}

void WizardChain::keepOldList()
{
    m_oldRows = m_list.records();
    m_oldSelection = m_list.selectedRows();
    const QModelIndex current = m_list.selectionModel()->currentIndex();
    // -1 records that no row was current.
    m_oldCurrent = current.isValid() ? current.row() : -1;
    m_keptOldList = true;
}

void WizardChain::restoreOldList()
{
    // Restores only once per saved copy.
    if (!m_keptOldList)
        return;
    m_keptOldList = false;
    m_list.setRecords(m_oldRows);
    const int lastColumn = m_list.columnCount() - 1;
    QItemSelection selection;
    for (int row : std::as_const(m_oldSelection))
        selection.select(m_list.index(row, 0), m_list.index(row, lastColumn));
    QItemSelectionModel* model = m_list.selectionModel();
    // Each saved row is selected across every column, and ClearAndSelect drops whatever is
    // selected at present.
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (m_oldCurrent >= 0)
        model->setCurrentIndex(m_list.index(m_oldCurrent, 0), QItemSelectionModel::NoUpdate);
    m_oldRows.clear();
    m_oldSelection.clear();
}

void WizardChain::connectionLines()
{
    if (m_host.directConnection()) {
        Q_EMIT resultLine(QStringLiteral("Direct connection selected!"));
        Q_EMIT resultLine(QStringLiteral("You will be VISIBLE when you are surfing!"));
    } else {
        Q_EMIT resultLine(QStringLiteral("You are using the remote proxy!"));
        Q_EMIT resultLine(QStringLiteral("You may be VISIBLE when you are surfing!"));
        Q_EMIT resultLine(QStringLiteral("Check its status to ensure that the proxy is still anonymous!"));
    }
}

void WizardChain::end(Ending ending)
{
    // Only a cancel restores here; completed runs have already restored the list or kept the new
    // one.
    const bool cancelled = ending == Ending::Cancelled;
    if (cancelled) {
        restoreOldList();
        Q_EMIT resultLine(QStringLiteral("Analyzer Wizard Cancelled!"));
        connectionLines();
    }
    // Cleared so the next run starts its duplicate check empty.
    m_known.clear();
    m_step = -1;
    m_running = false;
    // Last: the window may close on it.
    Q_EMIT finished(cancelled);
}

} // namespace cloakly
