/*
 * Runs a two-path wizard on a QStackedWidget whose pages are found by object name: the "clean my
 * tracks" path goes StartPage, CleanPage, CleanConfirmPage, CleanFinishPage, and the "hide my IP"
 * path goes StartPage, LoadTypePage, the optional InputPage, LoadPage, AnalyzeOptionsPage,
 * WizardPage and FinishPage. btnNextClick and btnBackClick pick the next page from currentPage(),
 * and WizardNoteBookPageChanged and commandDone keep Back and Next enabled to match. Work on the
 * candidate list and on privacy items goes through the m_services callbacks, while the row
 * accessors near the end read and edit LoadProxyList. A WizardChain runs the five analysis steps
 * and reports through signals that update the step labels, progress bar, counters and result text.
 * A close while the chain or a clean runs only sets m_closeWanted, and the close is repeated once
 * that work returns.
 */
#include "acquisition/ui/TfrmWizard.h"

#include "acquisition/WizardChain.h"
#include "core/ConfigStore.h"
#include "core/HistoryList.h"
#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/NoticeDialog.h"
#include "privacy/ui/PrivacyPage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// Config section that holds the three analyzer check boxes, read in FormCreate and written in
// FormClose.
const char* const kSection = "Wizard";
// Captions indexed by WizardChain step number 0 to 4; stepDone appends " (Done!)" to them and a
// new run resets the labels back to them.
const char* const kStepTexts[] = {"Loading Proxy List!", "Defining Proxy List!", "Detecting IP Address!",
                                  "Analyzing Proxy List!", "Selecting Best Anonymous Proxy!"};
// Object names of the five step labels, in the same order as kStepTexts.
const char* const kStepNames[] = {"ProxyLoadLabel", "ProxyDefineLabel", "DetectIPLabel", "AnalyzeProxyLabel",
                                  "SelectProxyLabel"};
// Shown on CleanFinishPage when clearPrivacy reports that no selected track was left behind.
const QString kTrackCleanDone = QStringLiteral(" Track Clean Up  Completed Succesfully!");

// Makes a page with a word-wrapped bold heading two points above the default size, appends it to
// the stack and hands its layout back through the reference parameter so the caller can add
// widgets; the page's object name is the key that showPage and currentPage use.
QWidget* newPage(QStackedWidget* book, const char* name, const char* heading, QVBoxLayout*& layout)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    layout = new QVBoxLayout(page);
    QLabel* title = namedLabel(page, "", heading);
    title->setObjectName(QString());
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    title->setFont(bold);
    title->setWordWrap(true);
    layout->addWidget(title);
    book->addWidget(page);
    return page;
}

QRadioButton* namedRadio(QWidget* parent, const char* name, const char* caption)
{
    auto* r = new QRadioButton(QLatin1String(caption), parent);
    r->setObjectName(QLatin1String(name));
    return r;
}

QCheckBox* namedCheck(QWidget* parent, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Bold marks the step that is running: stepStarted sets it, while stepDone and the reset before a
// run clear it.
void setBold(QLabel* label, bool bold)
{
    QFont f = label->font();
    f.setBold(bold);
    label->setFont(f);
}

} // namespace

