#pragma once

#include "proxy_list/ui/BusyDisplay.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QEventLoop;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace cloakly {

class BlinkService;
class Clock;
class ConfigStore;
class IpCheckerPage;
class JudgeServer;
class ProxyAnalysisRun;
class ProxyAnalyzerSettingsPage;
class ProxyListMenus;
class ProxyListModel;
class TfrmMain;
class UserPrompts;

// What a run reports to the wizard when the wizard starts it.
class AnalysisWizardValues {
public:
    virtual ~AnalysisWizardValues() = default;
    virtual void setProgress(int value, int maximum) = 0;
    int WorkingCount = 0;
    int AnonymousCount = 0;
    int TransparentCount = 0;
    bool RepeatAnalysis = false;
};

// The analyzer as the user meets it on the proxy list page: the "Analyze
// List" button and its menu, the list menu's analyze entries, the progress
// panel ProxyLoad_Panel, and RunProxyAnalysis, which runs the whole analysis
// and returns when it is over (events flowing meanwhile). Between runs the
// panel serves the list commands' name lookups as their busy display.
class ProxyAnalysisUi : public QObject, public BusyDisplay {
    Q_OBJECT
public:
    static constexpr int kAnalyzeAllMessage = 0x7EE;
    static constexpr int kAnalyzeSelectedMessage = 0x7EF;

    ProxyAnalysisUi(TfrmMain& frame, ProxyListMenus& menus, ProxyListModel& list, ProxyAnalyzerSettingsPage& settings, IpCheckerPage& ipChecker,
                    JudgeServer& judge, BlinkService& blink, ConfigStore& store, UserPrompts& prompts,
                    const Clock& clock, QObject* parent = nullptr);
    ~ProxyAnalysisUi() override;

    QWidget* ProxyTestButtonsPanel = nullptr;
    QPushButton* btnProxyTest = nullptr;
    QMenu* AnalyzeProxyMenu = nullptr;
    QAction* pmiAnalyzeAll = nullptr;
    QAction* pmiAnalyzeSelected = nullptr;
    QMenu* ProxyListMenu = nullptr;
    QAction* miAnalyzeAll = nullptr;
    QAction* miAnalyzeSelected = nullptr;

    QFrame* ProxyLoad_Panel = nullptr;
    QLabel* ProxyLoad_Label = nullptr;
    QLabel* TotalProxyDisplay = nullptr;
    QLabel* WorkingProxyDisplay = nullptr;
    QLabel* AnonymousProxyDisplay = nullptr;
    QProgressBar* ProxyLoadBar = nullptr;
    QPushButton* btnCancelAnalyze = nullptr;

    // One complete run. Mode "all" for the two "Analyze All" entries and the
    // wizard, "selected" for anything else. While a run is active every entry
    // returns at once.
    void RunProxyAnalysis(QObject* sender, AnalysisWizardValues* wizard = nullptr);
    void pmiAnalyzeAllClick();
    void pmiAnalyzeSelectedClick();
    void btnCancelAnalyzeClick();
    void btnProxyTestClick();
    // Shutdown: a run stops at once and its wait returns.
    void abortForShutdown();
    bool running() const { return m_active; }

    bool available() const override;
    bool showBusy(const QString& text, std::function<void()> onCancel) override;
    void hideBusy() override;

    // The owner of ProxyLoad_Panel for this run ("Proxy Analyze"); the list
    // commands' name lookups use the panel under their own.
    static constexpr const char* kPanelOwner = "Proxy Analyze";
    // The panel's cancel for another owner.
    std::function<void()> onCancelOther;

private:
    void showCounts();
    QList<QWidget*> counterWidgets() const;
    void runWorkers(const QList<int>& rows, const QString& judgeUrl, AnalysisWizardValues* wizard);
    void offerRepeat(bool allMode, bool local, const QStringList& checkList, AnalysisWizardValues* wizard);

    TfrmMain& m_frame;
    ProxyListModel& m_list;
    ProxyAnalyzerSettingsPage& m_settings;
    IpCheckerPage& m_ipChecker;
    JudgeServer& m_judge;
    BlinkService& m_blink;
    ConfigStore& m_store;
    UserPrompts& m_prompts;
    const Clock& m_clock;
    ProxyListMenus* m_menus = nullptr;
    QLabel* m_counterCaptions[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<ProxyAnalysisRun> m_run;
    QEventLoop* m_wait = nullptr;
    bool m_active = false;
    bool m_cancelled = false;
    bool m_shuttingDown = false;
};

} // namespace cloakly
