#pragma once

#include "analysis/TProxyAnalyzer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <memory>
#include <vector>

namespace cloakly {

class Clock;
class ProxyListModel;

// One analysis run over rows of the proxy list: a pool of workers, each given
// the next row in list order as soon as its last proxy's tests are done (a
// queued call, so instant refusals do not recurse), results written into the
// row the test was dispatched for, wherever sorting has moved it. A row removed
// or given another Address or Port meanwhile gets no result; rows removed
// before their turn are skipped.
class ProxyAnalysisRun : public QObject {
    Q_OBJECT
public:
    struct Counts {
        int dispatched = 0;
        int finished = 0;
        int working = 0;
        int anonymous = 0;
        int transparent = 0;
    };

    ProxyAnalysisRun(ProxyListModel& list, const QList<int>& rows, const TProxyAnalyzer::Tests& tests, int workers,
                     const QString& activeIp, const Clock& clock, QObject* parent = nullptr);
    ~ProxyAnalysisRun() override;

    // Dispatches to every worker; finished follows once all rows are done.
    void start();
    // No further dispatch; proxies under test are cut short and keep the
    // status they had before.
    void cancel();
    // Shutdown: as cancel, at once, without waiting for the tests to report.
    void stopNow();
    bool running() const { return m_running; }
    bool cancelled() const { return m_cancelled; }
    int size() const { return int(m_rows.size()); }
    const Counts& counts() const { return m_counts; }

Q_SIGNALS:
    void progress();  // a row was dispatched or its result written
    void finished();

private:
    struct Entry {
        QPersistentModelIndex row;
        QString address;
        QString port;
        QString statusBefore;
        QString featuresBefore;
    };
    void dispatchNext(TProxyAnalyzer* worker);
    void record(TProxyAnalyzer* worker);
    void restore(TProxyAnalyzer* worker);
    void finishIfDone();
    bool rowStillHolds(const TProxyAnalyzer& worker) const;

    ProxyListModel& m_list;
    QList<Entry> m_rows;
    qsizetype m_next = 0;
    TProxyAnalyzer::Tests m_tests;
    QByteArray m_activeIp;
    std::vector<std::unique_ptr<TProxyAnalyzer>> m_workers;
    QHash<TProxyAnalyzer*, qsizetype> m_entryOf;
    QSet<TProxyAnalyzer*> m_cutShort;  // cancelled while testing: the row gets its old status back
    Counts m_counts;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace cloakly