// The constructor builds the pages before creating the chain, because the chain's signal handlers
// write to stepLabels, ProgressBar and the result labels; FormCreate runs last, once the check
// boxes exist.
TfrmWizard::TfrmWizard(WizardServices services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("TfrmWizard"));
    setWindowTitle(QStringLiteral("Wizard"));
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);
    WizardNoteBook = new QStackedWidget(this);
    WizardNoteBook->setObjectName(QStringLiteral("WizardNoteBook"));
    layout->addWidget(WizardNoteBook, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnBack = namedButton(this, "btnBack", "Back");
    btnNext = namedButton(this, "btnNext", "Next");
    btnClose = namedButton(this, "btnClose", "Close");
    // With auto-default off, Enter typed into the editable InputEdit combo does not press
    // whichever of these buttons has focus.
    for (QPushButton* b : {btnBack, btnNext, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Pages are added before currentChanged is connected, so building them does not call
    // WizardNoteBookPageChanged; FormCreate calls it explicitly instead.
    buildPages();

    StartTimer = new QTimer(this);
    StartTimer->setObjectName(QStringLiteral("StartTimer"));
    // Single-shot 100 ms delay between showing WizardPage with its reset labels and disabled
    // buttons and the call to run in StartTimerTimer.
    StartTimer->setInterval(100);
    StartTimer->setSingleShot(true);
    connect(StartTimer, &QTimer::timeout, this, &TfrmWizard::StartTimerTimer);
    connect(btnNext, &QPushButton::clicked, this, &TfrmWizard::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TfrmWizard::btnBackClick);
    // Close goes through close(), so closeEvent's busy check and FormClose apply to it as well.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(WizardNoteBook, &QStackedWidget::currentChanged, this, &TfrmWizard::WizardNoteBookPageChanged);

    m_chain = std::make_unique<WizardChain>(m_services.mainList, m_services.resolver, m_services.host);
    connect(m_chain.get(), &WizardChain::stepStarted, this, [this](int step) {
        // Step numbers outside 0 to 4 are ignored because stepLabels holds five entries.
        if (step >= 0 && step < 5)
            setBold(stepLabels[step], true);
    });
    connect(m_chain.get(), &WizardChain::stepDone, this, [this](int step) {
        if (step < 0 || step >= 5)
            return;
        // For example, step 1 becomes "Defining Proxy List! (Done!)".
        stepLabels[step]->setText(QLatin1String(kStepTexts[step]) + QStringLiteral(" (Done!)"));
        setBold(stepLabels[step], false);
    });
    connect(m_chain.get(), &WizardChain::progress, this, [this](int value, int maximum) {
        // The range is set again on every signal, so the maximum can change from step to step; the
        // value is capped, so 12 of 10 shows as 10.
        ProgressBar->setRange(0, maximum);
        ProgressBar->setValue(std::min(value, maximum));
    });
    connect(m_chain.get(), &WizardChain::resultLine, this,
            [this](const QString& line) { WizardResultDisplay->appendPlainText(line); });
    // Each panels signal overwrites all six counters as the fixed prefix plus the number or IP.
    connect(m_chain.get(), &WizardChain::panels, this,
            [this](const QString& ip, int loaded, int defined, int working, int anonymous, int transparent) {
                ActiveIPDisplay->setText(QStringLiteral(" Your IP : ") + ip);
                LoadedProxyDisplay->setText(QStringLiteral(" Loaded Proxy : ") + QString::number(loaded));
                DefinedProxyDisplay->setText(QStringLiteral(" Defined Proxy : ") + QString::number(defined));
                WorkingProxyDisplay->setText(QStringLiteral(" Working Proxy : ") + QString::number(working));
                AnonymousProxyDisplay->setText(QStringLiteral(" Anonymous Proxy : ") + QString::number(anonymous));
                TransparentProxyDisplay->setText(QStringLiteral(" Transparent Proxy : ") +
                                                 QString::number(transparent));
            });
    // finishChain receives whether the run was cancelled and picks the button state from that.
    connect(m_chain.get(), &WizardChain::finished, this, &TfrmWizard::finishChain);
    FormCreate();
}

TfrmWizard::~TfrmWizard() = default;

void TfrmWizard::buildPages()
{
    QVBoxLayout* l = nullptr;
    QWidget* p = newPage(WizardNoteBook, "StartPage", "Wellcome to the Cloakly wizard...", l);
    cbHideMyIP = namedRadio(p, "cbHideMyIP", "Hide my IP!");
    cbCleanMyTracks = namedRadio(p, "cbCleanMyTracks", "Clean my tracks on this PC!");
    // "Hide my IP" is the preselected path.
    cbHideMyIP->setChecked(true);
    l->addWidget(cbHideMyIP);
    l->addWidget(cbCleanMyTracks);
    l->addStretch(1);

    p = newPage(WizardNoteBook, "CleanPage", "Clean my tracks on this PC...", l);
    PrivacyExecuteTree = new QTreeWidget(p);
    // The tree starts collapsed; FormActivate checks every group and expands the first one on the
    // first showing.
    FillPrivacyExecuteTree(*PrivacyExecuteTree);
    PrivacyExecuteTree->collapseAll();
    l->addWidget(PrivacyExecuteTree, 1);
    // itemChanged also fires on check-state changes, so each tick pushes every leaf state to the
    // services again and updates Next on CleanPage.
    connect(PrivacyExecuteTree, &QTreeWidget::itemChanged, this, &TfrmWizard::PrivacyExecuteTreeClick);

    p = newPage(WizardNoteBook, "CleanConfirmPage", "Do you want to clear selected tracks?", l);
    cbClean = namedRadio(p, "cbClean", "Yes! Clean my Tracks!");
    cbDoNotClean = namedRadio(p, "cbDoNotClean", "No! Do not Clean my Tracks!");
    // "No" is preselected, so Next on the confirm page goes back to CleanPage unless the user opts
    // in.
    cbDoNotClean->setChecked(true);
    l->addWidget(cbClean);
    l->addWidget(cbDoNotClean);
    l->addStretch(1);

    p = newPage(WizardNoteBook, "CleanFinishPage", "Cloakly Track Cleaner has completed the Clean Up process...", l);
    CleanResultLabel = namedLabel(p, "CleanResultLabel", "");
    // Initial text; finishClean replaces it with a count when some tracks could not be removed.
    CleanResultLabel->setText(kTrackCleanDone);
    l->addWidget(CleanResultLabel);
    l->addStretch(1);

    p = newPage(WizardNoteBook, "LoadTypePage", "Proxy Extraction...", l);
    cbExtractFromGoogle = namedRadio(p, "cbExtractFromGoogle", "Extract from Google search engine!");
    cbAddManual = namedRadio(p, "cbAddManual", "I want to add manual or load from file!");
    cbExtractFromURL = namedRadio(p, "cbExtractFromURL", "Extract from Internet, Custom URL!");
    cbExtractFromGoogle->setChecked(true);
    for (QRadioButton* r : {cbExtractFromGoogle, cbAddManual, cbExtractFromURL})
        l->addWidget(r);
    l->addStretch(1);

    // InputPage is built by hand rather than with newPage because prepareInput fills in its
    // heading, info and edit label for each path.
    p = new QWidget;
    p->setObjectName(QStringLiteral("InputPage"));
    l = new QVBoxLayout(p);
    InputHeaderLabel = namedLabel(p, "InputHeaderLabel", "");
    QFont bold = InputHeaderLabel->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    InputHeaderLabel->setFont(bold);
    InputInfoLabel = namedLabel(p, "InputInfoLabel", "");
    InputInfoLabel->setWordWrap(true);
    InputEditLabel = namedLabel(p, "InputEditLabel", "");
    InputEdit = new QComboBox(p);
    InputEdit->setObjectName(QStringLiteral("InputEdit"));
    InputEdit->setEditable(true);
    // Typed text is never added to the list; the list only grows through the history file written
    // in FormClose.
    InputEdit->setInsertPolicy(QComboBox::NoInsert);
    for (QWidget* w : std::initializer_list<QWidget*>{InputHeaderLabel, InputInfoLabel, InputEditLabel, InputEdit})
        l->addWidget(w);
    l->addStretch(1);
    WizardNoteBook->addWidget(p);

    p = newPage(WizardNoteBook, "LoadPage", "Load and analyze proxies to hide my IP!", l);
    // Columns 0 to 3 are IP, port, domain and country, the indexes that the row accessors near the
    // end read and write.
    LoadProxyList = new QTreeWidget(p);
    LoadProxyList->setObjectName(QStringLiteral("LoadProxyList"));
    LoadProxyList->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("Port"), QStringLiteral("Domain"),
                                    QStringLiteral("Country")});
    LoadProxyList->setRootIsDecorated(false);
    LoadProxyList->setUniformRowHeights(true);
    LoadProxyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LoadProxyList->setAcceptDrops(true);
    l->addWidget(LoadProxyList, 1);
    // The panel starts hidden and is handed to m_services.startExtraction when Next leaves
    // InputPage; nothing in this file shows it.
    extractPanel.panel = new QFrame(p);
    extractPanel.panel->setObjectName(QStringLiteral("ExtractPanel"));
    extractPanel.panel->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QGridLayout(extractPanel.panel);
    extractPanel.title = namedLabel(extractPanel.panel, "ExtractLabel", "");
    extractPanel.bar = new QProgressBar(extractPanel.panel);
    extractPanel.bar->setObjectName(QStringLiteral("ExtractBar"));
    extractPanel.pages = namedLabel(extractPanel.panel, "ExtractPagesDisplay", "0");
    extractPanel.found = namedLabel(extractPanel.panel, "ExtractFoundDisplay", "0");
    btnCancelExtract = namedButton(extractPanel.panel, "btnCancelExtract", "Cancel");
    panelLayout->addWidget(extractPanel.title, 0, 0, 1, 4);
    panelLayout->addWidget(extractPanel.bar, 1, 0, 1, 4);
    panelLayout->addWidget(new QLabel(QStringLiteral(" Pages Scanned :"), extractPanel.panel), 2, 0);
    panelLayout->addWidget(extractPanel.pages, 2, 1);
    panelLayout->addWidget(new QLabel(QStringLiteral(" Proxies Found :"), extractPanel.panel), 2, 2);
    panelLayout->addWidget(extractPanel.found, 2, 3);
    panelLayout->addWidget(btnCancelExtract, 3, 3);
    extractPanel.panel->hide();
    l->addWidget(extractPanel.panel);
    auto* listButtons = new QHBoxLayout;
    btnAddProxy = namedButton(p, "btnAddProxy", "Add");
    btnRemoveProxy = namedButton(p, "btnRemoveProxy", "Remove");
    btnModifyProxy = namedButton(p, "btnModifyProxy", "Modify");
    for (QPushButton* b : {btnAddProxy, btnRemoveProxy, btnModifyProxy})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    l->addLayout(listButtons);
    AddProxyMenu = new QMenu(p);
    AddProxyMenu->setObjectName(QStringLiteral("AddProxyMenu"));
    // The bool passed to addProxy tells the IP entry (false) from the domain entry (true).
    connect(namedAction(AddProxyMenu, "miAddIP", "Add IP "), &QAction::triggered, this,
            [this] { m_services.addProxy(false); });
    connect(namedAction(AddProxyMenu, "miAddDomain", "Add Domain"), &QAction::triggered, this,
            [this] { m_services.addProxy(true); });
    connect(namedAction(AddProxyMenu, "miLoadFromFile", "Load From File"), &QAction::triggered, this,
            [this] { m_services.loadFromFile(); });
    connect(namedAction(AddProxyMenu, "miLoadFromClipboard", "Load From Clipboard"), &QAction::triggered, this,
            [this] { m_services.loadFromClipboard(nullptr); });
    connect(btnAddProxy, &QPushButton::clicked, this,
            [this] { AddProxyMenu->popup(btnAddProxy->mapToGlobal(QPoint(0, btnAddProxy->height()))); });
    // Removing a row can leave the list empty, so commandDone re-checks whether Next may be
    // enabled.
    connect(btnRemoveProxy, &QPushButton::clicked, this, [this] {
        m_services.removeProxy();
        commandDone();
    });
    connect(btnModifyProxy, &QPushButton::clicked, this, [this] { m_services.modifyProxy(); });
    // Shares btnCancelClick with the wizard page's Cancel, which cancels the chain if it runs and
    // otherwise stops extraction.
    connect(btnCancelExtract, &QPushButton::clicked, this, &TfrmWizard::btnCancelClick);

    p = newPage(WizardNoteBook, "AnalyzeOptionsPage", "Proxy Analyzer Options!", l);
    cbRemoveDownProxies = namedCheck(p, "cbRemoveDownProxies", "Remove down proxies!");
    cbRemoveTransparentProxies = namedCheck(p, "cbRemoveTransparentProxies", "Remove transparent proxies!");
    cbNeverSelectTransparent = namedCheck(p, "cbNeverSelectTransparent", "Never select transparent proxies to use!");
    for (QCheckBox* c : {cbRemoveDownProxies, cbRemoveTransparentProxies, cbNeverSelectTransparent})
        l->addWidget(c);
    l->addStretch(1);

    p = newPage(WizardNoteBook, "WizardPage", "Please wait...", l);
    for (int i = 0; i < 5; ++i) {
        stepLabels[i] = namedLabel(p, kStepNames[i], kStepTexts[i]);
        l->addWidget(stepLabels[i]);
    }
    ProgressBar = new QProgressBar(p);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    l->addWidget(ProgressBar);
    btnCancel = namedButton(p, "btnCancel", "Cancel");
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    cancelRow->addWidget(btnCancel);
    l->addLayout(cancelRow);
    l->addStretch(1);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWizard::btnCancelClick);

    p = newPage(WizardNoteBook, "FinishPage", "Proxy Analyzing Results!", l);
    auto* grid = new QGridLayout;
    LoadedProxyDisplay = namedLabel(p, "LoadedProxyDisplay", " Loaded Proxy : ");
    DefinedProxyDisplay = namedLabel(p, "DefinedProxyDisplay", " Defined Proxy : ");
    WorkingProxyDisplay = namedLabel(p, "WorkingProxyDisplay", " Working Proxy : ");
    AnonymousProxyDisplay = namedLabel(p, "AnonymousProxyDisplay", " Anonymous Proxy : ");
    TransparentProxyDisplay = namedLabel(p, "TransparentProxyDisplay", " Transparent Proxy : ");
    ActiveIPDisplay = namedLabel(p, "ActiveIPDisplay", " Your IP : ");
    // Laid out two per row: index i goes to row i / 2 and column i % 2, so ActiveIPDisplay at
    // index 5 sits at row 2, column 1.
    const QList<QLabel*> panels{LoadedProxyDisplay,      DefinedProxyDisplay, WorkingProxyDisplay,
                                AnonymousProxyDisplay, TransparentProxyDisplay, ActiveIPDisplay};
    for (int i = 0; i < panels.size(); ++i) {
        panels[i]->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(panels[i], i / 2, i % 2);
    }
    l->addLayout(grid);
    l->addWidget(new QLabel(QStringLiteral("Wizard Results"), p));
    WizardResultDisplay = new QPlainTextEdit(p);
    WizardResultDisplay->setObjectName(QStringLiteral("WizardResultDisplay"));
    WizardResultDisplay->setReadOnly(true);
    l->addWidget(WizardResultDisplay, 1);
}

