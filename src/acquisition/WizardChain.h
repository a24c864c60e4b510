#pragma once

#include "acquisition/ProxyDefiner.h"
#include "proxy_list/ProxyRecord.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace cloakly {

class NameResolver;
class ProxyListModel;

// What the analyzer reports back to the wizard.
struct WizardCounters {
    int WorkingCount = 0;
    int AnonymousCount = 0;
    int TransparentCount = 0;
    bool RepeatAnalysis = false;
};

// The three check boxes of the analyzer options page.
struct WizardOptions {
    bool removeDown = true;             // cbRemoveDownProxies
    bool removeTransparent = false;     // cbRemoveTransparentProxies
    bool neverSelectTransparent = true; // cbNeverSelectTransparent
};

// What the chain needs from the rest of the program; the window implements it,
// so this library reaches neither the analyzer nor the relay.
class WizardChainHost {
public:
    virtual ~WizardChainHost() = default;
    // The replace question (Yes/No, Yes default). True for Yes.
    virtual bool confirmReplace() = 0;
    // The active-IP check with the wizard as sender; returns when it is over.
    virtual void findActiveIP() = 0;
    virtual void abortActiveIP() = 0;
    virtual QString activeIP() const = 0;
    // One analysis run over the main list with the wizard as sender; returns
    // when over. Adds to the three counts and sets counters.RepeatAnalysis.
    virtual void runAnalysis(WizardCounters& counters) = 0;
    virtual void cancelAnalysis() = 0;
    // True when the local proxy listens.
    virtual bool startLocalProxy() = 0;
    virtual void useDirectConnection() = 0;
    virtual bool directConnection() const = 0;
    // Makes hostPort the remote proxy and connects over it.
    virtual void useRemoteProxy(const QString& hostPort, const QString& domain) = 0;
};

// The wizard's unattended run: replace the main list with the candidates,
// resolve them, find the active IP, analyse, sort best first, drop the
// unwanted rows and use the best one. Runs synchronously inside run(); the
// events that Cancel needs flow in the definer's nested loop and inside the
// host's calls. A run that ends without a new list puts the old one back.
class WizardChain : public QObject {
    Q_OBJECT
public:
    // The five step labels, in order.
    enum Step { LoadStep, DefineStep, DetectIPStep, AnalyzeStep, SelectStep };

    // The progress maximum unless there are more entries than this.
    static constexpr int kProgressMaximum = 15000;

    WizardChain(ProxyListModel& mainList, NameResolver& resolver, WizardChainHost& host, QObject* parent = nullptr);
    ~WizardChain() override;

    // candidates: "address:port" texts; definer: the Proxy Loader settings.
    void run(const QStringList& candidates, const DefinerSettings& definer, const WizardOptions& options);
    // Sets WizardCancelled and stops the running step. Once the selection has
    // begun there is nothing left to stop and the run completes.
    void cancel();
    bool running() const { return m_running; }
    bool cancelled() const { return m_cancelled; }
    const WizardCounters& counters() const { return m_counters; }
    // The list the run replaced and puts back unless it ends with a new one:
    // what a shutdown in the middle of the run saves. nullptr when none is held.
    const QList<ProxyRecord>* keptList() const { return m_keptOldList ? &m_oldRows : nullptr; }

Q_SIGNALS:
    void stepStarted(int step);  // label bold
    void stepDone(int step);     // "(Done!)", normal weight; not sent for a cancelled step
    void progress(int value, int maximum);
    void resultLine(const QString& line);
    // The result panels' values.
    void panels(const QString& activeIP, int loaded, int defined, int working, int anonymous, int transparent);
    // cancelled: the cancel result's buttons, else those of the finished run.
    void finished(bool cancelled);

private:
    enum class Ending { Cancelled, Completed };

    void define(const QStringList& candidates, const DefinerSettings& settings);
    void addDefined(const DefinedProxy& row);
    void select(const WizardOptions& options);
    bool analysisRan() const;
    void keepOldList();
    void restoreOldList();
    void connectionLines();
    void end(Ending ending);

    ProxyListModel& m_list;
    NameResolver& m_resolver;
    WizardChainHost& m_host;
    ProxyDefiner* m_definer = nullptr;  // only while resolving
    WizardCounters m_counters;
    QList<ProxyRecord> m_oldRows;
    QList<int> m_oldSelection;
    int m_oldCurrent = -1;
    bool m_keptOldList = false;
    QSet<QString> m_known;  // lower-case addresses in the new list
    int m_maximum = kProgressMaximum;
    int m_step = -1;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace cloakly
