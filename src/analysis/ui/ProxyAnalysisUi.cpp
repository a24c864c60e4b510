/*
 * Drives a proxy analysis from the analyzer page. It builds the progress panel and hooks the
 * Analyze All and Analyze Selected entries of the popup and list menus. RunProxyAnalysis checks
 * the preconditions, obtains the active IP through the IP checker if it is unknown, picks the
 * judge URL, and hands the rows to a ProxyAnalysisRun in runWorkers. The run and the final Close
 * wait both happen in nested event loops held in m_wait, which cancel and shutdown quit. m_active
 * allows one run at a time. A run that found no working proxy may offer a repeat over the other
 * judge server, delivered as a posted message or through the wizard's RepeatAnalysis flag. The
 * same panel is lent to other busy tasks through showBusy and hideBusy, and its tooltip tells the
 * two uses apart.
 */
#include "analysis/ui/ProxyAnalysisUi.h"
#include "core/ui/DialogLayout.h"

#include "analysis/JudgeServer.h"
#include "analysis/ProxyAnalysisRun.h"
#include "analysis/ui/IpCheckerPage.h"
#include "analysis/ui/ProxyAnalyzerSettingsPage.h"
#include "core/ConfigStore.h"
#include "core/Endpoints.h"
#include "core/UserPrompts.h"
#include "core/ui/BlinkService.h"
#include "core/ui/NoticeDialog.h"
#include "core/ui/TfrmMain.h"
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ui/ProxyListMenus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