// --- Life -------------------------------------------------------------------------

void TfrmWizard::FormCreate()
{
    // Fallbacks passed to readBool are true, false and true, matching the order the boxes are
    // written in FormClose.
    ConfigStore& store = m_services.store;
    const QString section = QLatin1String(kSection);
    cbRemoveDownProxies->setChecked(store.readBool(section, QStringLiteral("cbRemoveDownProxies"), true));
    cbRemoveTransparentProxies->setChecked(
        store.readBool(section, QStringLiteral("cbRemoveTransparentProxies"), false));
    cbNeverSelectTransparent->setChecked(store.readBool(section, QStringLiteral("cbNeverSelectTransparent"), true));
    showPage(QStringLiteral("StartPage"));
    // Called explicitly because showPage may not change the current index, in which case
    // currentChanged does not fire.
    WizardNoteBookPageChanged();
}

void TfrmWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmWizard::FormActivate()
{
    // Runs on the first showing only, so later showings keep the user's tree choices.
    if (m_activated)
        return;
    m_activated = true;
    for (int g = 0; g < PrivacyExecuteTree->topLevelItemCount(); ++g)
        PrivacyExecuteTree->topLevelItem(g)->setCheckState(0, Qt::Checked);
    PrivacyExecuteTree->topLevelItem(0)->setExpanded(true);
    raise();
    activateWindow();
}

