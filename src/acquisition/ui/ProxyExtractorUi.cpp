/*
 * Builds the proxy page's web-extraction controls and drives a ProxyExtraction run from them. The
 * constructor creates the menu, the hidden progress panel and the setup page, then wires the
 * extraction's callbacks. Settings are read from the edits whenever the extraction asks, changes
 * redraw through showState, the end goes to endRun, and the two posted window messages either
 * advance a stage or pass the found pairs to handOver. A run starts from a menu click after the
 * input dialog, or from startForWizard with the wizard's panel. showRun and endRun bracket every
 * run: they set and restore the busy cursor, disable and re-enable the buttons, and choose which
 * panel shows progress.
 */
#include "acquisition/ui/ProxyExtractorUi.h"

#include "acquisition/ProxyExtraction.h"
#include "acquisition/THttpGetter.h"
#include "core/Settings.h"
#include "core/SettingsTable.h"
#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/SettingBindings.h"
#include "core/ui/TfrmLoadHTML.h"
#include "core/ui/TfrmMain.h"
#include "platform/BrowserPage.h"

#include <QAction>
#include <QApplication>

#include <utility>
#include <QBoxLayout>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace cloakly {

ProxyExtractorUi::ProxyExtractorUi(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_frame(parts.frame)
    , m_buttons(parts.buttonsPanel)
    , m_prompts(parts.prompts)
    , m_programDir(parts.programDir)
    , m_crawler(std::make_unique<THttpGetter>())
    , m_extraction(std::make_unique<ProxyExtraction>(*m_crawler))
{
    // The menu and the panel are parented to the analyzer page, so Qt deletes them with that page
    // and not with this object.
    QWidget* sheet = m_frame.page(QStringLiteral("AnalyzerSheet"));
    ProxyExtractorMenu = new QMenu(sheet);
    ProxyExtractorMenu->setObjectName(QStringLiteral("ProxyExtractorMenu"));
    miExtractFromCustomURL = namedAction(ProxyExtractorMenu, "miExtractFromCustomURL", "Extract From Custom URL");
    ProxyExtractorMenu->addSeparator();
    miExtractFromGoogle = namedAction(ProxyExtractorMenu, "miExtractFromGoogle", "Extract from Google Search Engine");
    connect(miExtractFromCustomURL, &QAction::triggered, this, &ProxyExtractorUi::miExtractFromCustomUrlClick);
    connect(miExtractFromGoogle, &QAction::triggered, this, &ProxyExtractorUi::miExtractFromGoogleClick);

    ProxyExtract_Panel = new QFrame(sheet);
    ProxyExtract_Panel->setObjectName(QStringLiteral("ProxyExtract_Panel"));
    ProxyExtract_Panel->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QGridLayout(ProxyExtract_Panel);
    ProxyExtract_Label = namedLabel(ProxyExtract_Panel, "ProxyExtract_Label", "Extracting Proxies From The WEB!");
    QFont bold = ProxyExtract_Label->font();
    bold.setBold(true);
    ProxyExtract_Label->setFont(bold);
    ProxyExtractorBar = new QProgressBar(ProxyExtract_Panel);
    ProxyExtractorBar->setObjectName(QStringLiteral("ProxyExtractorBar"));
    CompletedPagesDisplay = namedLabel(ProxyExtract_Panel, "CompletedPagesDisplay", "0");
    ProxiesFoundDisplay = namedLabel(ProxyExtract_Panel, "ProxiesFoundDisplay", "0");
    btnCancelExtract = namedButton(ProxyExtract_Panel, "btnCancelExtract", "Cancel");
    panel->addWidget(ProxyExtract_Label, 0, 0, 1, 5);
    panel->addWidget(new QLabel(QStringLiteral(" Pages Scanned :"), ProxyExtract_Panel), 1, 0);
    panel->addWidget(CompletedPagesDisplay, 1, 1);
    panel->addWidget(new QLabel(QStringLiteral(" Proxies Found :"), ProxyExtract_Panel), 1, 2);
    panel->addWidget(ProxiesFoundDisplay, 1, 3);
    panel->addWidget(btnCancelExtract, 1, 4);
    panel->addWidget(ProxyExtractorBar, 2, 0, 1, 5);
    ProxyExtract_Panel->hide();
    // The panel is placed just above the buttons panel. If m_buttons is not in this layout,
    // indexOf returns -1 and std::max turns it into 0, which puts the panel at the top.
    if (auto* box = qobject_cast<QBoxLayout*>(sheet->layout()))
        box->insertWidget(std::max(0, box->indexOf(m_buttons)), ProxyExtract_Panel);
    else
        sheet->layout()->addWidget(ProxyExtract_Panel);
    connect(btnCancelExtract, &QPushButton::clicked, this, &ProxyExtractorUi::btnCancelExtractClick);
    // m_own keeps the page's own panel so endRun can switch back to it after a wizard run has
    // pointed m_panel elsewhere.
    m_own = ExtractPanel{ProxyExtract_Panel, ProxyExtract_Label, ProxyExtractorBar, CompletedPagesDisplay,
                         ProxiesFoundDisplay};
    m_panel = m_own;

    buildSettingsPage(parts.settings);

    m_crawler->showMessage = [this](const QString& text) { m_prompts.error(text); };
    // The settings are read at every call, so edits made between runs apply to the next run.
    // Blanks are stripped from the port list, so "80, 8080" becomes "80,8080", and an emptied edit
    // falls back to the default ports.
    m_extraction->settings = [this] {
        ProxyExtraction::Settings s;
        s.acceptablePorts = AcceptablePortEdit->text().remove(QLatin1Char(' '));
        if (s.acceptablePorts.isEmpty())
            s.acceptablePorts = QLatin1String(kDefaultAcceptablePorts);
        s.downloads = MaxExtractorCountEdit->value();
        s.maximum = MaximumExtractionEdit->value();
        return s;
    };
    // Stage changes travel as window messages through the frame, and the two handlers below
    // receive them from the event loop.
    m_extraction->postMessage = [this](int message) { m_frame.postMessage(message); };
    m_extraction->changed = [this] { showState(); };
    m_extraction->ended = [this] { endRun(); };
    m_extraction->warning = [this](const QString& text) { m_prompts.warning(text); };
    m_frame.setMessageHandler(ProxyExtraction::kNextStageMessage, [this] { m_extraction->nextStage(); });
    // Results are handed over only after the run has stopped, only when at least one pair was
    // found, only when handOver is set, and never during shutdown.
    m_frame.setMessageHandler(ProxyExtraction::kFinishedMessage, [this] {
        if (m_extraction->running())
            return;  // a new run began meanwhile: these results are gone with the old one
        const QList<HostAndPort> pairs = m_extraction->results();
        if (!pairs.isEmpty() && handOver && !m_shuttingDown)
            handOver(pairs);
    });
}

ProxyExtractorUi::~ProxyExtractorUi()
{
    // Undoes a busy cursor still set by an unfinished run, so Qt's override-cursor stack stays
    // balanced.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void ProxyExtractorUi::buildSettingsPage(Settings& settings)
{
    QWidget* page = m_frame.SetupSheetTree->page(QStringLiteral("ProxyExtractorSheet"));
    auto* group = new QGroupBox(QStringLiteral("Proxy Extractor Settings"), page);
    group->setObjectName(QStringLiteral("ProxyExtractorSettingsGroup"));
    auto* form = new QFormLayout(group);
    // The defaults set here stay in effect only until the bindings below load the stored values.
    AcceptablePortEdit = new QLineEdit(QLatin1String(kDefaultAcceptablePorts), group);
    AcceptablePortEdit->setObjectName(QStringLiteral("AcceptablePortEdit"));
    MaxExtractorCountEdit = new QSpinBox(group);
    MaxExtractorCountEdit->setObjectName(QStringLiteral("MaxExtractorCountEdit"));
    MaxExtractorCountEdit->setRange(1, 1000);
    MaxExtractorCountEdit->setValue(10);
    MaximumExtractionEdit = new QSpinBox(group);
    MaximumExtractionEdit->setObjectName(QStringLiteral("MaximumExtractionEdit"));
    MaximumExtractionEdit->setRange(1, 1000000);
    MaximumExtractionEdit->setValue(500);
    form->addRow(QStringLiteral("Acceptable Proxy Port Values"), AcceptablePortEdit);
    form->addRow(QStringLiteral("Maximum Extractor Thread Count"), MaxExtractorCountEdit);
    form->addRow(QStringLiteral("Maximum Number Of Proxy Extraction"), MaximumExtractionEdit);
    addGroupToPage(page, group);

    using namespace sections;
    // The port list is bound as plain text; the two counts go through the shared spin-box binding.
    settings.bind(ExtractorSetup, "AcceptablePortEdit", [this] { return AcceptablePortEdit->text(); },
                  [this](const QString& v) { AcceptablePortEdit->setText(v); });
    bindSpinBox(settings, ExtractorSetup, "MaxExtractorCountEdit", MaxExtractorCountEdit);
    bindSpinBox(settings, ExtractorSetup, "MaximumExtractionEdit", MaximumExtractionEdit);
}

// Shows the input dialog modally. While it is open, m_asking blocks the menu, the hot key and
// wizard starts, and m_input lets abortForShutdown reject it. m_input is a QPointer, so it becomes
// null once this stack dialog is destroyed.
bool ProxyExtractorUi::ask(const QString& caption, const QString& label, const QString& preset,
                           const QString& history, QString& answer)
{
    TfrmLoadHTML dialog(&m_frame);
    dialog.setCaption(caption);
    dialog.setLabel(label);
    dialog.setText(preset);
    dialog.setHistoryFile(m_programDir + history);
    m_asking = true;
    m_input = &dialog;
    const int result = m_prompts.runModal(dialog);
    m_asking = false;
    // Besides Cancel, this drops the answer when shutdown began while the dialog was open or when
    // a run started meanwhile. In that case answer is left untouched.
    if (result != int(ModalResult::Ok) || m_shuttingDown || m_extraction->running())
        return false;
    answer = dialog.text();
    return true;
}

void ProxyExtractorUi::miExtractFromCustomUrlClick()
{
    // Only one run or input dialog at a time. While the wizard is open, the page's own menu does
    // nothing.
    if (m_extraction->running() || m_asking || m_shuttingDown || (wizardOpen && wizardOpen()))
        return;
    // The preset is Internet Explorer's page address when that is non-empty, otherwise Netscape's,
    // which may itself be empty.
    QString preset = BrowserPage::GetBrowserPageAddress(QStringLiteral("Netscape"));
    const QString explorer = BrowserPage::GetBrowserPageAddress(QStringLiteral("IExplore"));
    if (!explorer.isEmpty())
        preset = explorer;
    QString url;
    if (!ask(QStringLiteral("Extract from Custom URL!"), QStringLiteral("URL Address"), preset,
             QStringLiteral("URLHistory.txt"), url))
        return;
    showRun();
    // The LAN proxy is read at each start, so a changed system setting applies to the next run.
    if (lanProxy)
        std::tie(m_crawler->proxyHost, m_crawler->proxyPort) = lanProxy();
    // A start that fails undoes showRun at once through endRun.
    if (!m_extraction->startCustom(url))
        endRun();
}

void ProxyExtractorUi::miExtractFromGoogleClick()
{
    if (m_extraction->running() || m_asking || m_shuttingDown || (wizardOpen && wizardOpen()))
        return;
    QString keyword;
    if (!ask(QStringLiteral("Search and Extract from Google!"), QStringLiteral("Search Keyword"),
             QStringLiteral("Anonymous Proxy List"), QStringLiteral("KeywordHistory.txt"), keyword))
        return;
    showRun();
    if (lanProxy)
        std::tie(m_crawler->proxyHost, m_crawler->proxyPort) = lanProxy();
    if (!m_extraction->startSearch(keyword))
        endRun();
}

void ProxyExtractorUi::extractFromBrowserPage()
{
    if (wizardOpen && wizardOpen())
        return;
    // Switching to the page first makes the progress panel visible to the user.
    m_frame.showPage(QStringLiteral("AnalyzerSheet"));
    miExtractFromCustomUrlClick();
}

// wizardOpen is not checked here because this is the wizard's own run. When busy, it returns false
// without touching any panel. m_wizardRun is set before the start, so a start that fails still
// reports back through wizardRunEnded.
bool ProxyExtractorUi::startForWizard(bool search, const QString& input, const ExtractPanel& panel)
{
    if (m_extraction->running() || m_asking || m_shuttingDown)
        return false;
    m_panel = panel;
    m_wizardRun = true;
    showRun();
    if (lanProxy)
        std::tie(m_crawler->proxyHost, m_crawler->proxyPort) = lanProxy();
    const bool started = search ? m_extraction->startSearch(input) : m_extraction->startCustom(input);
    if (!started)
        endRun();
    return started;
}

void ProxyExtractorUi::btnCancelExtractClick()
{
    m_extraction->cancel();
}

void ProxyExtractorUi::abortForShutdown()
{
    // The flag is set before rejecting the dialog, so ask then returns false and the finished
    // handler drops any results.
    m_shuttingDown = true;
    if (m_input)
        m_input->reject();
    m_extraction->cancel();
}

void ProxyExtractorUi::showRun()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_cursorSet = true;
    m_buttons->setEnabled(false);
    // A 0..0 range shows the bar as busy until showState receives a positive maximum.
    m_panel.bar->setRange(0, 0);
    m_panel.bar->setValue(0);
    m_panel.pages->setText(QStringLiteral("0"));
    m_panel.found->setText(QStringLiteral("0"));
    m_panel.panel->show();
}

void ProxyExtractorUi::showState()
{
    m_panel.title->setText(m_extraction->title());
    m_panel.pages->setText(QString::number(m_extraction->pagesScanned()));
    m_panel.found->setText(QString::number(m_extraction->proxiesFound()));
    // With no maximum yet, the bar stays in its busy mode.
    if (m_extraction->barMaximum() > 0) {
        m_panel.bar->setRange(0, m_extraction->barMaximum());
        m_panel.bar->setValue(m_extraction->barValue());
    }
}

void ProxyExtractorUi::endRun()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    m_panel.panel->hide();
    // The final title goes to the panel that showed the run before m_panel switches back to the
    // page's own.
    m_panel.title->setText(m_extraction->title());
    m_buttons->setEnabled(true);
    m_panel = m_own;
    // std::exchange clears the flag before the callback runs, so a new wizard run started from
    // wizardRunEnded keeps its own flag.
    if (std::exchange(m_wizardRun, false) && wizardRunEnded)
        wizardRunEnded();
}

} // namespace cloakly