namespace cloakly {

ProxyAnalysisUi::ProxyAnalysisUi(TfrmMain& frame, ProxyListMenus& menus, ProxyListModel& list,
                                 ProxyAnalyzerSettingsPage& settings, IpCheckerPage& ipChecker, JudgeServer& judge, BlinkService& blink, ConfigStore& store,
                                 UserPrompts& prompts, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_list(list)
    , m_settings(settings)
    , m_ipChecker(ipChecker)
    , m_judge(judge)
    , m_blink(blink)
    , m_store(store)
    , m_prompts(prompts)
    , m_clock(clock)
{
    QWidget* sheet = frame.page(QStringLiteral("AnalyzerSheet"));

    ProxyLoad_Panel = new QFrame(sheet);
    ProxyLoad_Panel->setObjectName(QStringLiteral("ProxyLoad_Panel"));
    ProxyLoad_Panel->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QGridLayout(ProxyLoad_Panel);
    ProxyLoad_Label = namedLabel(ProxyLoad_Panel, "ProxyLoad_Label", "");
    QFont bold = ProxyLoad_Label->font();
    bold.setBold(true);
    ProxyLoad_Label->setFont(bold);
    TotalProxyDisplay = namedLabel(ProxyLoad_Panel, "TotalProxyDisplay", "0 - 0");
    WorkingProxyDisplay = namedLabel(ProxyLoad_Panel, "WorkingProxyDisplay", "0");
    AnonymousProxyDisplay = namedLabel(ProxyLoad_Panel, "AnonymousProxyDisplay", "0");
    ProxyLoadBar = new QProgressBar(ProxyLoad_Panel);
    ProxyLoadBar->setObjectName(QStringLiteral("ProxyLoadBar"));
    btnCancelAnalyze = new QPushButton(QStringLiteral("Cancel"), ProxyLoad_Panel);
    btnCancelAnalyze->setObjectName(QStringLiteral("btnCancelAnalyze"));
    panel->addWidget(ProxyLoad_Label, 0, 0, 1, 7);
    // The captions are kept so that showBusy can hide them together with the counters.
    m_counterCaptions[0] = new QLabel(QStringLiteral("Proxy :"), ProxyLoad_Panel);
    m_counterCaptions[1] = new QLabel(QStringLiteral("Working :"), ProxyLoad_Panel);
    m_counterCaptions[2] = new QLabel(QStringLiteral("Anonymous :"), ProxyLoad_Panel);
    panel->addWidget(m_counterCaptions[0], 1, 0);
    panel->addWidget(TotalProxyDisplay, 1, 1);
    panel->addWidget(m_counterCaptions[1], 1, 2);
    panel->addWidget(WorkingProxyDisplay, 1, 3);
    panel->addWidget(m_counterCaptions[2], 1, 4);
    panel->addWidget(AnonymousProxyDisplay, 1, 5);
    panel->addWidget(btnCancelAnalyze, 1, 6);
    panel->addWidget(ProxyLoadBar, 2, 0, 1, 7);
    ProxyLoad_Panel->hide();
    // Between the list and the buttons under it.
    ProxyTestButtonsPanel = menus.ProxyTestButtonsPanel;
    // The panel goes just before the buttons panel; if that panel is not in the box, indexOf gives
    // -1 and max puts the panel first.
    if (auto* box = qobject_cast<QBoxLayout*>(sheet->layout()))
        box->insertWidget(std::max(0, box->indexOf(ProxyTestButtonsPanel)), ProxyLoad_Panel);
    else
        sheet->layout()->addWidget(ProxyLoad_Panel);

    btnProxyTest = namedButton(ProxyTestButtonsPanel, "btnProxyTest", "Analyze List");
    // Inserted before the last item of the button row.
    menus.buttonRow->insertWidget(menus.buttonRow->count() - 1, btnProxyTest);
    m_menus = &menus;
    btnProxyTest->setMouseTracking(true);
    // The menus object filters the button's events, and mouse tracking lets move events reach it
    // with no button pressed.
    btnProxyTest->installEventFilter(&menus);

    AnalyzeProxyMenu = new QMenu(sheet);
    AnalyzeProxyMenu->setObjectName(QStringLiteral("AnalyzeProxyMenu"));
    pmiAnalyzeAll = namedAction(AnalyzeProxyMenu, "pmiAnalyzeAll", "Analyze All");
    pmiAnalyzeSelected = namedAction(AnalyzeProxyMenu, "pmiAnalyzeSelected", "Analyze Selected");
    ProxyListMenu = menus.ProxyListMenu;
    miAnalyzeAll = menus.miAnalyzeAll;
    miAnalyzeSelected = menus.miAnalyzeSelected;

    // Each entry passes itself: the sender decides the mode.
    for (QAction* a : {pmiAnalyzeAll, pmiAnalyzeSelected, miAnalyzeAll, miAnalyzeSelected})
        connect(a, &QAction::triggered, this, [this, a] { RunProxyAnalysis(a); });
    connect(btnProxyTest, &QPushButton::clicked, this, &ProxyAnalysisUi::btnProxyTestClick);
    connect(btnCancelAnalyze, &QPushButton::clicked, this, &ProxyAnalysisUi::btnCancelAnalyzeClick);
    // Posted by a run that offers a repeat, so the first run has returned
    // before the second starts.
    frame.setMessageHandler(kAnalyzeAllMessage, [this] { RunProxyAnalysis(miAnalyzeAll); });
    frame.setMessageHandler(kAnalyzeSelectedMessage, [this] { RunProxyAnalysis(miAnalyzeSelected); });
}

ProxyAnalysisUi::~ProxyAnalysisUi() = default;

void ProxyAnalysisUi::pmiAnalyzeAllClick()
{
    RunProxyAnalysis(pmiAnalyzeAll);
}

void ProxyAnalysisUi::pmiAnalyzeSelectedClick()
{
    RunProxyAnalysis(pmiAnalyzeSelected);
}

void ProxyAnalysisUi::btnProxyTestClick()
{
    // An empty list shows an error instead of the menu.
    if (m_list.rowCount() == 0) {
        m_prompts.error(QStringLiteral("Proxy list is empty! Please use Extract button!"));
        return;
    }
    m_menus->popUpFrom(AnalyzeProxyMenu, btnProxyTest);
}

void ProxyAnalysisUi::btnCancelAnalyzeClick()
{
    // The tooltip names the panel's holder: a run sets kPanelOwner and showBusy sets other text. A
    // cancel for any other holder goes to its onCancelOther callback, if one was given.
    if (ProxyLoad_Panel->toolTip() != QLatin1String(kPanelOwner)) {
        if (onCancelOther)
            onCancelOther();
        return;
    }
    m_cancelled = true;
    // During a run the run is asked to cancel, and its finished signal ends the loop in
    // runWorkers; after the run the button reads Close and only quits the final wait.
    if (m_run && m_run->running()) {
        ProxyLoad_Label->setText(QStringLiteral("Finishing Proxy Analyze!"));
        m_blink.StartBlink(ProxyLoad_Label);
        m_run->cancel();
    } else if (m_wait) {
        m_wait->quit();
    }
}

bool ProxyAnalysisUi::available() const
{
    // Busy while a run is active or while anyone holds the panel.
    return !m_active && !ProxyLoad_Panel->isVisible();
}

bool ProxyAnalysisUi::showBusy(const QString& text, std::function<void()> onCancel)
{
    if (!available())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProxyLoad_Label->setText(text);
    // A 0 to 0 range turns the bar into a busy indicator with no end.
    ProxyLoadBar->setRange(0, 0);
    ProxyLoadBar->setValue(0);
    for (QWidget* w : counterWidgets())
        w->hide();
    ProxyTestButtonsPanel->setEnabled(false);
    // This tooltip marks the panel as lent, so Cancel is routed to onCancel rather than to a run.
    ProxyLoad_Panel->setToolTip(QStringLiteral("DNS Lookup"));
    onCancelOther = std::move(onCancel);
    ProxyLoad_Panel->show();
    return true;
}

void ProxyAnalysisUi::hideBusy()
{
    // Undoes showBusy step for step, including the cursor, so it belongs only after a showBusy
    // that returned true.
    QApplication::restoreOverrideCursor();
    for (QWidget* w : counterWidgets())
        w->show();
    ProxyTestButtonsPanel->setEnabled(true);
    ProxyLoad_Panel->hide();
    ProxyLoad_Panel->setToolTip(QString());
    onCancelOther = nullptr;
}

QList<QWidget*> ProxyAnalysisUi::counterWidgets() const
{
    return {m_counterCaptions[0], TotalProxyDisplay, m_counterCaptions[1], WorkingProxyDisplay, m_counterCaptions[2],
            AnonymousProxyDisplay};
}

void ProxyAnalysisUi::abortForShutdown()
{
    m_shuttingDown = true;
    // stopNow ends the run; quitting m_wait then releases whichever nested loop RunProxyAnalysis
    // or runWorkers is in.
    if (m_run)
        m_run->stopNow();
    if (m_wait)
        m_wait->quit();
}

void ProxyAnalysisUi::showCounts()
{
    if (!m_run)
        return;
    const ProxyAnalysisRun::Counts& c = m_run->counts();
    // Shows dispatched over total, such as "12 - 40" when 12 of 40 rows have gone to workers,
    // while the bar tracks finished rows.
    TotalProxyDisplay->setText(QString::number(c.dispatched) + QLatin1String(" - ") + QString::number(m_run->size()));
    WorkingProxyDisplay->setText(QString::number(c.working));
    AnonymousProxyDisplay->setText(QString::number(c.anonymous));
    ProxyLoadBar->setValue(c.finished);
}

void ProxyAnalysisUi::RunProxyAnalysis(QObject* sender, AnalysisWizardValues* wizard)
{
    if (m_active || m_shuttingDown)
        return;  // one run at a time; a repeat comes as a posted message
    // Wizard runs and both All entries analyze every row; any other sender, null included, means
    // the selection.
    const bool allMode = wizard || sender == miAnalyzeAll || sender == pmiAnalyzeAll;
    if (wizard)
        wizard->RepeatAnalysis = false;

    if (m_list.rowCount() == 0) {
        m_prompts.error(QStringLiteral("Proxy list is empty! Please use add button to add one or more proxy!"));
        return;
    }
    if (!allMode && m_list.selectedRows().isEmpty()) {
        m_prompts.error(QStringLiteral("You have to select one proxy!"));
        return;
    }
    m_active = true;
    const auto end = [this] { m_active = false; };

    // The run needs the active IP; when it is unknown and the user agrees, the check runs now with
    // AnalysisPending set, and the run goes on only if the check then set ContinueAnalysis.
    if (m_ipChecker.ActiveIP_Label->text() == QLatin1String("0.0.0.0")) {
        if (m_prompts.confirm(QStringLiteral("Cloakly needs to know your active IP address to analyze proxy! Do you "
                                             "want to find it now?"),
                              true)) {
            m_ipChecker.AnalysisPending = true;
            m_frame.showSetupPage(QStringLiteral("IPDefineSheet"));
            // The wizard passes its window as sender, so the checker shows no progress panel.
            m_ipChecker.btnFindIPClick(wizard ? sender : nullptr);
        }
        if (!m_ipChecker.ContinueAnalysis || m_shuttingDown)
            return end();
    }
    // The list may have been emptied while the nested check loop ran.
    if (m_list.rowCount() == 0)
        return end();

    // Read once: a check or manual entry during the run changes nothing of it.
    const QString activeIp = m_ipChecker.ActiveIP_Label->text();
    const bool local = m_settings.cbUseLocalServer->isChecked();
    m_judge.resetStarted();
    QString judgeUrl;
    if (m_settings.cbAnalyzeForHTTP->isChecked() || local) {
        if (local) {
            const QString port = m_judge.start();
            if (port.isEmpty()) {
                m_prompts.error(QStringLiteral("Web Server Could Not Be Created!"));
                return end();
            }
            judgeUrl = QStringLiteral("http://") + activeIp + QLatin1Char(':') + port;
        } else if (m_settings.cbUseRemoteServer->isChecked()) {
            judgeUrl = Endpoints::remoteJudgeUrl();
        } else {
            judgeUrl = m_settings.ThirdPartyURLEdit->text();
        }
    }

    QApplication::setOverrideCursor(Qt::BusyCursor);
    const QList<int> rows = [&] {
        if (!allMode)
            return m_list.selectedRows();
        QList<int> all;
        for (int r = 0; r < m_list.rowCount(); ++r)
            all << r;
        return all;
    }();
    // The bar counts finished rows, so its maximum is the number of rows under test.
    ProxyLoadBar->setRange(0, int(rows.size()));
    ProxyLoadBar->setValue(0);
    TotalProxyDisplay->setText(QStringLiteral("0 - 0"));
    WorkingProxyDisplay->setText(QStringLiteral("0"));
    AnonymousProxyDisplay->setText(QStringLiteral("0"));
    ProxyTestButtonsPanel->setEnabled(false);
    if (!wizard)
        ProxyLoad_Panel->show();
    ProxyLoad_Panel->setToolTip(QLatin1String(kPanelOwner));
    ProxyLoad_Label->setText(QStringLiteral("Building Checking List!"));

    // Proxies are kept as address:port, so a repeat can reselect the same ones even if row numbers
    // change.
    QStringList checkList;
    for (int r : rows)
        checkList << m_list.record(r).Address + QLatin1Char(':') + m_list.record(r).Port;

    int working = 0;
    if (!rows.isEmpty()) {
        ProxyLoad_Label->setText(local ? QStringLiteral("Analyzing List Over Cloakly Web Server!")
                                       : QStringLiteral("Analyzing List Over Kestrune Web Server!"));
        m_cancelled = false;
        runWorkers(rows, judgeUrl, wizard);
        // Read before m_run is reset below; it decides whether a repeat is offered.
        working = m_run ? m_run->counts().working : 0;
    }

    ProxyLoad_Label->setText(QStringLiteral("Proxy Analyze Completed!"));
    m_blink.StartBlink(ProxyLoad_Label);
    btnCancelAnalyze->setText(QStringLiteral("Close"));
    m_cancelled = false;
    // Outside the wizard the panel stays, with a Close button, until the user clicks it or
    // shutdown quits the loop.
    if (!wizard && !m_shuttingDown) {
        QEventLoop wait;
        m_wait = &wait;
        wait.exec();
        m_wait = nullptr;
    }
    m_blink.StopBlink();
    btnCancelAnalyze->setText(QStringLiteral("Cancel"));
    ProxyLoad_Panel->hide();
    ProxyTestButtonsPanel->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (m_judge.ServerStarted)
        m_judge.stop();
    // A cancelled run offers no repeat: the user stopped it, nothing failed.
    const bool cancelledRun = m_run && m_run->cancelled();
    // The run is destroyed only after its counts and cancelled state have been read.
    m_run.reset();

    // Only a run that found no working proxy at all offers a repeat over the other server.
    if (working == 0 && !m_shuttingDown && !cancelledRun)
        offerRepeat(allMode, local, checkList, wizard);
    // Cleared last, so a repeat posted by offerRepeat arrives after this returns and finds the
    // analyzer free.
    end();
}

void ProxyAnalysisUi::runWorkers(const QList<int>& rows, const QString& judgeUrl, AnalysisWizardValues* wizard)
{
    // Tests are read from the settings page once, at the start; timeoutSeconds becomes
    // milliseconds, so 20 s gives 20000.
    TProxyAnalyzer::Tests tests;
    tests.http = m_settings.cbAnalyzeForHTTP->isChecked();
    tests.ssl = m_settings.cbAnalyzeForSSL->isChecked();
    tests.tunnel = m_settings.cbAnalyzeForTunneling->isChecked();
    tests.judgeUrl = judgeUrl;
    tests.sslTarget = m_settings.SSLTestPageEdit->text().trimmed().toLatin1();
    tests.tunnelTarget = m_settings.TunnelingTestPageEdit->text().trimmed().toLatin1();
    tests.timeoutMs = m_settings.timeoutSeconds() * 1000;

    m_run = std::make_unique<ProxyAnalysisRun>(m_list, rows, tests, m_settings.maxWorkers(),
                                               m_ipChecker.ActiveIP_Label->text(), m_clock);
    if (wizard)
        wizard->setProgress(0, int(rows.size()));
    ProxyAnalysisRun::Counts seen;
    // The wizard's totals grow by the difference from the last report, so working counts of 3 and
    // then 5 add 3 and then 2, and no proxy is counted twice.
    connect(m_run.get(), &ProxyAnalysisRun::progress, this, [this, wizard, &seen] {
        showCounts();
        if (!wizard)
            return;
        const ProxyAnalysisRun::Counts& c = m_run->counts();
        wizard->WorkingCount += c.working - seen.working;
        wizard->AnonymousCount += c.anonymous - seen.anonymous;
        wizard->TransparentCount += c.transparent - seen.transparent;
        seen = c;
        wizard->setProgress(c.finished, m_run->size());
    });
    QEventLoop loop;
    connect(m_run.get(), &ProxyAnalysisRun::finished, &loop, &QEventLoop::quit);
    m_run->start();
    // If the run already ended inside start, or shutdown has begun, the loop is skipped, because
    // finished may already have fired.
    if (m_run->running() && !m_shuttingDown) {
        m_wait = &loop;
        loop.exec();
        m_wait = nullptr;
    }
    // A last refresh shows the state after the final signal.
    showCounts();
}

void ProxyAnalysisUi::offerRepeat(bool allMode, bool local, const QStringList& checkList, AnalysisWizardValues* wizard)
{
    // Each server has its own don't-show-again key, and a key that is set skips the offer without
    // asking.
    const QString key = local ? QStringLiteral("OverCloaklyMessage") : QStringLiteral("OverKestruneMessage");
    if (DontShowAgain(m_store, key))
        return;
    const SpecialMessageAnswer answer =
        ShowSpecialMessage(m_prompts, local ? QStringLiteral("OverCloaklyPage") : QStringLiteral("OverKestrunePage"),
                           &m_frame);
    SetDontShowAgain(m_store, key, answer.dontShow);
    if (!answer.yes)
        return;
    (local ? m_settings.cbUseRemoteServer : m_settings.cbUseLocalServer)->setChecked(true);
    m_list.selectionModel()->clearSelection();
    if (wizard) {
        wizard->RepeatAnalysis = true;
    } else if (allMode) {
        m_frame.postMessage(kAnalyzeAllMessage);
    } else {
        // Rows are reselected by lowercase address:port, so a proxy listed twice is selected in
        // every matching row.
        QSet<QString> wanted;
        for (const QString& p : checkList)
            wanted.insert(p.toLower());
        for (int r = 0; r < m_list.rowCount(); ++r) {
            const QString p = (m_list.record(r).Address + QLatin1Char(':') + m_list.record(r).Port).toLower();
            if (wanted.contains(p))
                m_list.selectionModel()->select(m_list.index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        m_frame.postMessage(kAnalyzeSelectedMessage);
    }
}

} // namespace cloakly