void TfrmWizard::FormClose()
{
    // m_historyFile is set only by prepareInput, so history is written only after InputPage was
    // visited; it is saved only when add reports a change.
    if (!m_historyFile.isEmpty()) {
        HistoryList history = HistoryList::load(m_historyFile);
        if (history.add(InputEdit->currentText()))
            history.save(m_historyFile);
    }
    ConfigStore& store = m_services.store;
    const QString section = QLatin1String(kSection);
    store.writeBool(section, QStringLiteral("cbRemoveDownProxies"), cbRemoveDownProxies->isChecked());
    store.writeBool(section, QStringLiteral("cbRemoveTransparentProxies"), cbRemoveTransparentProxies->isChecked());
    store.writeBool(section, QStringLiteral("cbNeverSelectTransparent"), cbNeverSelectTransparent->isChecked());
}

bool TfrmWizard::extracting() const
{
    // An empty extractionRunning callback counts as not extracting.
    return m_services.extractionRunning && m_services.extractionRunning();
}

bool TfrmWizard::busy() const
{
    // Extraction is not part of busy: a close stops it right away instead of waiting for it.
    return m_chain->running() || m_cleaning;
}

void TfrmWizard::closeEvent(QCloseEvent* event)
{
    // A close while the chain or a clean runs counts as Cancel; the window goes
    // once the running step has unwound.
    if (busy()) {
        // finishClean and StartTimerTimer check this flag after their work returns and call close
        // again.
        m_closeWanted = true;
        if (m_chain->running())
            m_chain->cancel();
        event->ignore();
        return;
    }
    if (extracting())
        m_services.stopExtraction();
    // Keeps FormClose, which saves history and settings, to one run even if the close is processed
    // more than once.
    if (!m_closing) {
        m_closing = true;
        FormClose();
    }
    event->accept();
    QDialog::closeEvent(event);
    done(int(ModalResult::Cancel));
}

