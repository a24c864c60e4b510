/*
 * Runs one analysis over chosen list rows. The constructor snapshots each row behind a persistent
 * index and makes the workers; start queues one first dispatch per worker, and each worker's
 * testsDone comes back queued into record, which writes the verdict, dispatches the next row and
 * checks for the end. m_entryOf ties a busy worker to its entry so that a cut-short row can get
 * its old values back, and finishIfDone emits finished once no worker is busy and either no row is
 * left or the run was cancelled.
 */
#include "analysis/ProxyAnalysisRun.h"

#include "proxy_list/ProxyListModel.h"

namespace cloakly {

ProxyAnalysisRun::ProxyAnalysisRun(ProxyListModel& list, const QList<int>& rows, const TProxyAnalyzer::Tests& tests,
                                   int workers, const QString& activeIp, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_tests(tests)
    , m_activeIp(activeIp.toLatin1())
{
    for (int row : rows) {
        const ProxyRecord& r = list.record(row);
        m_rows.append({QPersistentModelIndex(list.index(row, 0)), r.Address, r.Port, r.Status, r.Features});
    }
    // There are never more workers than rows: asking for 50 workers over 8 rows gives 8, and
    // asking for 0 gives 1.
    const int count = qBound(1, workers, 500);
    for (int i = 0; i < count && i < m_rows.size(); ++i) {
        auto worker = std::make_unique<TProxyAnalyzer>(m_tests, clock);
        connect(worker.get(), &TProxyAnalyzer::testsDone, this,
                [this](TProxyAnalyzer* w) {
                    // Queued: a proxy that fails at once must not start the next
                    // test from inside this one's handler.
                    QMetaObject::invokeMethod(this, [this, w] { record(w); }, Qt::QueuedConnection);
                });
        m_workers.push_back(std::move(worker));
    }
}

ProxyAnalysisRun::~ProxyAnalysisRun() = default;

void ProxyAnalysisRun::start()
{
    m_running = true;
    // One worker per event-loop turn: hundreds started in one call would hold
    // the window's timers back.
    for (auto& worker : m_workers) {
        TProxyAnalyzer* w = worker.get();
        QMetaObject::invokeMethod(this, [this, w] {
            if (!w->Busy)
                dispatchNext(w);
            finishIfDone();
        }, Qt::QueuedConnection);
    }
    // With no rows there are no workers, so this call emits finished at once.
    finishIfDone();
}

void ProxyAnalysisRun::dispatchNext(TProxyAnalyzer* worker)
{
    while (!m_cancelled && m_next < m_rows.size()) {
        const qsizetype i = m_next++;
        const Entry& entry = m_rows[i];
        ++m_counts.dispatched;
        if (!entry.row.isValid()) {
            ++m_counts.finished;  // removed before its turn
            continue;
        }
        m_entryOf.insert(worker, i);
        // While under test the row shows Unchecked, and it keeps its features and speed.
        m_list.setStatus(entry.row.row(), ProxyStatus::Unchecked, m_list.record(entry.row.row()).Features,
                         m_list.record(entry.row.row()).Speed);
        worker->dispatch(entry.row, entry.address, entry.port);
        Q_EMIT progress();
        return;
    }
}

bool ProxyAnalysisRun::rowStillHolds(const TProxyAnalyzer& worker) const
{
    if (!worker.Row.isValid())
        return false;
    const ProxyRecord& r = m_list.record(worker.Row.row());
    return r.Address == worker.Address && r.Port == worker.Port;
}

void ProxyAnalysisRun::record(TProxyAnalyzer* worker)
{
    // A worker that stopNow has already released is ignored, so a late report writes nothing.
    if (!worker->Busy)
        return;
    worker->Busy = false;
    ++m_counts.finished;
    // A worker cut short by cancel gets its row's old status back instead of a verdict, and remove
    // also clears its mark.
    if (m_cutShort.remove(worker)) {
        restore(worker);
    } else {
        const ProxyVerdict verdict = ClassifyProxy(worker->outcome(), m_activeIp);
        if (verdict.working()) {
            ++m_counts.working;
            ++(verdict.status == ProxyStatus::Anonymous ? m_counts.anonymous : m_counts.transparent);
        }
        if (rowStillHolds(*worker))
            m_list.setStatus(worker->Row.row(), verdict.status, verdict.features,
                             QString::number(worker->Stopwatch.elapsedSeconds()));
    }
    m_entryOf.remove(worker);
    Q_EMIT progress();
    // After a cancel, dispatchNext hands out nothing, so the worker stays idle.
    dispatchNext(worker);
    finishIfDone();
}

void ProxyAnalysisRun::restore(TProxyAnalyzer* worker)
{
    const auto it = m_entryOf.constFind(worker);
    if (it == m_entryOf.cend() || !rowStillHolds(*worker))
        return;
    const Entry& entry = m_rows[*it];
    const ProxyRecord& r = m_list.record(worker->Row.row());
    // The speed is kept as the row has it now.
    m_list.setStatus(worker->Row.row(), proxyStatusFromText(entry.statusBefore), entry.featuresBefore, r.Speed);
}

void ProxyAnalysisRun::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    for (auto& worker : m_workers) {
        // A worker whose three tests are all done already has its report queued, so it keeps its
        // verdict.
        if (worker->Busy && !(worker->HttpDone && worker->SslDone && worker->TunnelDone)) {
            m_cutShort.insert(worker.get());
            worker->abortTests();
        }
    }
    finishIfDone();
}

void ProxyAnalysisRun::stopNow()
{
    if (!m_running)
        return;
    m_cancelled = true;
    for (auto& worker : m_workers) {
        if (worker->Busy) {
            // Busy is cleared first, so the reports the abort sets off and any queued record find
            // the worker idle and write nothing.
            worker->Busy = false;
            restore(worker.get());
            worker->abortTests();
        }
    }
    finishIfDone();
}

void ProxyAnalysisRun::finishIfDone()
{
    if (!m_running)
        return;
    for (const auto& worker : m_workers) {
        if (worker->Busy)
            return;
    }
    if (!m_cancelled && m_next < m_rows.size())
        return;
    m_running = false;
    Q_EMIT finished();
}

} // namespace cloakly