// Escape and the close box take the same path as Close, including the deferral while busy.
void TfrmWizard::reject()
{
    close();
}

// Requests a close that happens now if nothing is running, or later through m_closeWanted once the
// chain or clean returns.
void TfrmWizard::abortForShutdown()
{
    m_closeWanted = true;
    if (m_chain->running())
        m_chain->cancel();
    if (extracting())
        m_services.stopExtraction();
    if (!busy())
        close();
}

// --- Pages ------------------------------------------------------------------------

QString TfrmWizard::currentPage() const
{
    // Empty name when the stack has no current page; no page is built with that name.
    return WizardNoteBook->currentWidget() ? WizardNoteBook->currentWidget()->objectName() : QString();
}

void TfrmWizard::showPage(const QString& name)
{
    // Pages added to a QStackedWidget become its direct children; an unknown name leaves the
    // current page unchanged.
    if (auto* page = WizardNoteBook->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        WizardNoteBook->setCurrentWidget(page);
}

void TfrmWizard::WizardNoteBookPageChanged()
{
    const QString page = currentPage();
    btnBack->setEnabled(page != QLatin1String("StartPage"));
    // Next is re-evaluated here only on LoadPage; on other pages it keeps the state that earlier
    // code set.
    if (page == QLatin1String("LoadPage"))
        btnNext->setEnabled(rowCount() > 0 && !extracting());
    btnNext->setText(page == QLatin1String("FinishPage") ? QStringLiteral("Finish") : QStringLiteral("Next"));
}

void TfrmWizard::prepareInput(const QString& header, const QString& info, const QString& label, const QString& text,
                              const QString& history)
{
    InputHeaderLabel->setText(header);
    InputInfoLabel->setText(info);
    InputEditLabel->setText(label);
    // The history file is looked up as programDir followed by the given file name, for example
    // "KeywordHistory.txt".
    m_historyFile = m_services.programDir + history;
    InputEdit->clear();
    if (QFile::exists(m_historyFile))
        InputEdit->addItems(HistoryList::load(m_historyFile).entries());
    // Set after the history items are loaded, so the proposed text shows rather than the first
    // history entry; the Google path proposes "Anonymous Proxy List" and the URL path starts
    // empty.
    InputEdit->setEditText(text);
}

void TfrmWizard::btnNextClick()
{
    const QString page = currentPage();
    if (page == QLatin1String("StartPage")) {
        if (cbCleanMyTracks->isChecked()) {
            m_services.showMainPage(QStringLiteral("PrivacySheet"));
            // Called before the switch to push the current selection to the services, then again
            // once CleanPage is current, because only then does it set Next from whether any leaf
            // is checked.
            PrivacyExecuteTreeClick();
            showPage(QStringLiteral("CleanPage"));
            PrivacyExecuteTreeClick();  // Next follows the selection
        } else {
            m_services.showMainPage(QStringLiteral("AnalyzerSheet"));
            showPage(QStringLiteral("LoadTypePage"));
        }
    } else if (page == QLatin1String("LoadTypePage")) {
        if (cbAddManual->isChecked()) {
            showPage(QStringLiteral("LoadPage"));
        } else if (cbExtractFromGoogle->isChecked()) {
            prepareInput(QStringLiteral("Search and Extract from Google!"),
                         QStringLiteral("Please specify the keyword that search on Google..."),
                         QStringLiteral("Search Keyword"), QStringLiteral("Anonymous Proxy List"),
                         QStringLiteral("KeywordHistory.txt"));
            showPage(QStringLiteral("InputPage"));
        } else {
            prepareInput(QStringLiteral("Extract from Custom URL!"),
                         QStringLiteral("Please specify the URL that you want to extract from..."),
                         QStringLiteral("URL"), QString(), QStringLiteral("URLHistory.txt"));
            showPage(QStringLiteral("InputPage"));
        }
    } else if (page == QLatin1String("InputPage")) {
        showPage(QStringLiteral("LoadPage"));
        // LoadPage is already shown when extraction starts, so WizardNoteBookPageChanged is called
        // again to disable Next while extracting.
        if (m_services.startExtraction)
            m_services.startExtraction(cbExtractFromGoogle->isChecked(), InputEdit->currentText(), extractPanel);
        WizardNoteBookPageChanged();
    } else if (page == QLatin1String("LoadPage")) {
        showPage(QStringLiteral("AnalyzeOptionsPage"));
    } else if (page == QLatin1String("AnalyzeOptionsPage")) {
        showPage(QStringLiteral("WizardPage"));
        // Labels and progress are reset so a second run, after going Back, starts from plain
        // captions.
        for (int i = 0; i < 5; ++i) {
            stepLabels[i]->setText(QLatin1String(kStepTexts[i]));
            setBold(stepLabels[i], false);
        }
        ProgressBar->setValue(0);
        // All three buttons stay disabled until finishChain picks the end state.
        btnClose->setEnabled(false);
        btnBack->setEnabled(false);
        btnNext->setEnabled(false);
        StartTimer->start();
    } else if (page == QLatin1String("WizardPage")) {
        showPage(QStringLiteral("FinishPage"));
    } else if (page == QLatin1String("CleanPage")) {
        showPage(QStringLiteral("CleanConfirmPage"));
    } else if (page == QLatin1String("CleanConfirmPage")) {
        if (cbClean->isChecked()) {
            finishClean();
        } else {
            showPage(QStringLiteral("CleanPage"));
        }
    } else if (page == QLatin1String("CleanFinishPage")) {
        close();
    } else if (page == QLatin1String("FinishPage")) {
        closeAfterFinish();
    }
}

// clearPrivacy runs synchronously; m_cleaning makes busy() true for its duration, so a close
// during it is deferred. The return value is the number of tracks left: 0 shows the success text,
// 3 shows " 3 of the selected tracks could not be removed!", and a missing callback counts as 0.
void TfrmWizard::finishClean()
{
    m_cleaning = true;
    btnClose->setEnabled(false);
    btnNext->setEnabled(false);
    const int left = m_services.clearPrivacy ? m_services.clearPrivacy() : 0;
    m_cleaning = false;
    CleanResultLabel->setText(left == 0 ? kTrackCleanDone
                                        : QStringLiteral(" %1 of the selected tracks could not be removed!").arg(left));
    showPage(QStringLiteral("CleanFinishPage"));
    btnClose->setEnabled(false);
    btnNext->setEnabled(true);
    btnNext->setText(QStringLiteral("Finish"));
    // Carries out a close that was requested while the clean ran.
    if (m_closeWanted)
        close();
}

void TfrmWizard::closeAfterFinish()
{
    // The warning is skipped on a direct connection or when the user ticked "don't show again"; a
    // missing directConnection callback counts as not direct.
    const bool direct = m_services.directConnection && m_services.directConnection();
    if (!direct && !DontShowAgain(m_services.store, QStringLiteral("IPHideWarning"))) {
        TfrmSpecialMessage dialog(this);
        dialog.setPage(QStringLiteral("IPHideWarning"));
        // The dialog is cut down to a single default "Close" button before it runs.
        if (auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("btnYes")))
            yes->hide();
        if (auto* no = dialog.findChild<QPushButton*>(QStringLiteral("btnNo"))) {
            no->setText(QStringLiteral("Close"));
            no->setDefault(true);
        }
        m_services.prompts.runModal(dialog);
        SetDontShowAgain(m_services.store, QStringLiteral("IPHideWarning"), dialog.dontShow());
    }
    close();
}

void TfrmWizard::btnBackClick()
{
    const QString page = currentPage();
    // Back mirrors Next page by page and does nothing on StartPage, CleanConfirmPage and
    // CleanFinishPage.
    if (page == QLatin1String("CleanPage")) {
        showPage(QStringLiteral("StartPage"));
        // PrivacyExecuteTreeClick may have disabled Next on CleanPage.
        btnNext->setEnabled(true);
    } else if (page == QLatin1String("LoadTypePage")) {
        showPage(QStringLiteral("StartPage"));
    } else if (page == QLatin1String("InputPage")) {
        showPage(QStringLiteral("LoadTypePage"));
    } else if (page == QLatin1String("LoadPage")) {
        // Leaving LoadPage is blocked while extraction runs; afterwards Back returns to
        // LoadTypePage for manual entry or to InputPage otherwise.
        if (extracting())
            return;
        showPage(cbAddManual->isChecked() ? QStringLiteral("LoadTypePage") : QStringLiteral("InputPage"));
        btnNext->setEnabled(true);
    } else if (page == QLatin1String("AnalyzeOptionsPage")) {
        showPage(QStringLiteral("LoadPage"));
    } else if (page == QLatin1String("WizardPage")) {
        showPage(QStringLiteral("AnalyzeOptionsPage"));
    } else if (page == QLatin1String("FinishPage")) {
        showPage(QStringLiteral("WizardPage"));
    }
}

void TfrmWizard::PrivacyExecuteTreeClick()
{
    bool any = false;
    // Every leaf index from PrivacyPage is pushed to the services; any becomes true if at least
    // one leaf is checked.
    for (int index : PrivacyPage::leafIndexes()) {
        const bool checked = PrivacyExecuteNode(*PrivacyExecuteTree, index)->checkState(0) == Qt::Checked;
        any = any || checked;
        if (m_services.setPrivacyNode)
            m_services.setPrivacyNode(index, checked);
    }
    if (currentPage() == QLatin1String("CleanPage"))
        btnNext->setEnabled(any);
}

void TfrmWizard::btnCancelClick()
{
    // The chain takes priority: one click cancels either the chain or the extraction, never both.
    if (m_chain->running())
        m_chain->cancel();
    else if (extracting())
        m_services.stopExtraction();
}

void TfrmWizard::StartTimerTimer()
{
    StartTimer->stop();
    WizardResultDisplay->clear();
    QStringList entries;
    for (int row = 0; row < rowCount(); ++row)
        entries << address(row) + QLatin1Char(':') + port(row);
    WizardOptions options;
    options.removeDown = cbRemoveDownProxies->isChecked();
    options.removeTransparent = cbRemoveTransparentProxies->isChecked();
    options.neverSelectTransparent = cbNeverSelectTransparent->isChecked();
    // Default-constructed DefinerSettings are used when no definerSettings callback is set.
    m_chain->run(entries, m_services.definerSettings ? m_services.definerSettings() : DefinerSettings{}, options);
    // A close requested while run was in progress is carried out once run returns.
    if (m_closeWanted)
        close();
}

void TfrmWizard::finishChain(bool cancelled)
{
    showPage(QStringLiteral("FinishPage"));
    // A cancelled run leaves only Close enabled; a finished run offers Finish, which leads to
    // closeAfterFinish.
    if (cancelled) {
        btnClose->setEnabled(true);
        btnBack->setEnabled(false);
        btnNext->setEnabled(false);
    } else {
        btnClose->setEnabled(false);
        btnBack->setEnabled(false);
        btnNext->setEnabled(true);
        btnNext->setText(QStringLiteral("Finish"));
    }
}

void TfrmWizard::textDropped(const QString& text)
{
    // Drops are ignored while the chain or a clean runs; otherwise the wizard jumps to LoadPage
    // and loads the dropped text as if it were pasted.
    if (busy())
        return;
    showPage(QStringLiteral("LoadPage"));
    m_services.loadFromClipboard(&text);
    commandDone();
}

// --- The candidate list -----------------------------------------------------------

int TfrmWizard::rowCount() const
{
    return LoadProxyList->topLevelItemCount();
}

QString TfrmWizard::address(int row) const
{
    // An out-of-range row yields no item and so an empty string.
    const QTreeWidgetItem* item = LoadProxyList->topLevelItem(row);
    return item ? item->text(0) : QString();
}

QString TfrmWizard::port(int row) const
{
    const QTreeWidgetItem* item = LoadProxyList->topLevelItem(row);
    return item ? item->text(1) : QString();
}

int TfrmWizard::selectedRow() const
{
    QTreeWidgetItem* current = LoadProxyList->currentItem();
    // Returns -1 when there is no current item or the current item is not selected.
    if (!current || !current->isSelected())
        return -1;
    return LoadProxyList->indexOfTopLevelItem(current);
}

QList<int> TfrmWizard::selectedRows() const
{
    QList<int> rows;
    // Indexes come out in ascending order.
    for (int i = 0; i < rowCount(); ++i) {
        if (LoadProxyList->topLevelItem(i)->isSelected())
            rows.append(i);
    }
    return rows;
}

int TfrmWizard::addRow(const QString& address, const QString& port, const QString& domain)
{
    // The country follows when the command learns the domain (setDomain).
    new QTreeWidgetItem(LoadProxyList, {address, port, domain, QString()});
    // The item is appended, so its index is the last one.
    return rowCount() - 1;
}

void TfrmWizard::editRow(int row, const QString& address, const QString& port)
{
    if (QTreeWidgetItem* item = LoadProxyList->topLevelItem(row)) {
        item->setText(0, address);
        item->setText(1, port);
    }
}

void TfrmWizard::setAddress(int row, const QString& address)
{
    if (QTreeWidgetItem* item = LoadProxyList->topLevelItem(row))
        item->setText(0, address);
}

void TfrmWizard::setDomain(int row, const QString& domain, const QString& country)
{
    if (QTreeWidgetItem* item = LoadProxyList->topLevelItem(row)) {
        item->setText(2, domain);
        item->setText(3, country);
    }
}

void TfrmWizard::removeRow(int row)
{
    // takeTopLevelItem gives null for an invalid row, and deleting null does nothing.
    delete LoadProxyList->takeTopLevelItem(row);
}

void TfrmWizard::clear()
{
    LoadProxyList->clear();
}

void TfrmWizard::appendLoaded(const DefinedProxy& row)
{
    // Unlike addRow, this fills all four columns; it does not touch Next, which commandDone
    // handles.
    new QTreeWidgetItem(LoadProxyList, {row.ip, row.port, row.domain, row.country});
}

void TfrmWizard::commandDone()
{
    // Uses the same rule as WizardNoteBookPageChanged: Next needs at least one row and no running
    // extraction.
    if (currentPage() == QLatin1String("LoadPage"))
        btnNext->setEnabled(rowCount() > 0 && !extracting());
}

} // namespace cloakly
